#include "settings/glob.h"

#include <algorithm>
#include <utility>

#include "ascii/ascii.h"

namespace velt {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

/// An integer as a range bound writes it: an optional "-", then 1 to 18 digits.
std::optional<std::int64_t> bound_named(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ascii::is_digit)) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return negative ? -value : value;
}

/// What each "{" and "," of a pattern is, found in one pass: which braces open a choice or a
/// range and where they close, and which commas part a choice's branches.
struct BraceRoles {
  enum class Role : std::uint8_t { plain, choice, range };
  std::vector<bool> escaped;              ///< the character after a backslash
  std::vector<std::size_t> ends;          ///< for "[" and "{": where its "]" or "}" is, or `none`
  std::vector<Role> roles;                ///< for "{"
  std::vector<std::size_t> separator_of;  ///< for the commas between a choice's branches: where
                                          ///< the choice's "{" is; else `none`
  int deepest = 0;                        ///< how deep choices nest
};

/// Where the "]" of a "[" at `open` is, or `none`: a "]" right after the "[" (or "[!") belongs
/// to the set.
std::size_t bracket_end(std::string_view pattern, std::size_t open,
                        const std::vector<std::size_t>& next_close) {
  std::size_t first = open + 1;
  if (first < pattern.size() && pattern[first] == '!') ++first;
  if (first >= pattern.size()) return none;
  return first + 1 < pattern.size() ? next_close[first + 1] : none;
}

BraceRoles brace_roles(std::string_view pattern) {
  const std::size_t size = pattern.size();
  BraceRoles found;
  found.escaped.assign(size, false);
  found.ends.assign(size, none);
  found.roles.assign(size, BraceRoles::Role::plain);
  found.separator_of.assign(size, none);
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if (pattern[i] == '\\' && !found.escaped[i]) found.escaped[i + 1] = true;
  }
  // The next unescaped "]" at or after each place, so that each "[" finds its end at once.
  std::vector<std::size_t> next_close(size + 1, none);
  for (std::size_t i = size; i-- > 0;) {
    next_close[i] = pattern[i] == ']' && !found.escaped[i] ? i : next_close[i + 1];
  }
  struct Open {
    std::size_t at;
    std::vector<std::size_t> commas;
  };
  std::vector<Open> open;
  for (std::size_t i = 0; i < size; ++i) {
    if (found.escaped[i]) continue;
    const char c = pattern[i];
    if (c == '[') {
      const std::size_t end = bracket_end(pattern, i, next_close);
      found.ends[i] = end;
      if (end != none) i = end;
    } else if (c == '{') {
      open.push_back({i, {}});
    } else if (c == ',' && !open.empty()) {
      open.back().commas.push_back(i);
    } else if (c == '}' && !open.empty()) {
      Open group = std::move(open.back());
      open.pop_back();
      found.ends[group.at] = i;
      if (!group.commas.empty()) {
        found.roles[group.at] = BraceRoles::Role::choice;
        for (const std::size_t comma : group.commas) found.separator_of[comma] = group.at;
      } else {
        const std::string_view inside = pattern.substr(group.at + 1, i - group.at - 1);
        const std::size_t dots = inside.find("..");
        if (dots != std::string_view::npos && bound_named(inside.substr(0, dots)) &&
            bound_named(inside.substr(dots + 2))) {
          found.roles[group.at] = BraceRoles::Role::range;
        }
      }
    }
  }
  // How deep the choices nest, now that each brace's role is known.
  int depth = 0;
  std::vector<std::size_t> closing;  // the ends of the choices open here
  for (std::size_t i = 0; i < size; ++i) {
    while (!closing.empty() && closing.back() == i) {
      closing.pop_back();
      --depth;
    }
    if (pattern[i] == '{' && !found.escaped[i] && found.roles[i] == BraceRoles::Role::choice) {
      closing.push_back(found.ends[i]);
      found.deepest = std::max(found.deepest, ++depth);
    }
  }
  return found;
}

}  // namespace

/// Builds the states of a pattern from its end backwards, so that each state knows its next.
class Glob::Builder {
 public:
  Builder(Glob& glob, std::string_view pattern)
      : glob_(glob), pattern_(pattern), roles_(brace_roles(pattern)) {}

