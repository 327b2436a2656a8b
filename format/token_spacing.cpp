#include "format/token_spacing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "ascii/ascii.h"

namespace velt {
namespace {

using K = TokenKind;

// The keyword list does not say which words are statements and which are functions, so the
// few kinds of word the rules need are listed here, spelled as listed without QB64's "_" and
// without a trailing "$" (compared that way, so $NOPREFIX spellings match too).

// The names are bare: no "_" before, no "$" after.

/// Statements whose argument in parentheses follows them directly: KEY(1) ON, MID$(a$, 2) = "x".
constexpr std::array<std::string_view, 7> glued_statements{"Key", "Strig", "Pen", "Play",
                                                           "Mid", "Timer", "Com"};

/// Words after which an expression begins: operators and the words of clauses. A "(" after
/// one is a parenthesis, not a call, and a sign after one is unary.
constexpr std::array<std::string_view, 19> expression_words{
    "And", "Or",   "Xor",   "Not",   "Eqv",   "Imp",  "Mod", "Is",      "Then",  "Else",
    "To",  "Step", "Using", "While", "Until", "Case", "If",  "AndAlso", "OrElse"};

/// Statements that take coordinates, whose "-(" and "STEP(" stay glued: LINE (0, 0)-STEP(9, 9).
constexpr std::array<std::string_view, 10> graphics_statements{
    "PSet", "PReset", "Line", "Circle", "Paint", "Get", "Put", "View", "Window", "PutImage"};

/// Statements whose "#" begins a file number, glued to it: PRINT #1, x; OPEN "f" FOR INPUT AS #1.
constexpr std::array<std::string_view, 14> file_statements{
    "Print", "Input", "Write", "Line",   "Get",   "Put",  "Close",
    "Seek",  "Field", "Lock",  "Unlock", "Width", "Open", "Name"};

/// Statements that give letters a type, whose ranges stay glued: DEFINT A-Z.
constexpr std::array<std::string_view, 6> letter_range_statements{"DefInt", "DefLng", "DefSng",
                                                                  "DefDbl", "DefStr", "Define"};

/// Words after which a name is declared, not called: SUB Total (a, b).
constexpr std::array<std::string_view, 2> declaring_words{"Sub", "Function"};

std::string_view bare(std::string_view name) {
  if (name.starts_with('_')) name.remove_prefix(1);
  if (name.ends_with('$')) name.remove_suffix(1);
  return name;
}

bool is_symbol(std::string_view code, const Token& token, char symbol) {
  return token.kind == K::symbol && token.size == 1 && code[token.begin] == symbol;
}

bool is_list_mark(std::string_view code, const Token& token) {
  return is_symbol(code, token, ',') || is_symbol(code, token, ';');
}

bool is_sign(std::string_view code, const Token& token) {
  return is_symbol(code, token, '-') || is_symbol(code, token, '+');
}

/// The tables a keyword is listed in.
enum WordKind : std::uint8_t {
  glued_statement = 1,
  expression_word = 2,
  graphics_statement = 4,
  file_statement = 8,
  declaring_word = 16,
  step_word = 32,
  letter_range_statement = 64,
};

/// The tables' names with the kinds each is listed as, in an open-addressing table built while
/// compiling: a keyword's kinds are found with a probe or two, as every keyword of a line is.
struct KindSlot {
  std::string_view name;  ///< bare; empty where the slot is free
  std::uint8_t kinds = 0;
};
constexpr std::size_t kind_slot_count = 256;

constexpr std::size_t kind_slot_of(std::string_view name) {
  const auto byte = [](char c) { return static_cast<std::size_t>(ascii::to_lower(c)); };
  return (name.size() * 97 + byte(name.front()) * 31 + byte(name.back())) % kind_slot_count;
}

template <std::size_t size>
constexpr void add_kinds(std::array<KindSlot, kind_slot_count>& slots,
                         const std::array<std::string_view, size>& table, std::uint8_t kinds) {
  for (const std::string_view name : table) {
    std::size_t slot = kind_slot_of(name);
    while (!slots[slot].name.empty() && !ascii::equal_ignoring_case(slots[slot].name, name)) {
      slot = (slot + 1) % kind_slot_count;
    }
    slots[slot].name = name;
    slots[slot].kinds |= kinds;
  }
}

constexpr std::array<KindSlot, kind_slot_count> built_kind_slots() {
  std::array<KindSlot, kind_slot_count> slots{};
  add_kinds(slots, glued_statements, glued_statement);
  add_kinds(slots, expression_words, expression_word);
  add_kinds(slots, graphics_statements, graphics_statement);
  add_kinds(slots, file_statements, file_statement);
  add_kinds(slots, declaring_words, declaring_word);
  add_kinds(slots, std::array<std::string_view, 1>{"Step"}, step_word);
  add_kinds(slots, letter_range_statements, letter_range_statement);
  return slots;
}

constexpr std::array<KindSlot, kind_slot_count> kind_slots = built_kind_slots();

std::uint8_t word_kinds(std::string_view camel) {
  camel = bare(camel);
  if (camel.empty()) return 0;
  for (std::size_t slot = kind_slot_of(camel); !kind_slots[slot].name.empty();
       slot = (slot + 1) % kind_slot_count) {
    const std::string_view name = kind_slots[slot].name;
    if (name.size() == camel.size() && ascii::equal_ignoring_case(name, camel)) {
      return kind_slots[slot].kinds;
    }
  }
  return 0;
}

/// Whether the gap before `token` belongs to text the spacing leaves alone.
bool gap_is_kept(const Token& left, const Token& right) {
  switch (left.kind) {
    case K::line_end:
    case K::continuation:
    case K::comment:
    case K::rem_text:
    case K::data_text:
    case K::label:
    case K::line_number:
    case K::metacommand:
    case K::metacommand_colon: return true;
    default: break;
  }
  switch (right.kind) {
    case K::line_end:
    case K::continuation:
    case K::comment:
    case K::rem_text:
    case K::data_text:
    case K::metacommand_colon: return true;
    default: return false;
  }
}

/// What a token is to the tokens around it, worked out as the line is walked.
struct Role {
  bool keyword = false;            ///< a word that is a keyword
  std::uint8_t kinds = 0;          ///< WordKind bits, for a keyword
  bool glued_to_next = false;      ///< a unary sign, a file number's "#" or a graphics "-"
  bool glued_to_previous = false;  ///< a graphics "-"
};

class LineSpacer {
 public:
  LineSpacer(std::string_view code, std::span<const Token> tokens, NoPrefix no_prefix,
             std::span<const KnownKeyword> keywords)
      : code_(code), tokens_(tokens), keywords_(keywords), no_prefix_(no_prefix) {}

