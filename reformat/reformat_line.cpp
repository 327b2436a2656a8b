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

/// What a keyword does to the level when a line begins with it.
enum Effect : std::uint8_t {
  lowers = 1,            ///< a closing keyword: lowers the level before the line
  raises = 2,            ///< an opening keyword: raises it after the line
  procedure_header = 4,  ///< SUB or FUNCTION, framed by separators
  do_rule = 8,           ///< DO: raises with a WHILE after it
  if_rule = 16,          ///< IF: raises when the line ends with its only THEN
};

struct Keyword {
  std::string_view text;
  std::uint8_t effects;
};

/// The two tables, in the order their keywords are tried, and the keywords of the two rules
/// and of procedure headers. No keyword of a table is a prefix of another, so at most one of
/// each table matches, and the order cannot change the outcome.
constexpr Keyword keywords[] = {
    {"END", lowers},   {"ELSE", lowers},     {"NEXT", lowers},   {"WEND", lowers},
    {"LOOP", lowers},  {"TYPE", raises},     {"ELSE", raises},   {"SELECT", raises},
    {"FOR", raises},   {"WHILE", raises},    {"DEF FN", raises}, {"SUB", procedure_header},
    {"FUNCTION", procedure_header},          {"DO", do_rule},    {"IF", if_rule},
};

struct Candidate {
  KeywordWord word;
  std::uint8_t effects = 0;  ///< none for an empty place, whose word matches any line
};

/// The keywords by the letter they begin with, at most two to a letter; the last entry, for
/// lines that begin with anything but a capital, is empty.
constexpr std::size_t letters = 26;
constexpr auto keywords_by_letter = [] {
  std::array<std::array<Candidate, 2>, letters + 1> table{};
  for (const Keyword& keyword : keywords) {
    auto& candidates = table[static_cast<std::size_t>(keyword.text.front() - 'A')];
    const KeywordWord word = keyword_word(keyword.text);
    std::size_t place = 0;
    while (candidates[place].effects != 0 && candidates[place].word.value != word.value) {
      ++place;  // past two places the table cannot be built: a compile-time error
    }
    candidates[place].word = word;
    candidates[place].effects |= keyword.effects;
  }
  return table;
}();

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
    // Upper-cased before the bytes past the line are cleared, which the line's length is
    // needed for: byte by byte, the order makes no difference.
    word_ = upper_ascii_word(word_) & head_masks[std::min(line.size(), head_length)];
  }
  bool begins_with(KeywordWord keyword) const { return (word_ & keyword.mask) == keyword.value; }
  /// The effects of the keywords the line begins with: the two candidates for its first
  /// letter are tried without a branch, as the outcome is as hard to guess as the line.
  std::uint8_t keyword_effects() const {
    const auto first = static_cast<unsigned>((word_ >> byte_shift(0)) & 0xFF);
    const unsigned letter = first - 'A' < letters ? first - 'A' : letters;
    std::uint8_t effects = 0;
    for (const Candidate& candidate : keywords_by_letter[letter]) {
      const auto matches = static_cast<unsigned>(begins_with(candidate.word));
      effects = static_cast<std::uint8_t>(effects | candidate.effects * matches);
    }
    return effects;
  }

 private:
  std::uint64_t word_ = 0;
};

/// Where the first `keyword` (in capitals, at most eight bytes) begins in `line`, in any case,
/// counted from 0; `npos` where there is none. Only the places that hold the keyword's first
/// letter are compared, a word at a time: no upper-cased copy of the line is made.
std::size_t find_in_any_case(const TextPart& line, std::string_view keyword) {
  constexpr std::size_t npos = std::string_view::npos;
  if (line.size() < keyword.size()) return npos;
  const KeywordWord word = keyword_word(keyword);
  const char capital = keyword.front();
  const auto small = static_cast<char>(capital - 'A' + 'a');
  const std::size_t last = line.size() - keyword.size();  // the last place it can begin
  // A part may be read a block past its end: every chunk and word loaded lies within that.
  for (std::size_t from = 0; from <= last; from += chunk_size) {
    unsigned places = ByteChunk::load(line.data() + from).equal_to_any(capital, small) &
                      low_bits(std::min(chunk_size, last - from + 1));
    while (places != 0) {
      const std::size_t place = from + static_cast<std::size_t>(std::countr_zero(places));
      std::uint64_t bytes = 0;
      std::memcpy(&bytes, line.data() + place, sizeof bytes);
      if ((upper_ascii_word(bytes) & word.mask) == word.value) return place;
      places &= places - 1;
    }
  }
  return npos;
}

/// DO raises only with a WHILE somewhere after its start, in a comment or a string too.
bool opens_do_while(const TextPart& line) {
  const std::size_t place = find_in_any_case(line, "WHILE");
  return place != std::string_view::npos && place > 0;
}