  bool too_deep() const { return roles_.deepest > deepest_nesting; }

  std::uint32_t add(State state) {
    glob_.states_.push_back(state);
    return static_cast<std::uint32_t>(glob_.states_.size() - 1);
  }

  /// A run of folders, each ending in "/", or none, then `next`: "**/" where it may be empty.
  std::uint32_t any_folders_then(std::uint32_t next) {
    const std::uint32_t slash = add({Kind::character, '/', 0, next});
    const std::uint32_t run = add({Kind::run, 0, 0, slash});
    return split({next, run});
  }

  std::uint32_t split(std::vector<std::uint32_t> branches) {
    glob_.branches_.push_back(std::move(branches));
    return add({Kind::split, 0, static_cast<std::uint32_t>(glob_.branches_.size() - 1), 0});
  }

  /// The states of `pattern_[begin, end)`, followed by `next`; the first one's index.
  std::uint32_t sequence(std::size_t begin, std::size_t end, std::uint32_t next) {
    std::vector<Item> items = items_of(begin, end);
    for (std::size_t i = items.size(); i-- > 0;) next = state_of(items[i], next);
    return next;
  }

 private:
  enum class ItemKind { character, any, set, run_but_slash, run, folders, choice, range };
  struct Item {
    ItemKind kind;
    char byte = 0;
    std::size_t begin = 0;  ///< for sets, choices and ranges: the text between the brackets
    std::size_t end = 0;
  };

  std::vector<Item> items_of(std::size_t begin, std::size_t end) const {
    std::vector<Item> items;
    for (std::size_t i = begin; i < end; ++i) {
      const char c = pattern_[i];
      if (roles_.escaped[i]) {
        items.push_back({ItemKind::character, c});
      } else if (c == '\\') {
        if (i + 1 == pattern_.size()) items.push_back({ItemKind::character, c});
      } else if (c == '?') {
        items.push_back({ItemKind::any});
      } else if (c == '*') {
        if (i + 1 < end && pattern_[i + 1] == '*' && !roles_.escaped[i + 1]) {
          while (i + 1 < end && pattern_[i + 1] == '*' && !roles_.escaped[i + 1]) ++i;
          const bool after_slash = !items.empty() && items.back().kind == ItemKind::character &&
                                   items.back().byte == '/';
          if (after_slash && i + 1 < end && pattern_[i + 1] == '/') {
            ++i;  // "/**/" also matches "/": the folders between may be none
            items.push_back({ItemKind::folders});
          } else {
            items.push_back({ItemKind::run});
          }
        } else {
          items.push_back({ItemKind::run_but_slash});
        }
      } else if (c == '[' && roles_.ends[i] != none && roles_.ends[i] < end) {
        items.push_back({ItemKind::set, 0, i + 1, roles_.ends[i]});
        i = roles_.ends[i];
      } else if (c == '{' && roles_.roles[i] != BraceRoles::Role::plain && roles_.ends[i] < end) {
        const ItemKind kind =
            roles_.roles[i] == BraceRoles::Role::choice ? ItemKind::choice : ItemKind::range;
        items.push_back({kind, 0, i + 1, roles_.ends[i]});
        i = roles_.ends[i];
      } else {
        items.push_back({ItemKind::character, c});
      }
    }
    return items;
  }

  std::uint32_t state_of(const Item& item, std::uint32_t next) {
    switch (item.kind) {
      case ItemKind::character: return add({Kind::character, item.byte, 0, next});
      case ItemKind::any: return add({Kind::any_but_slash, 0, 0, next});
      case ItemKind::run_but_slash: return add({Kind::run_but_slash, 0, 0, next});
      case ItemKind::run: return add({Kind::run, 0, 0, next});
      case ItemKind::folders: return any_folders_then(next);
      case ItemKind::set: return add({Kind::character_set, 0, set_of(item.begin, item.end), next});
      case ItemKind::range: {
        const std::uint32_t range = range_of(item.begin, item.end);
        glob_.numbers_[range].state = add({Kind::number, 0, range, next});
        return glob_.numbers_[range].state;
      }
      case ItemKind::choice: break;
    }
    std::vector<std::uint32_t> branches;
    std::size_t branch = item.begin;
    for (std::size_t i = item.begin; i <= item.end; ++i) {
      if (i == item.end || roles_.separator_of[i] == item.begin - 1) {
        branches.push_back(sequence(branch, i, next));
        branch = i + 1;
      }
    }
    return split(std::move(branches));
  }