  void append_to(std::string& out) {
    // A gap becomes at most one blank where it was none: the code and a byte a token is room
    // enough, written through a pointer rather than an append at a time.
    const std::size_t start = out.size();
    out.resize(start + code_.size() + tokens_.size());
    to_ = out.data() + start;
    put(code_.substr(0, tokens_.front().begin));
    for (std::size_t at = 0; at < tokens_.size(); ++at) {
      const Token& token = tokens_[at];
      right_role_ = role_of(at);
      if (at > 0) put_gap(tokens_[at - 1], token);
      put(token.text_in(code_));
      take(token);
    }
    put(code_.substr(tokens_.back().end()));
    out.resize(static_cast<std::size_t>(to_ - out.data()));
  }

 private:
  void put(std::string_view bytes) {
    std::memcpy(to_, bytes.data(), bytes.size());
    to_ += bytes.size();
  }

  void put_gap(const Token& left, const Token& right) {
    const bool after_kept_mark = mark_kept_;
    mark_kept_ = stays_against_word(left, right);
    if (gap_is_kept(left, right) || mark_kept_ || after_kept_mark) {
      put(code_.substr(left.end(), right.begin - left.end()));
      return;
    }
    if (wants_blank(left, right) || needs_blank_to_part(left, right)) *to_++ = ' ';
  }

  /// A "#" written against the word or number before it, outside a file statement, keeps its
  /// gaps as written: the statement's reader takes the two as one name with its suffix ("SUB#x"
  /// is no SUB), and with a blank after it, "#" would become a suffix for this reader too.
  bool stays_against_word(const Token& left, const Token& right) const {
    const bool may_take_suffix =
        left.kind == K::word || left.kind == K::number || left.kind == K::line_number;
    return may_take_suffix && right.begin == left.end() && is_symbol(code_, right, '#') &&
           !in_file_statement_;
  }

  /// Whether the reader could read `left` and `right` as other tokens without a blank. A
  /// keyword before a ":" is never read as a label, so "CLS:" needs none.
  bool needs_blank_to_part(const Token& left, const Token& right) const {
    if (right.kind == K::separator && left_role_.keyword) return false;
    return needs_blank_between(code_, left, right);
  }

  bool wants_blank(const Token& left, const Token& right) const {
    if (right.kind == K::separator) return false;
    if (left.kind == K::separator) return true;
    if (is_list_mark(code_, right)) {
      return is_list_mark(code_, left) || (left.kind == K::word && begins_statement(left));
    }
    if (is_list_mark(code_, left)) return true;
    if (is_symbol(code_, left, '(') || is_symbol(code_, right, ')')) return false;
    if (left_role_.glued_to_next) return false;
    if (is_symbol(code_, right, '(')) return blank_before_parenthesis(left);
    if (right_role_.glued_to_previous) return false;
    if (is_symbol(code_, left, '.') || is_symbol(code_, right, '.')) return false;
    return true;
  }

  bool blank_before_parenthesis(const Token& left) const {
    if (left.kind != K::word) return true;
    if (!left_role_.keyword) return left_is_declared_;
    const std::uint8_t kinds = left_role_.kinds;
    if (begins_statement(left)) return (kinds & glued_statement) == 0;
    if ((kinds & expression_word) == 0) return false;
    return !(in_graphics_ && (kinds & step_word) != 0);
  }

