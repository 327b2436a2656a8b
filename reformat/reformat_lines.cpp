#include "reformat/reformat_lines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "ascii/ascii.h"
#include "common/byte_scan.h"
#include "common/fatal_stop.h"

namespace velt {
namespace {

// The fast path takes a line that ends in a plain CR LF inside the source's buffer, and whose
// indented text fits, straight into the work file's buffer, with the separators of a header to
// frame; it finds the line's keyword with one table lookup and one masked compare. Every other
// line goes to the general rules.

/// An "X" follows every eleventh line read.
constexpr std::size_t lines_per_mark = 11;

/// What a keyword does where a line begins with it.
enum Effect : std::uint8_t {
  lowers = 1,            ///< lowers the level before the line
  raises = 2,            ///< raises it after the line
  procedure_header = 4,  ///< SUB or FUNCTION, framed by separators
  do_rule = 8,           ///< raises where a WHILE follows
  if_rule = 16,          ///< raises where the line ends with its only THEN
};

constexpr std::size_t byte_shift(std::size_t place) {
  return 8 * (std::endian::native == std::endian::little ? place : 7 - place);
}

/// Setting bit 5 of every byte makes capitals small; no other byte becomes a small letter, and
/// only a NUL, which no line holds, becomes a blank.
constexpr std::uint64_t small_letters = 0x2020202020202020;

std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

/// A keyword (small letters and blanks, two to eight) as a masked value over the first eight
/// bytes of a line, taken as one word in memory order with `small_letters` set.
struct KeywordWord {
  std::uint64_t value = 0;  ///< 0 for an empty place: no head with `small_letters` is 0
  std::uint64_t mask = 0;
};

constexpr KeywordWord keyword_word(std::string_view keyword) {
  KeywordWord word;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    word.mask |= std::uint64_t{0xFF} << byte_shift(i);
    word.value |= std::uint64_t{static_cast<unsigned char>(keyword[i])} << byte_shift(i);
  }
  return word;
}

/// The effects of a line that begins with the keyword, and of one that begins with its two
/// first letters alone: a DO line that "DO WHILE" does not begin has its rule searched.
struct Keyword {
  KeywordWord word;
  std::uint8_t effects = 0;
  std::uint8_t letters_effects = 0;
};

constexpr Keyword keywords[] = {
    {keyword_word("end"), lowers},
    {keyword_word("else"), lowers | raises},
    {keyword_word("next"), lowers},
    {keyword_word("wend"), lowers},
    {keyword_word("loop"), lowers},
    {keyword_word("type"), raises},
    {keyword_word("select"), raises},
    {keyword_word("for"), raises},
    {keyword_word("while"), raises},
    {keyword_word("def fn"), raises},
    {keyword_word("sub"), procedure_header},
    {keyword_word("function"), procedure_header},
    {keyword_word("do while"), raises, do_rule},
    {keyword_word("if"), if_rule},
};

/// A line's place in the table: the five low bits of its two first bytes, which tell letters
/// apart in either case, hashed by a multiplier that gives each keyword a place of its own.
constexpr std::size_t table_size = 64;
constexpr std::uint64_t first_two = std::uint64_t{0xFFFF} << std::min(byte_shift(0), byte_shift(1));
constexpr std::uint64_t low_bits_of_two = first_two & 0x1F1F1F1F1F1F1F1F;
constexpr std::size_t place_of(std::uint64_t head, std::uint64_t multiplier) {
  return static_cast<std::size_t>(((head & low_bits_of_two) * multiplier) >> 58);
}
constexpr std::uint64_t multiplier = [] {
  for (std::uint64_t candidate = 0x9E3779B97F4A7C15;; candidate += 2) {
    std::array<bool, table_size> taken{};
    bool apart = true;
    for (const Keyword& keyword : keywords) {
      apart = apart && !std::exchange(taken[place_of(keyword.word.value, candidate)], true);
    }
    if (apart) return candidate;
  }
}();

/// What a line does in a run's settings: the blanks it lowers and raises the level by, the
/// rule to search, and whether it is a header to frame.
struct LineMove {
  std::uint8_t lower = 0;
  std::uint8_t raise = 0;
  std::uint8_t rule = 0;
  bool framed = false;
};

/// A place of the table: its keyword, and the moves of a line that begins with neither the
/// keyword's two first letters nor the whole word, with the letters alone, and with the word.
struct KeywordPlace {
  KeywordWord word;
  std::array<LineMove, 3> moves;
};
using KeywordTable = std::array<KeywordPlace, table_size>;

KeywordTable keyword_table(const RunOptions& options) {
  const auto step = static_cast<std::uint8_t>(options.indent_step);
  const auto move = [&](unsigned effects) {
    return LineMove{(effects & lowers) != 0 ? step : std::uint8_t{0},
                    (effects & raises) != 0 ? step : std::uint8_t{0},
                    static_cast<std::uint8_t>(effects & (do_rule | if_rule)),
                    options.separators_on && (effects & procedure_header) != 0};
  };
  KeywordTable table{};
  for (const Keyword& keyword : keywords) {
    table[place_of(keyword.word.value, multiplier)] = {
        keyword.word, {LineMove{}, move(keyword.letters_effects), move(keyword.effects)}};
  }
  return table;
}

/// The move of a line whose text begins with `head` (its first eight bytes with
/// `small_letters` set), found without a branch: which way it goes is as hard to guess as the
/// line. The bytes behind a text in the buffer are blanks, a CR and an LF, which no keyword
/// goes on with ('-' and '*' with `small_letters` set; no keyword ends in a blank), so the
/// head needs no cutting to the text's length.
const LineMove& move_of(const KeywordTable& table, std::uint64_t head) {
  const KeywordPlace& place = table[place_of(head, multiplier)];
  const bool letters = ((head ^ place.word.value) & first_two) == 0;
  const bool whole = (head & place.word.mask) == place.word.value;
  return place.moves[std::size_t{letters} + std::size_t{whole}];
}

/// Whether `keyword` (small letters) occurs in the `length` bytes at `line`, in any case, and
/// where first; `npos` where it does not. Only the places of its first letter are compared.
std::size_t find_in_any_case(const char* line, std::size_t length, std::string_view keyword) {
  const KeywordWord word = keyword_word(keyword);
  const char capital = ascii::to_upper(keyword.front());
  for (std::size_t from = 0; from + keyword.size() <= length; from += chunk_size) {
    const std::size_t places = std::min(length - keyword.size() - from + 1, chunk_size);
    auto firsts = ByteChunk::load(line + from).equal_to_any(capital, keyword.front()) &
                  static_cast<unsigned>(low_bits(places));
    for (; firsts != 0; firsts &= firsts - 1) {
      const std::size_t place = from + static_cast<std::size_t>(std::countr_zero(firsts));
      if (((word_at(line + place) | small_letters) & word.mask) == word.value) return place;
    }
  }
  return std::string_view::npos;
}

/// The DO rule (a WHILE follows) or the IF rule (the line's first THEN ends it). Kept out of
/// line: the searches need registers that the common path keeps for itself.
[[gnu::noinline]] bool meets_rule(unsigned rule, const char* text, std::size_t length) {
  if (rule == do_rule) return find_in_any_case(text, length, "while") != std::string_view::npos;
  return find_in_any_case(text, length, "then") == length - 4;
}

/// Whether a text that begins with IF ends in THEN, in any case: the bytes in front of a text
/// shorter than four, which are then compared, cannot make it so.
bool ends_in_then(const char* text, std::size_t length) {
  constexpr auto then_word = static_cast<std::uint32_t>(keyword_word("then").value);
  std::uint32_t last;
  std::memcpy(&last, text + length - 4, sizeof last);
  return (last | static_cast<std::uint32_t>(small_letters)) == then_word;
}

/// Where the line at `line` stops being blanks and tabs: at its CR at the latest.
const char* start_past_indent(const char* line) {
  unsigned run;
  while ((run = static_cast<unsigned>(
              std::countr_one(ByteChunk::load(line).equal_to_any(' ', '\t')))) == chunk_size) {
    line += chunk_size;
  }
  return line + run;
}

/// Where the blanks that end the line from `start` to `end` begin; at `start` or before where
/// it is all blanks.
const char* end_without_blanks(const char* start, const char* end) {
  unsigned run;
  while ((run = static_cast<unsigned>(std::countl_one(static_cast<std::uint16_t>(
              ByteChunk::load(end - chunk_size).equal_to(' '))))) == chunk_size &&
         end - chunk_size > start) {
    end -= chunk_size;
  }
  return end - run;
}

/// `count` bytes of `byte`, and room to copy them from a block at a time.
template <std::size_t count>
constexpr auto bytes_of(char byte) {
  std::array<char, count + block_size> bytes{};
  bytes.fill(byte);
  return bytes;
}

/// Blanks to copy an indent from.
constexpr auto blanks = bytes_of<ShortText::capacity>(' ');

/// A separator line, to copy its line end, its quote and its dashes from.
constexpr auto separator_line = [] {
  auto bytes = bytes_of<2 + ShortText::capacity>('-');
  bytes[0] = '\r';
  bytes[1] = '\n';
  bytes[2] = '\'';
  return bytes;
}();

/// The head that marks a header as framed by an earlier run, on the line before it.
constexpr std::string_view framed_mark = "'---";

/// Puts a line end and the indented text at `line_out`; returns the bytes put there. The line
/// end with a short indent goes in one chunk, the text a block at a time, the first without a
/// test: blanks past the indent are overwritten by the text, and what goes past the text lies
/// in the room behind the buffer.
[[gnu::always_inline]] inline std::size_t put_line(char* line_out, const ByteChunk& line_start,
                                                   unsigned indent, const char* text,
                                                   std::size_t length) {
  line_start.store(line_out);
  if (indent > chunk_size - 2) copy_by_blocks(line_out + 2, blanks.data(), indent);
  copy_by_blocks(line_out + 2 + indent, text, std::max<std::size_t>(length, 1));
  return 2 + indent + length;
}

/// The progress marks: an "X" for every eleventh line read.
class Marks {
 public:
  explicit Marks(Console& console) : console_(console) {}
  void add(std::size_t lines) {
    for (unmarked_ += lines; unmarked_ >= lines_per_mark; unmarked_ -= lines_per_mark) {
      console_.put('X');  // a plain letter: nothing for console_print to translate
    }
  }