  std::uint32_t set_of(std::size_t begin, std::size_t end) {
    CharacterSet set;
    if (pattern_[begin] == '!') {
      set.negated = true;
      ++begin;
    }
    for (std::size_t i = begin; i < end; ++i) {
      if (pattern_[i] == '\\' && !roles_.escaped[i] && i + 1 < end) ++i;
      const auto first = static_cast<unsigned char>(pattern_[i]);
      unsigned char last = first;
      if (i + 2 < end && pattern_[i + 1] == '-') {
        std::size_t to = i + 2;
        if (pattern_[to] == '\\' && to + 1 < end) ++to;
        last = static_cast<unsigned char>(pattern_[to]);
        i = to;
      }
      for (unsigned byte = first; byte <= last; ++byte) set.member[byte] = true;
    }
    glob_.sets_.push_back(set);
    return static_cast<std::uint32_t>(glob_.sets_.size() - 1);
  }

  std::uint32_t range_of(std::size_t begin, std::size_t end) {
    const std::string_view inside = pattern_.substr(begin, end - begin);
    const std::size_t dots = inside.find("..");
    const std::int64_t from = *bound_named(inside.substr(0, dots));
    const std::int64_t to = *bound_named(inside.substr(dots + 2));
    NumberRange range;
    range.low = std::min(from, to);
    range.high = std::max(from, to);
    const auto magnitude = [](std::int64_t v) {
      return static_cast<std::uint64_t>(v < 0 ? -v : v);
    };
    range.largest_magnitude = std::max(magnitude(range.low), magnitude(range.high));
    glob_.numbers_.push_back(range);
    return static_cast<std::uint32_t>(glob_.numbers_.size() - 1);
  }

  Glob& glob_;
  std::string_view pattern_;
  BraceRoles roles_;
};

std::optional<Glob> Glob::compile(std::string_view pattern, bool any_folder) {
  Glob glob;
  Builder builder(glob, pattern);
  if (builder.too_deep()) return std::nullopt;
  const std::uint32_t accept = builder.add({Kind::accept, 0, 0, 0});
  glob.start_ = builder.sequence(0, pattern.size(), accept);
  const bool crosses_folders =
      std::any_of(glob.states_.begin(), glob.states_.end(), [](const State& s) {
        return s.kind == Kind::run || (s.kind == Kind::character && s.byte == '/');
      });
  // The folders before the name need no matching where the glob cannot span one.
  glob.name_only_ = any_folder && !crosses_folders;
  if (any_folder && crosses_folders) glob.start_ = builder.any_folders_then(glob.start_);
  return glob;
}

namespace {

/// An integer being read for a range: its sign, its value so far, and whether it has a digit.
struct PartialNumber {
  bool negative = false;
  std::uint64_t value = 0;
  bool has_digit = false;
  bool operator==(const PartialNumber&) const = default;
};

void add_once(std::vector<PartialNumber>& numbers, const PartialNumber& number) {
  if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
    numbers.push_back(number);
  }
}

}  // namespace

