#include "reformat/reformat_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/fatal_stop.h"

namespace velt {
namespace {

/// A keyword as a mask and a value over the first eight bytes of a line, taken as one word in
/// memory order: the line begins with the keyword where those bytes, masked, equal the value.
struct KeywordWord {
  std::uint64_t mask = 0;
  std::uint64_t value = 0;
};

constexpr std::size_t byte_shift(std::size_t place) {
  return 8 * (std::endian::native == std::endian::little ? place : 7 - place);
}

constexpr KeywordWord keyword_word(std::string_view keyword) {
  KeywordWord word;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    word.mask |= std::uint64_t{0xFF} << byte_shift(i);
    word.value |= std::uint64_t{static_cast<unsigned char>(keyword[i])} << byte_shift(i);
  }
  return word;
}

/// Tried in the order listed; no keyword of a table is a prefix of another, so at most one of
/// each table matches, and the order cannot change the outcome.
constexpr KeywordWord closing_keywords[] = {keyword_word("END"), keyword_word("ELSE"),
                                            keyword_word("NEXT"), keyword_word("WEND"),
                                            keyword_word("LOOP")};
constexpr KeywordWord opening_keywords[] = {keyword_word("TYPE"),   keyword_word("ELSE"),
                                            keyword_word("SELECT"), keyword_word("FOR"),
                                            keyword_word("WHILE"),  keyword_word("DEF FN")};
constexpr KeywordWord procedure_keywords[] = {keyword_word("SUB"), keyword_word("FUNCTION")};
constexpr KeywordWord do_keyword = keyword_word("DO");
constexpr KeywordWord if_keyword = keyword_word("IF");
/// The longest keyword a line can begin with: "FUNCTION".
constexpr std::size_t head_length = 8;

/// For each length up to `head_length`, the mask that keeps that many first bytes of a word.
constexpr auto head_masks = [] {
  std::array<std::uint64_t, head_length + 1> masks{};
  for (std::size_t length = 1; length <= head_length; ++length) {
    masks[length] = masks[length - 1] | std::uint64_t{0xFF} << byte_shift(length - 1);
  }
  return masks;
}();

/// The line's first eight characters in capitals, as one word, with zero bytes past a shorter
/// line (no keyword holds a zero byte): enough for every keyword test but the two that search
/// the whole line.
class LineHead {
 public:
  explicit LineHead(const TextPart& line) {
    std::memcpy(&word_, line.data(), head_length);  // a part may be read past its end
    word_ = upper_ascii_word(word_ & head_masks[std::min(line.size(), head_length)]);
  }
  bool begins_with(KeywordWord keyword) const { return (word_ & keyword.mask) == keyword.value; }
  /// Whether one of `keywords` begins the line. Every test is made, without a branch between
  /// them: the outcome is as hard to guess as the line.
  template <std::size_t count>
  bool begins_with_one_of(const KeywordWord (&keywords)[count]) const {
    bool found = false;
    for (const KeywordWord keyword : keywords) found |= begins_with(keyword);
    return found;
  }

 private:
  std::uint64_t word_ = 0;
};

/// `step` where `moves` holds, else 0: the level moves without a branch, which would be
/// mispredicted for every other line.
std::uint16_t step_if(bool moves, std::uint16_t step) {
  return static_cast<std::uint16_t>(step * static_cast<unsigned>(moves));
}

void lower_for_closing_keyword(std::uint16_t& level, std::uint16_t step, const LineHead& head) {
  // Never below 0: level is a multiple of step, so a smaller level is 0.
  const bool lowers = head.begins_with_one_of(closing_keywords) & (level >= step);
  level = static_cast<std::uint16_t>(level - step_if(lowers, step));
}

/// DO raises only with a WHILE somewhere after its start, in a comment or a string too.
bool opens_do_while(const LineHead& head, std::string_view line) {
  return head.begins_with(do_keyword) && find_text("WHILE", upper_ascii(line)) > 1;
}

/// A block IF ends with its first and only THEN.
bool opens_block_if(const LineHead& head, std::string_view line) {
  if (!head.begins_with(if_keyword)) return false;
  const std::size_t then = find_text("THEN", upper_ascii(line));
  return then > 0 && then + 3 == line.size();
}

void raise_for_opening_keyword(std::uint16_t& level, std::uint16_t step, const LineHead& head,
                               std::string_view line) {
  // At most one of these holds: none of the keywords, "DO" and "IF" is a prefix of another.
  const bool raises = head.begins_with_one_of(opening_keywords) | opens_do_while(head, line) |
                      opens_block_if(head, line);
  level = static_cast<std::uint16_t>(level + step_if(raises, step));
}

/// An apostrophe and dashes, as long as the indented line it frames.
ShortText separator_line(std::uint16_t level, std::string_view line) {
  return join("'", repeat_text("-", line.size() + level - 1));
}

/// Writes `line` behind `level` blanks, which together must stay under 255 characters, as for
/// every joined text; the blanks go straight into the file's buffer.
void write_indented(TextFile& work_file, std::uint16_t level, const TextPart& line) {
  const std::size_t blanks = std::min<std::size_t>(level, ShortText::capacity);
  if (blanks + line.size() >= ShortText::capacity) fatal_stop(303);
  write_line(work_file, blanks, line);
}

}  // namespace

void reformat_line(ReformatState& state, const RunOptions& options, const ShortText& raw_line,
                   TextFile& work_file) {
  const TextPart line = trimmed(raw_line);
  const LineHead head(line);
  lower_for_closing_keyword(state.level, options.indent_step, head);
  // A header already framed by an earlier run (its line before begins with "'---") is left so.
  const bool framed = options.separators_on && head.begins_with_one_of(procedure_keywords) &&
                      state.previous_head != std::string_view("'---");
  if (framed) {
    const ShortText separator = separator_line(state.level, line);
    write_line(work_file, separator);
    write_indented(work_file, state.level, line);
    write_line(work_file, separator);
  } else {
    write_indented(work_file, state.level, line);
  }
  state.previous_head.clear();
  state.previous_head.append(line.view().substr(0, 4));
  raise_for_opening_keyword(state.level, options.indent_step, head, line);
}

}  // namespace velt