 private:
  Console& console_;
  std::size_t unmarked_ = 0;
};

/// The ends of the plain lines of the source's buffer, one after another.
class PlainLines {
 public:
  explicit PlainLines(const TextFile& source) { start_at(source); }
  /// After the buffer has changed.
  void start_at(const TextFile& source) {
    crs_of_ = source.cr_bits.data();
    start_ = source.next;
    limit_ = first_bit_from(source.odd_bits, start_);
    word_ = start_ / block_size;
    crs_ = crs_of_[word_] & ~low_bits(start_ % block_size);
  }
  /// The next line's end (its CR); false where the line does not end in a plain CR LF with a
  /// byte of the next line behind it, in the buffer.
  bool next(std::size_t& line_end) {
    // A word used up gives way to the next without a branch, which would go either way about
    // every other line; a line that goes past a whole word takes the loop.
    const std::uint64_t following = crs_of_[word_ + 1];
    const std::uint64_t used_up = 0 - static_cast<std::uint64_t>(crs_ == 0);
    word_ += used_up & 1;
    crs_ = (following & used_up) | (crs_ & ~used_up);
    while (crs_ == 0) crs_ = crs_of_[++word_];
    line_end = word_ * block_size + static_cast<std::size_t>(std::countr_zero(crs_));
    crs_ &= crs_ - 1;
    return line_end + 2 < limit_;
  }
  std::size_t start() const { return start_; }
  void take(std::size_t line_end) { start_ = line_end + 2; }