/// Whether the last four characters of `line` are THEN, in any case.
bool ends_with_then(std::string_view line) {
  if (line.size() < 4) return false;
  std::uint64_t word = 0;
  std::memcpy(&word, line.data() + line.size() - 4, 4);
  constexpr KeywordWord then = keyword_word("THEN");
  return upper_ascii_word(word) == then.value;
}

/// A block IF ends with its first and only THEN. Most IF lines do not end with THEN at all,
/// and are told so without a search.
bool opens_block_if(const TextPart& line) {
  return ends_with_then(line) && find_in_any_case(line, "THEN") == line.size() - 4;
}

/// The DO or the IF rule, for a line that begins with its keyword. Kept out of line: the
/// searches need registers that the common path can then keep for itself.
[[gnu::noinline]] bool meets_rule(std::uint8_t effects, const TextPart& line) {
  return (effects & do_rule) != 0 ? opens_do_while(line) : opens_block_if(line);
}

/// Whether the line opens a block: at most one of the opening keywords, "DO" and "IF" begins
/// it, none of them being a prefix of another. The keywords are told without a branch, the
/// two rules, whose keywords are rarer, with one.
bool opens_block(std::uint8_t effects, const TextPart& line) {
  const bool by_keyword = (effects & raises) != 0;
  const bool by_rule = (effects & (do_rule | if_rule)) != 0 && meets_rule(effects, line);
  return by_keyword | by_rule;
}

/// `step` where `moves` holds, else 0: the level moves without a branch, which would be
/// mispredicted for every other line.
std::uint16_t step_if(bool moves, std::uint16_t step) {
  return static_cast<std::uint16_t>(step * static_cast<unsigned>(moves));
}

/// An apostrophe and dashes, as long as the indented line it frames.
ShortText separator_line(std::uint16_t level, std::string_view line) {
  return join("'", repeat_text("-", line.size() + level - 1));
}

/// Writes `line` behind `level` blanks, which together must stay under 255 characters, as for
/// every joined text; the blanks go straight into the file's buffer.
inline void write_indented(TextFile& work_file, std::uint16_t level, const TextPart& line) {
  const std::size_t blanks = std::min<std::size_t>(level, ShortText::capacity);
  if (blanks + line.size() >= ShortText::capacity) fatal_stop(text_too_long);
  write_line(work_file, blanks, line);
}

/// `line` indented, between two separators. Kept out of line: the separators are texts of
/// their own, which the common path should not make room for.
[[gnu::noinline]] void write_framed(TextFile& work_file, std::uint16_t level,
                                    const TextPart& line) {
  const ShortText separator = separator_line(level, line);
  write_line(work_file, separator);
  write_indented(work_file, level, line);
  write_line(work_file, separator);
}

/// The first four characters of `line` (fewer when it is shorter), as the head for the next.
void keep_head(ShortText& previous_head, const TextPart& line) {
  std::memcpy(previous_head.data(), line.data(), 4);  // a part may be read past its end
  previous_head.set_length(std::min<std::size_t>(line.size(), 4));
}

/// Which keyword rules a trimmed line meets: found from the line alone.
struct LineShape {
  bool lowers = false;            ///< begins with a closing keyword
  bool raises = false;            ///< meets one of the opening rules
  bool procedure_header = false;  ///< begins with SUB or FUNCTION
};

LineShape shape_of(const TextPart& line) {
  const std::uint8_t effects = LineHead(line).keyword_effects();
  LineShape shape;
  shape.lowers = (effects & lowers) != 0;
  shape.raises = opens_block(effects, line);
  shape.procedure_header = (effects & procedure_header) != 0;
  return shape;
}

}  // namespace

void reformat_line(ReformatState& state, const RunOptions& options, const ShortText& raw_line,
                   TextFile& work_file) {
  const TextPart line = trimmed(raw_line);
  const LineShape shape = shape_of(line);
  const std::uint16_t step = options.indent_step;
  // The level is worked on in a copy: the bytes written could be any object to the compiler,
  // which would then read the state again after every write.
  std::uint16_t level = state.level;
  // Never below 0: level is a multiple of step, so a smaller level is 0.
  const bool lowers = shape.lowers & (level >= step);
  level = static_cast<std::uint16_t>(level - step_if(lowers, step));
  // A header already framed by an earlier run (its line before begins with "'---") is left so.
  const bool framed = options.separators_on && shape.procedure_header &&
                      state.previous_head != std::string_view("'---");
  state.level = level;  // a stop while writing leaves the level the line was written at
  if (framed) {
    write_framed(work_file, level, line);
  } else {
    write_indented(work_file, level, line);
  }
  keep_head(state.previous_head, line);
  state.level = static_cast<std::uint16_t>(level + step_if(shape.raises, step));
}

}  // namespace velt
