#include "reformat/reformat_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/fatal_stop.h"

namespace velt {
namespace {

// Tried in this order. No keyword of a table is a prefix of another, so at most one matches.
constexpr std::string_view closing_keywords[] = {"END", "ELSE", "NEXT", "WEND", "LOOP"};
constexpr std::string_view opening_keywords[] = {"TYPE", "ELSE", "SELECT", "FOR", "WHILE", "DEF FN"};
/// The longest keyword a line can begin with: "FUNCTION".
constexpr std::size_t head_length = 8;

/// The line's first characters in capitals: enough for every keyword test but the two that
/// search the whole line.
class LineHead {
 public:
  explicit LineHead(std::string_view line) : length_(std::min(line.size(), head_length)) {
    for (std::size_t i = 0; i < length_; ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      bytes_[i] = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte);
    }
  }
  std::string_view view() const { return {bytes_.data(), length_}; }
  /// False for a line that no keyword begins, which is most lines: they skip every test.
  bool may_begin_keyword() const {
    if (length_ == 0) return false;
    switch (bytes_[0]) {
      case 'D': case 'E': case 'F': case 'I': case 'L': case 'N': case 'S': case 'T': case 'W':
        return true;
      default:
        return false;
    }
  }

 private:
  std::array<char, head_length> bytes_{};
  std::size_t length_;
};

void lower_for_closing_keyword(std::uint16_t& level, std::uint16_t step, std::string_view head) {
  for (const std::string_view keyword : closing_keywords) {
    // Never below 0: level is a multiple of step, so a smaller level is 0.
    if (starts_with(head, keyword) && level >= step) level = static_cast<std::uint16_t>(level - step);
  }
}

/// DO raises only with a WHILE somewhere after its start, in a comment or a string too.
bool opens_do_while(std::string_view head, std::string_view line) {
  return starts_with(head, "DO") && find_text("WHILE", upper_ascii(line)) > 1;
}

/// A block IF ends with its first and only THEN.
bool opens_block_if(std::string_view head, std::string_view line) {
  if (!starts_with(head, "IF")) return false;
  const std::size_t then = find_text("THEN", upper_ascii(line));
  return then > 0 && then + 3 == line.size();
}

void raise_for_opening_keyword(std::uint16_t& level, std::uint16_t step, std::string_view head,
                               std::string_view line) {
  for (const std::string_view keyword : opening_keywords) {
    if (starts_with(head, keyword)) level = static_cast<std::uint16_t>(level + step);
  }
  if (opens_do_while(head, line)) level = static_cast<std::uint16_t>(level + step);
  if (opens_block_if(head, line)) level = static_cast<std::uint16_t>(level + step);
}

bool is_procedure_header(std::string_view head) {
  return starts_with(head, "SUB") || starts_with(head, "FUNCTION");
}

/// An apostrophe and dashes, as long as the indented line it frames.
ShortText separator_line(std::uint16_t level, std::string_view line) {
  return join("'", repeat_text("-", line.size() + level - 1));
}

/// Writes `line` behind `level` blanks, which together must stay under 255 characters, as for
/// every joined text; the blanks go straight into the file's buffer.
void write_indented(TextFile& work_file, std::uint16_t level, std::string_view line) {
  const std::size_t blanks = std::min<std::size_t>(level, ShortText::capacity);
  if (blanks + line.size() >= ShortText::capacity) fatal_stop(303);
  write_line(work_file, blanks, line);
}

}  // namespace

void reformat_line(ReformatState& state, const RunOptions& options, const ShortText& raw_line,
                   TextFile& work_file) {
  const std::string_view line = trimmed(raw_line);
  const LineHead head(line);
  const bool keyword_possible = head.may_begin_keyword();
  if (keyword_possible) lower_for_closing_keyword(state.level, options.indent_step, head.view());
  // A header already framed by an earlier run (its line before begins with "'---") is left so.
  const bool framed = options.separators_on && keyword_possible &&
                      is_procedure_header(head.view()) &&
                      state.previous_head != std::string_view("'---");
  ShortText separator;
  if (framed) {
    separator = separator_line(state.level, line);
    write_line(work_file, separator);
  }
  write_indented(work_file, state.level, line);
  state.previous_head.clear();
  state.previous_head.append(line.substr(0, 4));
  if (framed) write_line(work_file, separator);
  if (keyword_possible) {
    raise_for_opening_keyword(state.level, options.indent_step, head.view(), line);
  }
}

}  // namespace velt