 private:
  const std::uint64_t* crs_of_;
  std::size_t start_;
  std::size_t limit_;
  std::size_t word_;
  std::uint64_t crs_;
};

/// Takes the plain lines from the source's buffer into the work file's, as `read_line` and
/// `reformat_line` would, reading the source and writing the work file out on the way, until
/// a line needs the general rules or the data ends.
void reformat_plain_lines(ReformatState& state, const RunOptions& options,
                          const KeywordTable& table, TextFiles& files, TextFile& source,
                          TextFile& work, Marks& marks) {
  const ByteChunk line_start = ByteChunk::load("\r\n              ");
  const char* in = source.buffer.data();
  char* out = work.buffer.data();
  PlainLines lines(source);
  std::size_t to = work.end;
  unsigned level = state.level;
  std::size_t taken = 0;       // lines not yet marked
  const char* head = nullptr;  // the last line's text, while it is in the buffer
  std::size_t head_length = 0;
  // What the lines taken leave comes before a read or a write, as it would line by line.
  const auto hand_back = [&] {
    source.next = static_cast<std::uint16_t>(lines.start());
    work.end = static_cast<std::uint16_t>(to);
    state.level = static_cast<std::uint16_t>(level);
    if (head != nullptr) state.previous_head.assign({head, std::min<std::size_t>(head_length, 4)});
    head = nullptr;  // the next piece may take its place
    marks.add(std::exchange(taken, 0));
  };
  const auto write_out_when_full = [&] {
    if (to < TextFile::write_threshold) return;
    hand_back();
    files.write_out_full_buffer(work);
    to = work.end;
  };
  // A separator as long as the header's indented text: a quote and dashes.
  const auto put_separator = [&](std::size_t length) {
    copy_by_blocks(out + to, separator_line.data(), 2 + length);
    to += 2 + length;
    write_out_when_full();
  };
  const auto follows_framed_mark = [&] {
    return head != nullptr
               ? std::string_view(head, std::min<std::size_t>(head_length, 4)) == framed_mark
               : state.previous_head == framed_mark;
  };
  while (true) {
    std::size_t line_end;
    if (!lines.next(line_end)) {
      hand_back();
      if (!files.read_on(source)) return;
      lines.start_at(source);
      continue;
    }
    // Trimmed by a chunk at each end: a line of blanks and tabs alone has no text.
    const char* line = in + lines.start();
    const char* text = start_past_indent(line);
    const auto text_length =
        static_cast<std::size_t>(std::max(end_without_blanks(line, in + line_end), text) - text);
    const LineMove& move = move_of(table, word_at(text) | small_letters);
    const unsigned lowered = level - std::min<unsigned>(level, move.lower);
    if ((line_end - lines.start() >= ShortText::capacity) |
        (lowered + text_length >= ShortText::capacity)) {
      break;
    }
    // A search only where a rule may hold: a DO line that "DO WHILE" does not begin, an IF
    // line that ends in THEN.
    unsigned raise = move.raise;
    if ((move.rule & (do_rule | (if_rule & (0u - ends_in_then(text, text_length))))) != 0) {
      raise = meets_rule(move.rule, text, text_length) ? options.indent_step : 0;
    }
    if (move.framed && !follows_framed_mark()) [[unlikely]] {
      // Read, and counted, before its first separator is written.
      lines.take(line_end);
      ++taken;
      level = lowered;
      put_separator(lowered + text_length);
      to += put_line(out + to, line_start, lowered, text, text_length);
      level = lowered + raise;
      head = text;
      head_length = text_length;
      write_out_when_full();
      put_separator(lowered + text_length);
      continue;
    }
    to += put_line(out + to, line_start, lowered, text, text_length);
    level = lowered + raise;
    head = text;
    head_length = text_length;
    lines.take(line_end);
    ++taken;
    // write_out_when_full, spelt out: through the lambda this loop measured about 5 % slower.
    if (to >= TextFile::write_threshold) {
      hand_back();
      files.write_out_full_buffer(work);
      to = work.end;
    }
  }
  hand_back();
}

}  // namespace

void reformat_all_lines(TextFiles& files, TextFile& source, TextFile& work,
                        const RunOptions& options, Console& console, ReformatState& state,
                        LinePath path) {
  Marks marks(console);
  const KeywordTable table = keyword_table(options);
  const bool fast =
      path == LinePath::fast && source.mode == FileMode::read && work.mode == FileMode::create;
  ShortText raw_line;
  while (!files.at_end(source)) {
    if (fast) reformat_plain_lines(state, options, table, files, source, work, marks);
    if (!files.read_line(source, raw_line)) {
      console_new_line(console);
      console_print(console, "Sorry, read error has been detected");
      continue;  // such a read always leaves the source at its end
    }
    marks.add(1);
    // A line is never split in two: a statement would be cut.
    if (source.line_cut) fatal_stop(text_too_long);
    reformat_line(state, options, raw_line, files, work);
  }
}

}  // namespace velt
