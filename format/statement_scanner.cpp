#include "format/statement_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>

#include "ascii/ascii.h"
#include "common/byte_scan.h"
#include "format/always_inline.h"
#include "format/names.h"

namespace velt {

enum class StatementKeyword : std::uint8_t {
  none,
  if_word,
  then_word,
  goto_word,
  else_word,
  elseif_word,
  end_word,
  endif_word,
  for_word,
  next_word,
  while_word,
  wend_word,
  do_word,
  loop_word,
  select_word,
  case_word,
  everycase_word,
  type_word,
  sub_word,
  function_word,
  def_word,
  declare_word,
  library_word,
  dynamic_word,
  customtype_word,
  static_word,
  rem_word,
  meta_if,
  meta_elseif,
  meta_else,
  meta_end,
  meta_endif,
};
using Keyword = StatementKeyword;

namespace {

enum class ByteClass : std::uint8_t {
  other,
  blank,
  quote,
  apostrophe,
  colon,
  word_start,  ///< a letter, "_" (as newer dialects' own words begin) or "$" (metacommands)
  digit,
  comma,
  equals,
  open_paren,
  close_paren,
};

constexpr auto byte_classes = [] {
  std::array<ByteClass, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<char>(c);
    ByteClass& to = classes[c];
    if (ascii::is_letter(byte) || byte == '_' || byte == '$') {
      to = ByteClass::word_start;
    } else if (ascii::is_digit(byte)) {
      to = ByteClass::digit;
    }
  }
  classes[' '] = classes['\t'] = ByteClass::blank;
  classes['"'] = ByteClass::quote;
  classes['\''] = ByteClass::apostrophe;
  classes[':'] = ByteClass::colon;
  classes[','] = ByteClass::comma;
  classes['='] = ByteClass::equals;
  classes['('] = ByteClass::open_paren;
  classes[')'] = ByteClass::close_paren;
  return classes;
}();

/// The bytes that end a run of bytes that do not matter to a statement being skipped.
constexpr auto skip_stops = [] {
  std::array<bool, 256> stops{};
  stops['"'] = stops['\''] = stops[':'] = true;
  return stops;
}();

ByteClass class_of(char byte) { return byte_classes[static_cast<unsigned char>(byte)]; }

/// The first string, comment or colon from `p` on, or `end`: most of a program is statements
/// whose words do not matter, so they are passed over a chunk at a time where the text allows
/// reading that far.
VELT_INLINE const char* skip_to_stop(const char* p, const char* end, const char* readable_end) {
  while (p < end && readable_end - p >= static_cast<std::ptrdiff_t>(chunk_size)) {
    const unsigned stops = ByteChunk::load(p).equal_to_any('"', '\'', ':');
    if (stops != 0) return std::min(p + std::countr_zero(stops), end);
    p += chunk_size;
  }
  if (p > end) return end;
  while (p < end && !skip_stops[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

/// A word of at most eight bytes in capitals, as one number: byte i of the word is byte i of
/// the number, counted from the low end. No word holds a zero byte, so no two words share one.
constexpr std::uint64_t key_of(std::string_view capitals) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < capitals.size(); ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(capitals[i])} << (8 * i);
  }
  return key;
}

struct KeywordKey {
  std::uint64_t key;
  Keyword keyword;
};

constexpr KeywordKey short_keywords[] = {
    {key_of("IF"), Keyword::if_word},           {key_of("THEN"), Keyword::then_word},
    {key_of("GOTO"), Keyword::goto_word},       {key_of("ELSE"), Keyword::else_word},
    {key_of("ELSEIF"), Keyword::elseif_word},   {key_of("END"), Keyword::end_word},
    {key_of("ENDIF"), Keyword::endif_word},     {key_of("FOR"), Keyword::for_word},
    {key_of("NEXT"), Keyword::next_word},       {key_of("WHILE"), Keyword::while_word},
    {key_of("WEND"), Keyword::wend_word},       {key_of("DO"), Keyword::do_word},
    {key_of("LOOP"), Keyword::loop_word},       {key_of("SELECT"), Keyword::select_word},
    {key_of("CASE"), Keyword::case_word},       {key_of("TYPE"), Keyword::type_word},
    {key_of("SUB"), Keyword::sub_word},         {key_of("FUNCTION"), Keyword::function_word},
    {key_of("DEF"), Keyword::def_word},         {key_of("DECLARE"), Keyword::declare_word},
    {key_of("LIBRARY"), Keyword::library_word}, {key_of("DYNAMIC"), Keyword::dynamic_word},
    {key_of("STATIC"), Keyword::static_word},   {key_of("REM"), Keyword::rem_word},
    {key_of("$IF"), Keyword::meta_if},          {key_of("$ELSEIF"), Keyword::meta_elseif},
    {key_of("$ELSE"), Keyword::meta_else},      {key_of("$END"), Keyword::meta_end},
    {key_of("$ENDIF"), Keyword::meta_endif},
};

/// The keywords of up to eight bytes in a table found by a multiplicative hash without
/// collisions: a word is told in one multiplication and one comparison, with no branches on
/// its letters, which are as hard to guess as the program.
constexpr unsigned keyword_hash_bits = 7;
using KeywordTable = std::array<KeywordKey, std::size_t{1} << keyword_hash_bits>;

constexpr std::size_t keyword_slot(std::uint64_t key, std::uint64_t multiplier) {
  return static_cast<std::size_t>((key * multiplier) >> (64 - keyword_hash_bits));
}

constexpr bool fills_without_collision(std::uint64_t multiplier, KeywordTable& table) {
  table = {};
  for (const KeywordKey& entry : short_keywords) {
    KeywordKey& slot = table[keyword_slot(entry.key, multiplier)];
    if (slot.key != 0) return false;
    slot = entry;
  }
  return true;
}

constexpr std::uint64_t keyword_multiplier = [] {
  KeywordTable table{};
  std::uint64_t multiplier = 0x9E3779B97F4A7C15;  // odd, with its bits spread
  while (!fills_without_collision(multiplier, table)) multiplier += 0x5851F42D4C957F2E;
  return multiplier;
}();

constexpr KeywordTable keyword_table = [] {
  KeywordTable table{};
  fills_without_collision(keyword_multiplier, table);
  return table;
}();

/// The block keyword a word is, in any letter case; `none` for every other word. Bytes up to
/// `readable_end` may be read past the word.
VELT_INLINE Keyword keyword_of(const char* word, const char* word_end, const char* readable_end) {
  const auto length = static_cast<std::size_t>(word_end - word);
  if (length > 8) {
    const std::string_view text(word, length);
    if (ascii::equal_ignoring_case(text, "EVERYCASE")) return Keyword::everycase_word;
    if (ascii::equal_ignoring_case(text, "CUSTOMTYPE")) return Keyword::customtype_word;
    return Keyword::none;
  }
  std::uint64_t key = 0;
  if (std::endian::native == std::endian::little && readable_end - word >= 8) {
    std::memcpy(&key, word, sizeof key);
    const std::uint64_t word_bytes =
        length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
    key = upper_ascii_word(key & word_bytes);
  } else {
    for (std::size_t i = 0; i < length; ++i) {
      key |= std::uint64_t{static_cast<unsigned char>(ascii::to_upper(word[i]))} << (8 * i);
    }
  }
  // No word holds a zero byte: an empty place, whose key is 0, matches none.
  const KeywordKey& slot = keyword_table[keyword_slot(key, keyword_multiplier)];
  return slot.key == key ? slot.keyword : Keyword::none;
}

bool starts_with_fn(const char* word, const char* word_end) {
  return word_end - word >= 2 && ascii::to_lower(word[0]) == 'f' && ascii::to_lower(word[1]) == 'n';
}

/// QuickBASIC's reserved words that a label could be mistaken for: a line label is never one,
/// so "PRINT:" or "ELSE:" begins a statement. In capitals, sorted.
constexpr std::string_view reserved_words[] = {
    "ABS",    "ACCESS",   "ALIAS",    "AND",    "ANY",       "APPEND", "AS",      "ASC",
    "ATN",    "BASE",     "BEEP",     "BINARY", "BLOAD",     "BSAVE",  "BYVAL",   "CALL",
    "CALLS",  "CASE",     "CDBL",     "CDECL",  "CHAIN",     "CHDIR",  "CINT",    "CIRCLE",
    "CLEAR",  "CLNG",     "CLOSE",    "CLS",    "COLOR",     "COM",    "COMMON",  "CONST",
    "COS",    "CSNG",     "CSRLIN",   "CVD",    "CVDMBF",    "CVI",    "CVL",     "CVS",
    "CVSMBF", "DATA",     "DECLARE",  "DEF",    "DEFDBL",    "DEFINT", "DEFLNG",  "DEFSNG",
    "DEFSTR", "DIM",      "DO",       "DOUBLE", "DRAW",      "ELSE",   "ELSEIF",  "END",
    "ENDIF",  "ENVIRON",  "EOF",      "EQV",    "ERASE",     "ERDEV",  "ERL",     "ERR",
    "ERROR",  "EXIT",     "EXP",      "FIELD",  "FILEATTR",  "FILES",  "FIX",     "FOR",
    "FRE",    "FREEFILE", "FUNCTION", "GET",    "GOSUB",     "GOTO",   "IF",      "IMP",
    "INP",    "INPUT",    "INSTR",    "INT",    "INTEGER",   "IOCTL",  "IS",      "KEY",
    "KILL",   "LBOUND",   "LEN",      "LET",    "LINE",      "LIST",   "LOC",     "LOCAL",
    "LOCATE", "LOCK",     "LOF",      "LOG",    "LONG",      "LOOP",   "LPOS",    "LPRINT",
    "LSET",   "MKDIR",    "MOD",      "NAME",   "NEXT",      "NOT",    "OFF",     "ON",
    "OPEN",   "OPTION",   "OR",       "OUT",    "OUTPUT",    "PAINT",  "PALETTE", "PCOPY",
    "PEEK",   "PEN",      "PLAY",     "PMAP",   "POINT",     "POKE",   "POS",     "PRESET",
    "PRINT",  "PSET",     "PUT",      "RANDOM", "RANDOMIZE", "READ",   "REDIM",   "REM",
    "RESET",  "RESTORE",  "RESUME",   "RETURN", "RMDIR",     "RND",    "RSET",    "RUN",
    "SADD",   "SCREEN",   "SEEK",     "SEG",    "SELECT",    "SETMEM", "SGN",     "SHARED",
    "SHELL",  "SIGNAL",   "SIN",      "SINGLE", "SLEEP",     "SOUND",  "SPC",     "SQR",
    "STATIC", "STEP",     "STICK",    "STOP",   "STRIG",     "STRING", "SUB",     "SWAP",
    "SYSTEM", "TAB",      "TAN",      "THEN",   "TIMER",     "TO",     "TROFF",   "TRON",
    "TYPE",   "UBOUND",   "UEVENT",   "UNLOCK", "UNTIL",     "USING",  "VAL",     "VARPTR",
    "VARSEG", "VIEW",     "WAIT",     "WEND",   "WHILE",     "WIDTH",  "WINDOW",  "WRITE",
    "XOR",
};
static_assert(std::is_sorted(std::begin(reserved_words), std::end(reserved_words)));

constexpr std::size_t longest_reserved_word = 9;

bool is_reserved(const char* word, const char* word_end) {
  const auto length = static_cast<std::size_t>(word_end - word);
  if (length > longest_reserved_word) return false;
  char capitals[longest_reserved_word];
  for (std::size_t i = 0; i < length; ++i) {
    capitals[i] = ascii::to_upper(word[i]);
  }
  return std::binary_search(std::begin(reserved_words), std::end(reserved_words),
                            std::string_view(capitals, length));
}

/// A label is a letter followed by letters, digits, "." and "_", then ":", and no reserved word.
bool is_label(const char* word, const char* word_end, const char* line_end) {
  if (word_end == line_end || *word_end != ':') return false;
  if (!ascii::is_letter(*word)) return false;
  for (const char* p = word; p < word_end; ++p) {
    if (!is_name_byte(*p)) return false;
  }
  return !is_reserved(word, word_end);
}

/// Past the name that begins at `p` and the type suffixes after it, but not past `end`. Eight
/// bytes at a time where the text can be read that far: names are too varied in length to
/// test their bytes one by one.
VELT_INLINE const char* end_of_word(const char* p, const char* end, const char* readable_end) {
  ++p;
  if constexpr (std::endian::native == std::endian::little) {
    while (readable_end - p >= 8 && p < end) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t others = ~name_bytes_of(word) & byte_high_bits;
      if (others == 0) {
        p += 8;
        continue;
      }
      p = std::min(p + std::countr_zero(others) / 8, end);
      goto suffixes;
    }
    if (p > end) p = end;
  }
  while (p < end && name_byte_table[static_cast<unsigned char>(*p)]) ++p;
suffixes:
  // A name has a suffix or none as often as not: the first is taken without a branch.
  if (p < end) p += type_suffix_table[static_cast<unsigned char>(*p)] ? 1 : 0;
  while (p < end && type_suffix_table[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

bool starts_in_any_case(const char* p, const char* end, std::string_view capitals) {
  return static_cast<std::size_t>(end - p) >= capitals.size() &&
         ascii::equal_ignoring_case(std::string_view(p, capitals.size()), capitals);
}

/// The switch a comment's text [text, end) holds: "$FORMAT:OFF" or "$FORMAT:ON" in any letter
/// case, after any blanks (as "REM $FORMAT:OFF" has), ending the word.
FormatSwitch format_switch_of(const char* text, const char* end) {
  while (text < end && (*text == ' ' || *text == '\t')) ++text;
  constexpr std::string_view prefix = "$FORMAT:";
  if (!starts_in_any_case(text, end, prefix)) return FormatSwitch::none;
  text += prefix.size();
  const auto ends_word = [end](const char* after) { return after == end || !is_name_byte(*after); };
  if (starts_in_any_case(text, end, "OFF") && ends_word(text + 3)) return FormatSwitch::off;
  if (starts_in_any_case(text, end, "ON") && ends_word(text + 2)) return FormatSwitch::on;
  return FormatSwitch::none;
}

/// Whether `core` ends in a "_": the line continues, if that "_" is outside strings and
/// comments, whatever stands before it (" _", ",_", "x_", "1_", "&H1F_"), as QB64's compiler
/// reads it; QuickBASIC names cannot end in "_".
VELT_INLINE bool ends_in_continuation_mark(std::string_view core) {
  return !core.empty() && core.back() == '_';
}

/// Whether the blanks and tabs from `p` on are followed by the word AS before `end`: a word
/// before it names a field or a variable ("Next AS LONG" in a TYPE), whatever that word is.
bool followed_by_as(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (end - p < 2 || ascii::to_upper(p[0]) != 'A' || ascii::to_upper(p[1]) != 'S') return false;
  return end - p == 2 || !(is_name_byte(p[2]) || is_type_suffix(p[2]));
}

}  // namespace

bool ends_with_continuation_mark(std::string_view core) { return ends_in_continuation_mark(core); }

VELT_INLINE const char* StatementScanner::next_stop(const char* p, const char* end) const {
  if (marks_ == nullptr) return skip_to_stop(p, end, readable_end_);
  // p < end <= marks + 64: the shift is below 64.
  const std::uint64_t stops = stops_ >> (p - marks_);
  return stops == 0 ? end : std::min(p + std::countr_zero(stops), end);
}

VELT_INLINE const char* StatementScanner::closing_quote(const char* p, const char* end) const {
  if (p >= end) return nullptr;
  if (marks_ == nullptr) {
    return static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
  }
  // Strings seldom hold apostrophes or colons: the first stop is mostly the closing quote.
  for (std::uint64_t stops = stops_ >> (p - marks_); stops != 0; stops &= stops - 1) {
    const char* stop = p + std::countr_zero(stops);
    if (stop >= end) return nullptr;
    if (*stop == '"') return stop;
  }
  return nullptr;
}

const LineScan& StatementScanner::scan_line(std::string_view core, std::size_t line,
                                            const char* line_begin, const char* readable_end) {
  line_ = line;
  line_begin_ = line_begin;
  readable_end_ = readable_end;
  bool open_string = false;
  FormatSwitch format_switch = FormatSwitch::none;
  const char* p = core.data();
  const char* const core_end = p + core.size();
  const bool marked = ends_in_continuation_mark(core);
  const char* const end = marked ? core_end - 1 : core_end;
  bool comment = false;
  bool comment_only = false;
  // Most lines begin with a comment or with a word that is not a label: they are read without
  // the general loop's tests (a core never begins with a blank).
  if (at_logical_start_ && p < end) {
    if (*p == '\'') {
      at_logical_start_ = false;
      format_switch = format_switch_of(p + 1, core_end);
      comment = true;
      comment_only = true;
      p = end;
    } else if (class_of(*p) == ByteClass::word_start) {
      const char* const word_end = end_of_word(p, end, readable_end);
      if (word_end == end || *word_end != ':') {
        at_logical_start_ = false;
        if (statement_keyword(keyword_of(p, word_end, readable_end), p, word_end, end)) {
          format_switch = format_switch_of(word_end, core_end);
          comment = true;
          comment_only = true;
          p = end;
        } else {
          p = word_end;
        }
      }
    }
  }
  while (p < end) {
    if (state_ == State::skip) {
      // Only strings, comments and colons matter until the statement ends.
      p = next_stop(p, end);
      if (p == end) break;
      if (*p == '\'') {
        format_switch = format_switch_of(p + 1, core_end);
        comment = true;
        break;
      }
      if (*p == ':') {
        colon();
        ++p;
        continue;
      }
      const char* closing = closing_quote(p + 1, end);
      if (closing == nullptr) {
        open_string = true;
        break;
      }
      p = closing + 1;
      continue;
    }
    const ByteClass byte_class = class_of(*p);
    if (byte_class == ByteClass::blank) {
      ++p;
      continue;
    }
    const bool first_token = at_logical_start_;
    at_logical_start_ = false;
    switch (byte_class) {
      case ByteClass::quote: {
        const char* closing = closing_quote(p + 1, end);
        if (closing == nullptr) {
          open_string = true;
          p = end;
        } else {
          p = closing + 1;
        }
        other(Token::other);
        break;
      }
      case ByteClass::apostrophe:
        format_switch = format_switch_of(p + 1, core_end);
        comment = true;
        comment_only = first_token;
        p = end;
        break;
      case ByteClass::colon:
        colon();
        ++p;
        break;
      case ByteClass::word_start: {
        const char* const word_end = end_of_word(p, end, readable_end);
        if (word(p, word_end, end, first_token)) {
          format_switch = format_switch_of(word_end, core_end);
          comment = true;
          comment_only = first_token;
          p = end;
        } else {
          p = word_end;
        }
        break;
      }
      case ByteClass::digit: {
        const char* q = p + 1;
        if (first_token) {
          // A line number, which QB64 lets hold dots: "3.1 END SUB".
          while (q < end && (ascii::is_digit(*q) || *q == '.')) ++q;
          labelled_ = true;
        } else {
          while (q < end && ascii::is_digit(*q)) ++q;
          other(Token::other);
        }
        p = q;
        break;
      }
      case ByteClass::comma:
        other(Token::comma);
        ++p;
        break;
      case ByteClass::equals:
        other(Token::equals);
        ++p;
        break;
      case ByteClass::open_paren:
        other(Token::open_paren);
        ++p;
        break;
      case ByteClass::close_paren:
        other(Token::close_paren);
        ++p;
        break;
      case ByteClass::blank:
      case ByteClass::other:
        other(Token::other);
        ++p;
        break;
    }
  }
  marks_ = nullptr;
  // Returned in a member, field by field: a value this small would be put together in memory
  // a byte at a time and read back whole, which stalls the processor.
  scan_.continues = marked && !comment && !open_string;
  scan_.open_string = open_string;
  scan_.comment_only = comment_only;
  scan_.format_switch = format_switch;
  return scan_;
}

void StatementScanner::end_waiting_statement() {
  switch (state_) {
    case State::after_then: open(BlockKind::if_block, statement_line_); break;
    case State::def_fn: open(BlockKind::def_fn, statement_line_); break;
    case State::next_list: end_loop_variable(); break;
    default: break;
  }
}

bool StatementScanner::word(const char* word, const char* word_end, const char* line_end,
                            bool first_token) {
  if (state_ == State::statement_start) {
    return statement_word(word, word_end, line_end, first_token);
  }
  const Keyword keyword = keyword_of(word, word_end, readable_end_);
  switch (state_) {
    case State::if_condition:
      if (keyword == Keyword::then_word) state_ = State::after_then;
      if (keyword == Keyword::goto_word) state_ = State::inert;  // IF X GOTO 10
      return false;
    case State::after_then:
      // Only a comment may follow the THEN of a block IF.
      if (keyword == Keyword::rem_word) return true;
      state_ = keyword == Keyword::else_word ? State::inert_start : State::inert;
      return false;
    case State::elseif_condition:
      if (keyword == Keyword::then_word) state_ = State::statement_start;
      return false;
    case State::end_what: {
      state_ = State::skip;
      const auto close = [this](BlockKind kind, std::string_view name) {
        emit(BlockEvent::Op::close, kind, name, statement_line_);
      };
      switch (keyword) {
        case Keyword::if_word: close(BlockKind::if_block, "END IF"); break;
        case Keyword::select_word: close(BlockKind::select_block, "END SELECT"); break;
        case Keyword::sub_word: close(BlockKind::sub_procedure, "END SUB"); break;
        case Keyword::function_word: close(BlockKind::function_procedure, "END FUNCTION"); break;
        case Keyword::def_word: close(BlockKind::def_fn, "END DEF"); break;
        case Keyword::type_word: close(BlockKind::type_block, "END TYPE"); break;
        case Keyword::declare_word: close(BlockKind::library, "END DECLARE"); break;
        default: break;  // END alone, END 1: the end of the program
      }
      return false;
    }
    case State::meta_end_what:
      if (keyword == Keyword::if_word) {
        emit(BlockEvent::Op::close_meta_if, {}, "$END IF", statement_line_);
      }
      state_ = State::inert;
      return false;
    case State::select_what:
      if (keyword == Keyword::case_word || keyword == Keyword::everycase_word) {
        open(BlockKind::select_block, statement_line_);
      }
      state_ = State::skip;
      return false;
    case State::declare_what:
      if (keyword == Keyword::library_word) {
        open(BlockKind::library, statement_line_);
        state_ = State::skip;
      } else if (keyword == Keyword::dynamic_word || keyword == Keyword::customtype_word ||
                 keyword == Keyword::static_word) {
        state_ = State::declare_library;
      } else {
        state_ = State::skip;  // DECLARE SUB, DECLARE FUNCTION
      }
      return false;
    case State::declare_library:
      if (keyword == Keyword::library_word) {
        open(BlockKind::library, statement_line_);
      }
      state_ = State::skip;
      return false;
    case State::type_what:
      open(BlockKind::type_block, statement_line_);
      state_ = State::skip;
      return false;
    case State::def_what:
      state_ = starts_with_fn(word, word_end) ? State::def_fn : State::skip;  // not DEF SEG
      return false;
    case State::for_variable:
      events_->back().name = std::string_view(word, static_cast<std::size_t>(word_end - word));
      state_ = State::skip;
      return false;
    case State::next_list:
      if (variable_tokens_++ == 0 && paren_depth_ == 0) {
        variable_ = std::string_view(word, static_cast<std::size_t>(word_end - word));
      }
      return false;
    case State::inert_start:
      if (keyword == Keyword::rem_word) return true;
      [[fallthrough]];
    case State::inert:
      // THEN and ELSE begin the statements of a single-line IF's parts, where REM is a comment.
      state_ = keyword == Keyword::then_word || keyword == Keyword::else_word ? State::inert_start
                                                                              : State::inert;
      return false;
    default: return false;  // def_fn and skip: words do not matter
  }
}

bool StatementScanner::statement_word(const char* word, const char* word_end, const char* line_end,
                                      bool first_token) {
  if (first_token && is_label(word, word_end, line_end)) {
    labelled_ = true;
    return false;  // the colon after it is read as an empty statement
  }
  return statement_keyword(keyword_of(word, word_end, readable_end_), word, word_end, line_end);
}

bool StatementScanner::statement_keyword(Keyword keyword, const char* word, const char* word_end,
                                         const char* line_end) {
  // REM AS ... is still a comment.
  if (keyword != Keyword::none && keyword != Keyword::rem_word &&
      followed_by_as(word_end, line_end)) {
    keyword = Keyword::none;
  }
  begin_statement();
  // Saturated, as the block stack keeps sizes: a keyword past 4 GiB shows at the last column.
  statement_column_ = static_cast<std::uint32_t>(std::min<std::size_t>(
      static_cast<std::size_t>(word - line_begin_), std::numeric_limits<std::uint32_t>::max()));
  state_ = State::skip;
  const std::size_t line = statement_line_;
  switch (keyword) {
    case Keyword::rem_word: state_ = State::statement_start; return true;
    case Keyword::if_word: state_ = State::if_condition; break;
    case Keyword::elseif_word:
      emit(BlockEvent::Op::middle_of_if, {}, "ELSEIF", line);
      state_ = State::elseif_condition;
      break;
    case Keyword::else_word:
      emit(BlockEvent::Op::middle_of_if, {}, "ELSE", line);
      state_ = State::statement_start;  // ELSE IF X THEN opens an IF inside the ELSE part
      break;
    case Keyword::end_word: state_ = State::end_what; break;
    case Keyword::endif_word:
      emit(BlockEvent::Op::close, BlockKind::if_block, "ENDIF", line);
      break;
    case Keyword::for_word:
      open(BlockKind::for_loop, line);
      state_ = State::for_variable;
      break;
    case Keyword::next_word:
      loop_variables_ = 0;
      paren_depth_ = 0;
      variable_tokens_ = 0;
      variable_ = {};
      state_ = State::next_list;
      break;
    case Keyword::while_word: open(BlockKind::while_loop, line); break;
    case Keyword::wend_word:
      emit(BlockEvent::Op::close, BlockKind::while_loop, "WEND", line);
      break;
    case Keyword::do_word: open(BlockKind::do_loop, line); break;
    case Keyword::loop_word: emit(BlockEvent::Op::close, BlockKind::do_loop, "LOOP", line); break;
    case Keyword::select_word: state_ = State::select_what; break;
    case Keyword::case_word: emit(BlockEvent::Op::case_clause, {}, {}, line); break;
    case Keyword::type_word: state_ = State::type_what; break;
    case Keyword::sub_word:
    case Keyword::function_word: {
      // A header, but for a declaration inside a library: the blocks tell, when it is applied.
      const bool sub = keyword == Keyword::sub_word;
      emit(BlockEvent::Op::procedure_header,
           sub ? BlockKind::sub_procedure : BlockKind::function_procedure, sub ? "SUB" : "FUNCTION",
           line);
      break;
    }
    case Keyword::def_word: state_ = State::def_what; break;
    case Keyword::declare_word: state_ = State::declare_what; break;
    case Keyword::meta_if:
      emit(BlockEvent::Op::open_meta_if, {}, {}, line);
      state_ = State::inert;
      break;
    case Keyword::meta_elseif:
      emit(BlockEvent::Op::meta_branch, {}, "$ELSEIF", line);
      state_ = State::inert;
      break;
    case Keyword::meta_else:
      emit(BlockEvent::Op::meta_branch, {}, "$ELSE", line);
      state_ = State::inert;
      break;
    case Keyword::meta_end: state_ = State::meta_end_what; break;
    case Keyword::meta_endif:
      emit(BlockEvent::Op::close_meta_if, {}, "$ENDIF", line);
      state_ = State::inert;
      break;
    default:
      // Any other metacommand takes the whole line.
      if (*word == '$') state_ = State::inert;
      break;
  }
  return false;
}

void StatementScanner::other(Token token) {
  switch (state_) {
    case State::statement_start:
      begin_statement();
      state_ = State::skip;
      break;
    case State::after_then:  // IF X THEN 10: a single-line IF
    case State::inert_start:
    case State::meta_end_what: state_ = State::inert; break;
    case State::end_what:
    case State::select_what:
    case State::declare_what:
    case State::declare_library:
    case State::type_what:
    case State::def_what:
    case State::for_variable: state_ = State::skip; break;
    case State::def_fn:
      if (token == Token::equals) state_ = State::skip;  // DEF FNA(X) = X * 2
      break;
    case State::next_list:
      if (token == Token::comma && paren_depth_ == 0) {
        end_loop_variable();
        break;
      }
      ++variable_tokens_;
      if (token == Token::open_paren) ++paren_depth_;
      if (token == Token::close_paren && paren_depth_ > 0) --paren_depth_;
      break;
    default: break;
  }
}

void StatementScanner::colon() {
  switch (state_) {
    case State::after_then:  // IF X THEN: is a single-line IF
    case State::inert:
    case State::inert_start:
    case State::meta_end_what: state_ = State::inert_start; return;
    case State::def_fn: open(BlockKind::def_fn, statement_line_); break;
    case State::next_list: end_loop_variable(); break;
    default: break;
  }
  state_ = State::statement_start;
}

void StatementScanner::begin_statement() {
  ++statements_;
  statement_line_ = line_;
}

void StatementScanner::emit(BlockEvent::Op op, BlockKind kind, std::string_view keyword,
                            std::size_t line) {
  events_->push_back(BlockEvent{
      op, kind, static_cast<std::uint32_t>(statements_), statement_column_, keyword, line, 0, {}});
}

void StatementScanner::forget_lines(std::size_t lines) {
  // Line numbers wrap around: the base the events are applied with adds the lines back.
  statement_line_ -= lines;
  if (state_ == State::for_variable) state_ = State::skip;
  keep_words();
}

void StatementScanner::keep_words() {
  if (variable_.empty() || variable_.data() == kept_variable_.data()) return;
  kept_variable_.assign(variable_);
  variable_ = kept_variable_;
}

void StatementScanner::end_loop_variable() {
  // Only a variable of one word is a name to check: "NEXT A(1)" is none.
  const std::string_view name = variable_tokens_ == 1 ? variable_ : std::string_view{};
  events_->push_back(BlockEvent{BlockEvent::Op::close_loop,
                                {},
                                static_cast<std::uint32_t>(statements_),
                                statement_column_,
                                "NEXT",
                                statement_line_,
                                loop_variables_,
                                name});
  ++loop_variables_;
  variable_tokens_ = 0;
  variable_ = {};
}

}  // namespace velt