  static bool begins_statement(const Token& token) {
    return (token.flags & velt::begins_statement) != 0;
  }

  /// Records what `token`, whose role is right_role_, is to the tokens after it.
  void take(const Token& token) {
    const Role role = right_role_;
    left_role_ = role;
    if (token.kind == K::line_end || token.kind == K::continuation) return;
    if (token.kind == K::separator) {
      depth_ = 0;
      in_graphics_ = in_file_statement_ = in_letter_ranges_ = false;
    } else if (begins_statement(token) && token.kind != K::label && token.kind != K::line_number) {
      begin_statement(token, role);
    }
    if (is_symbol(code_, token, '(')) ++depth_;
    if (is_symbol(code_, token, ')') && depth_ > 0) --depth_;
    left_is_declared_ = declares_next_;
    declares_next_ = (role.kinds & declaring_word) != 0;
    previous_ = &token;
    previous_role_ = role;
  }

  void begin_statement(const Token& token, const Role& role) {
    depth_ = 0;
    if (is_symbol(code_, token, '?')) {
      in_graphics_ = in_letter_ranges_ = false;
      in_file_statement_ = true;
      return;
    }
    in_graphics_ = (role.kinds & graphics_statement) != 0;
    in_file_statement_ = (role.kinds & file_statement) != 0;
    in_letter_ranges_ = (role.kinds & letter_range_statement) != 0;
  }

  Role role_of(std::size_t at) const {
    const Token& token = tokens_[at];
    Role role;
    if (token.kind == K::word) {
      if (at < keywords_.size() && keywords_[at].known) {
        if (!keywords_[at].camel.empty()) {
          role.keyword = true;
          role.kinds = word_kinds(keywords_[at].camel);
        }
      } else if (!is_def_fn_name(token.text_in(code_))) {
        if (const std::optional<Keyword> keyword = find_keyword(token.text_in(code_), no_prefix_)) {
          role.keyword = true;
          role.kinds = word_kinds(keyword->camel);
        }
      }
    }
    if (is_sign(code_, token)) {
      if (is_graphics_dash(at) || (in_letter_ranges_ && is_symbol(code_, token, '-'))) {
        role.glued_to_next = role.glued_to_previous = true;
      } else {
        role.glued_to_next = is_unary(token);
      }
    }
    if (is_symbol(code_, token, '#') && in_file_statement_) role.glued_to_next = true;
    return role;
  }

  bool is_unary(const Token& sign) const {
    if (begins_statement(sign) || previous_ == nullptr) return true;
    const Token& before = *previous_;
    switch (before.kind) {
      case K::number:
      case K::string: return false;
      case K::symbol: return !is_symbol(code_, before, ')');
      case K::word:
        if (!previous_role_.keyword) return false;
        return begins_statement(before) || (previous_role_.kinds & expression_word) != 0;
      default: return true;
    }
  }

  bool is_graphics_dash(std::size_t at) const {
    if (!in_graphics_ || depth_ != 0 || !is_symbol(code_, tokens_[at], '-')) return false;
    if (previous_ == nullptr || !is_symbol(code_, *previous_, ')')) return false;
    if (at + 1 >= tokens_.size()) return false;
    const Token& next = tokens_[at + 1];
    return is_symbol(code_, next, '(') ||
           (next.kind == K::word && ascii::equal_ignoring_case(next.text_in(code_), "STEP"));
  }

  std::string_view code_;
  char* to_ = nullptr;  ///< where the next byte of the spaced line goes
  std::span<const Token> tokens_;
  std::span<const KnownKeyword> keywords_;
  NoPrefix no_prefix_;
  const Token* previous_ = nullptr;  ///< the last token but line ends and continuations
  Role previous_role_;
  Role left_role_;
  Role right_role_;
  bool declares_next_ = false;     ///< the last token was SUB or FUNCTION
  bool left_is_declared_ = false;  ///< the token before the last one was

  int depth_ = 0;
  bool in_graphics_ = false;
  bool in_file_statement_ = false;
  bool in_letter_ranges_ = false;  ///< in DEFINT and its kind: "-" joins two letters
  bool mark_kept_ = false;         ///< the last token was a "#" whose gaps are kept
};

bool holds_unknown(std::span<const Token> tokens) {
  for (const Token& token : tokens) {
    if (token.kind == K::unknown) return true;
  }
  return false;
}

}  // namespace

void append_spaced_line(std::string& out, std::string_view code, std::span<const Token> tokens,
                        NoPrefix no_prefix, std::span<const KnownKeyword> keywords) {
  if (tokens.empty() || holds_unknown(tokens)) {
    out += code;
    return;
  }
  LineSpacer(code, tokens, no_prefix, keywords).append_to(out);
}

}  // namespace velt
