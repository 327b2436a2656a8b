#include "lsp/document_changes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace velt::lsp {
namespace {

/// The lines of `text` as the protocol ends them (LF, CR LF, a lone CR), each with its end;
/// the last, which has none, may be empty.
std::vector<std::string> protocol_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool ends =
        text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    if (!ends) continue;
    lines.emplace_back(text.substr(start, i + 1 - start));
    start = i + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

std::string_view content_of(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

/// A document's lines in order, as a tree whose shape is chosen at random by the sizes of what
/// it joins, so that it stays balanced whatever the changes do.
class Lines {
 public:
  explicit Lines(std::string_view text) { reset(text); }

  void reset(std::string_view text) {
    std::vector<std::string> lines = protocol_lines(text);
    root_ = built(lines, 0, lines.size());
  }

  void apply(const ContentChange& change, PositionEncoding encoding);

  std::string text() const {
    std::string whole;
    append_all(root_.get(), whole);
    return whole;
  }

 private:
  struct Node {
    std::string line;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
    std::size_t count = 1;
  };
  using Tree = std::unique_ptr<Node>;

  static std::size_t count(const Tree& tree) { return tree ? tree->count : 0; }
  Node& line_at(std::size_t index) const;
  /// Makes a change inside one line that touches no line end: false where it cannot.
  bool changed_in_place(Node& node, Position start, Position end, bool backwards,
                        const std::string& text, PositionEncoding encoding) const;
  static void recount(Node& node) { node.count = 1 + count(node.left) + count(node.right); }

  static Tree built(std::vector<std::string>& lines, std::size_t begin, std::size_t end) {
    if (begin == end) return nullptr;
    const std::size_t middle = begin + (end - begin) / 2;
    Tree node = std::make_unique<Node>();
    node->line = std::move(lines[middle]);
    node->left = built(lines, begin, middle);
    node->right = built(lines, middle + 1, end);
    recount(*node);
    return node;
  }

  /// The first `lines` lines of `tree`, and the rest.
  static std::pair<Tree, Tree> split(Tree tree, std::size_t lines) {
    if (!tree) return {};
    if (count(tree->left) >= lines) {
      auto [first, rest] = split(std::move(tree->left), lines);
      tree->left = std::move(rest);
      recount(*tree);
      return {std::move(first), std::move(tree)};
    }
    auto [first, rest] = split(std::move(tree->right), lines - count(tree->left) - 1);
    tree->right = std::move(first);
    recount(*tree);
    return {std::move(tree), std::move(rest)};
  }

  /// The lines of `first`, then those of `second`.
  Tree joined(Tree first, Tree second) {
    if (!first) return second;
    if (!second) return first;
    // Each root with the chance its size gives: what random trees keep, whatever was joined.
    if (random() % (first->count + second->count) < first->count) {
      first->right = joined(std::move(first->right), std::move(second));
      recount(*first);
      return first;
    }
    second->left = joined(std::move(first), std::move(second->left));
    recount(*second);
    return second;
  }

  std::uint64_t random() {
    // xorshift64: the shape only, never the text, depends on it.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

  static void append_all(const Node* node, std::string& whole) {
    for (; node != nullptr; node = node->right.get()) {
      append_all(node->left.get(), whole);
      whole += node->line;
    }
  }
  static void move_all(Tree tree, std::vector<std::string>& lines) {
    while (tree) {
      move_all(std::move(tree->left), lines);
      lines.push_back(std::move(tree->line));
      tree = std::move(tree->right);
    }
  }

  Tree root_;
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

/// Where `position` stands in `line`, the one it names; past the last line (`last`), at the
/// end of the text.
std::size_t offset_in(std::string_view line, Position position, std::size_t last,
                      PositionEncoding encoding) {
  const std::string_view content = content_of(line);
  if (position.line > last) return content.size();
  return bytes_for_units(content, position.character, encoding);
}

Lines::Node& Lines::line_at(std::size_t index) const {
  Node* node = root_.get();
  while (true) {
    const std::size_t left = count(node->left);
    if (index == left) return *node;
    if (index < left) {
      node = node->left.get();
    } else {
      index -= left + 1;
      node = node->right.get();
    }
  }
}

bool Lines::changed_in_place(Node& node, Position start, Position end, bool backwards,
                             const std::string& text, PositionEncoding encoding) const {
  const std::size_t last = count(root_) - 1;
  const std::size_t from = offset_in(node.line, start, last, encoding);
  const std::size_t to =
      backwards ? from : std::max(from, offset_in(node.line, end, last, encoding));
  // A line left with its LF alone could join a lone CR before it: the tree's way does that.
  if (from == 0 && text.empty() && node.line[to] == '\n') return false;
  node.line.replace(from, to - from, text);
  return true;
}

void Lines::apply(const ContentChange& change, PositionEncoding encoding) {
  if (!change.range) {
    reset(change.text);
    return;
  }
  const Position start = change.range->start;
  const Position end = change.range->end;
  const std::size_t last = count(root_) - 1;
  const std::size_t first_line = std::min(start.line, last);
  const bool backwards =
      end.line < start.line || (end.line == start.line && end.character < start.character);
  const std::size_t last_line = backwards ? first_line : std::min(end.line, last);

  if (first_line == last_line && change.text.find_first_of("\r\n") == std::string::npos &&
      changed_in_place(line_at(first_line), start, end, backwards, change.text, encoding)) {
    return;
  }
  auto [before, rest] = split(std::move(root_), first_line);
  auto [changed, after] = split(std::move(rest), last_line - first_line + 1);
  std::vector<std::string> lines;
  move_all(std::move(changed), lines);

  // Where the range starts and ends among the changed lines.
  const std::size_t from = offset_in(lines.front(), start, last, encoding);
  std::size_t to = from;
  if (!backwards) {
    to = offset_in(lines.back(), end, last, encoding);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) to += lines[i].size();
    to = std::max(from, to);
  }
  std::string joined_lines;
  for (const std::string& line : lines) joined_lines += line;
  std::string replaced = joined_lines.substr(0, from);
  replaced += change.text;
  replaced.append(joined_lines, to);

  // A lone CR before the change that an LF now follows ends its line with that LF.
  if (before && (replaced.empty() || replaced.front() == '\n')) {
    const std::size_t kept_lines = count(before) - 1;
    auto [kept, previous] = split(std::move(before), kept_lines);
    if (previous->line.ends_with('\r')) {
      replaced.insert(0, previous->line);
    } else {
      kept = joined(std::move(kept), std::move(previous));
    }
    before = std::move(kept);
  }
  std::vector<std::string> new_lines = protocol_lines(replaced);
  // What the change leaves ends in the line end of its last line, before the lines after it.
  if (after) new_lines.pop_back();
  Tree middle = built(new_lines, 0, new_lines.size());
  root_ = joined(joined(std::move(before), std::move(middle)), std::move(after));
}

}  // namespace

std::string changed_text(std::string text, std::span<const ContentChange> changes,
                         PositionEncoding encoding) {
  if (changes.empty()) return text;
  // One change needs no tree: the text is copied once either way.
  if (changes.size() == 1) {
    const ContentChange& change = changes.front();
    if (!change.range) return change.text;
    const LineIndex index(text, encoding);
    const std::size_t start = index.offset_of(change.range->start);
    const std::size_t end = std::max(start, index.offset_of(change.range->end));
    text.replace(start, end - start, change.text);
    return text;
  }
  Lines lines(text);
  for (const ContentChange& change : changes) lines.apply(change, encoding);
  return lines.text();
}

}  // namespace velt::lsp