bool Glob::matches(std::string_view path) const {
  if (name_only_) path = path.substr(path.rfind('/') + 1);
  // The lists a match works in, kept from one match to the next on each thread: matching
  // allocates nothing once they are large enough.
  struct Lists {
    std::vector<std::uint64_t> marks;  ///< the step at which each state was last entered
    std::uint64_t step = 0;
    std::vector<std::uint32_t> current;
    std::vector<std::uint32_t> following;
    std::vector<std::uint32_t> pending;
    std::vector<std::vector<PartialNumber>> numbers;
    std::vector<std::vector<PartialNumber>> next_numbers;
  };
  thread_local Lists lists;
  if (lists.marks.size() < states_.size()) lists.marks.resize(states_.size(), 0);
  // Every state the path so far may have led to, with each state once (marked by step).
  std::vector<std::uint64_t>& marks = lists.marks;
  std::uint64_t& step = lists.step;
  ++step;
  std::vector<std::uint32_t>& current = lists.current;
  std::vector<std::uint32_t>& following = lists.following;
  std::vector<std::uint32_t>& pending = lists.pending;
  current.clear();
  pending.clear();
  // The integers being read by each range, by the range's index; one of each value at most,
  // and values past the range's largest are dropped, so each list stays short.
  std::vector<std::vector<PartialNumber>>& numbers = lists.numbers;
  std::vector<std::vector<PartialNumber>>& next_numbers = lists.next_numbers;
  if (numbers.size() < numbers_.size()) {
    numbers.resize(numbers_.size());
    next_numbers.resize(numbers_.size());
  }
  for (std::size_t n = 0; n < numbers_.size(); ++n) numbers[n].clear();

  const auto enter = [&](std::uint32_t state, std::vector<std::uint32_t>& into) {
    pending.push_back(state);
    while (!pending.empty()) {
      const std::uint32_t at = pending.back();
      pending.pop_back();
      if (marks[at] == step) continue;
      marks[at] = step;
      const State& s = states_[at];
      if (s.kind == Kind::split) {
        const std::vector<std::uint32_t>& branches = branches_[s.index];
        pending.insert(pending.end(), branches.rbegin(), branches.rend());
        continue;
      }
      into.push_back(at);
      if (s.kind == Kind::run || s.kind == Kind::run_but_slash) pending.push_back(s.next);
    }
  };

  enter(start_, current);
  for (const char c : path) {
    ++step;
    following.clear();
    for (std::size_t n = 0; n < numbers_.size(); ++n) next_numbers[n].clear();
    const bool digit = ascii::is_digit(c);
    const auto unsigned_c = static_cast<unsigned char>(c);
    for (const std::uint32_t at : current) {
      const State& s = states_[at];
      switch (s.kind) {
        case Kind::character:
          if (c == s.byte) enter(s.next, following);
          break;
        case Kind::any_but_slash:
          if (c != '/') enter(s.next, following);
          break;
        case Kind::character_set: {
          const CharacterSet& set = sets_[s.index];
          if (c != '/' && set.member[unsigned_c] != set.negated) enter(s.next, following);
          break;
        }
        case Kind::run_but_slash:
          if (c != '/') enter(at, following);
          break;
        case Kind::run: enter(at, following); break;
        case Kind::number:
          // An integer may start here.
          if (c == '-' || c == '+') add_once(next_numbers[s.index], {c == '-', 0, false});
          if (digit && static_cast<std::uint64_t>(c - '0') <= numbers_[s.index].largest_magnitude) {
            add_once(next_numbers[s.index], {false, static_cast<std::uint64_t>(c - '0'), true});
          }
          break;
        case Kind::split:
        case Kind::accept: break;
      }
    }
    // The integers already begun take the digit, or end.
    for (std::size_t n = 0; n < numbers_.size(); ++n) {
      if (digit) {
        for (PartialNumber number : numbers[n]) {
          number.value = number.value * 10 + static_cast<std::uint64_t>(c - '0');
          number.has_digit = true;
          if (number.value <= numbers_[n].largest_magnitude) add_once(next_numbers[n], number);
        }
      }
      numbers[n].swap(next_numbers[n]);
    }
    // A range whose integer is whole and within it goes on after the integer.
    for (std::size_t n = 0; n < numbers_.size(); ++n) {
      const NumberRange& range = numbers_[n];
      for (const PartialNumber& number : numbers[n]) {
        if (!number.has_digit) continue;
        const auto magnitude = static_cast<std::int64_t>(number.value);
        const std::int64_t value = number.negative ? -magnitude : magnitude;
        if (value >= range.low && value <= range.high) enter(states_[range.state].next, following);
      }
    }
    current.swap(following);
    if (current.empty() && std::all_of(numbers.begin(), numbers.begin() + numbers_.size(),
                                       [](const auto& list) { return list.empty(); })) {
      return false;
    }
  }
  return std::any_of(current.begin(), current.end(),
                     [&](std::uint32_t at) { return states_[at].kind == Kind::accept; });
}

}  // namespace velt
