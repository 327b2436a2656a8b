#include "format/tokens.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "ascii/ascii.h"
#include "common/byte_scan.h"
#include "format/names.h"

namespace velt {
namespace {

/// What the first byte of a token tells of it.
enum class Start : std::uint8_t {
  unknown,
  blank,
  word,  ///< a letter or "_"
  digit,
  dot,
  dollar,
  ampersand,
  quote,
  apostrophe,
  colon,
  symbol,  ///< one byte alone: + - * / \ ^ ( ) , ; # ?
  less,
  greater,
  equals,
};

constexpr auto start_classes = [] {
  std::array<Start, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<char>(c);
    if (ascii::is_letter(byte) || byte == '_') classes[c] = Start::word;
    if (ascii::is_digit(byte)) classes[c] = Start::digit;
  }
  classes[' '] = classes['\t'] = Start::blank;
  classes['.'] = Start::dot;
  classes['$'] = Start::dollar;
  classes['&'] = Start::ampersand;
  classes['"'] = Start::quote;
  classes['\''] = Start::apostrophe;
  classes[':'] = Start::colon;
  for (const char byte : std::string_view("+-*/\\^(),;#?")) {
    classes[static_cast<unsigned char>(byte)] = Start::symbol;
  }
  classes['<'] = Start::less;
  classes['>'] = Start::greater;
  classes['='] = Start::equals;
  return classes;
}();

Start start_of(char byte) { return start_classes[static_cast<unsigned char>(byte)]; }
bool is_name(char byte) { return name_byte_table[static_cast<unsigned char>(byte)]; }
bool is_suffix(char byte) { return type_suffix_table[static_cast<unsigned char>(byte)]; }

/// Past the name bytes from `p` on, eight at a time where eight lie before `end`: names are too
/// varied in length for a loop over their bytes to be guessed well.
const char* past_name_bytes(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t others = ~name_bytes_of(word) & byte_high_bits;
      if (others != 0) return p + std::countr_zero(others) / 8;
      p += 8;
    }
  }
  while (p < end && name_byte_table[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

constexpr bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

bool is_hex_digit(char byte) {
  const char folded = ascii::to_upper(byte);
  return ascii::is_digit(byte) || (folded >= 'A' && folded <= 'F');
}
bool is_octal_digit(char byte) { return byte >= '0' && byte <= '7'; }
bool is_binary_digit(char byte) { return byte == '0' || byte == '1'; }

const char* past_digits(const char* p, const char* end, bool (*digit)(char)) {
  while (p < end && digit(*p)) ++p;
  return p;
}
const char* past_decimal_digits(const char* p, const char* end) {
  while (p < end && ascii::is_digit(*p)) ++p;
  return p;
}

/// Past the type suffixes at `p`. A "#" before a letter or digit marks a file number
/// instead ("PRINT#1"); a "`" takes the digits after it ("b`5", a bit field's width).
const char* past_suffixes(const char* p, const char* end) {
  while (p < end && is_suffix(*p)) {
    if (*p == '#' && p + 1 < end && (ascii::is_letter(p[1]) || ascii::is_digit(p[1]))) break;
    const bool bit_width = *p == '`';
    ++p;
    if (bit_width) p = past_decimal_digits(p, end);
  }
  return p;
}

/// Past a decimal number's exponent at `p`, if one is there: "E" or "D", then a sign and the
/// digits after it, digits, or nothing but where a name would go on ("1E" is a number; "1ELSE"
/// is not). A sign after the letter is the number's even without digits ("1E-"), so that no
/// blank taken out later joins "1E- 5" into one number.
const char* past_exponent(const char* p, const char* end) {
  if (p == end) return p;
  const char letter = ascii::to_upper(*p);
  if (letter != 'E' && letter != 'D') return p;
  const char* after = p + 1;
  if (after == end) return after;
  if (*after == '+' || *after == '-') return past_decimal_digits(after + 1, end);
  if (ascii::is_digit(*after)) return past_decimal_digits(after, end);
  return is_name(*after) ? p : after;
}

bool is_word(const char* p, const char* end, std::string_view capitals) {
  return ascii::equal_ignoring_case(std::string_view(p, static_cast<std::size_t>(end - p)),
                                    capitals);
}

class Reader {
 public:
  Reader(std::string_view code, std::vector<Token>& tokens, WordTest is_keyword)
      : base_(code.data()), tokens_(&tokens), is_keyword_(is_keyword) {}

  void read(const char* p, const char* text_end) {
    while (p < text_end) {
      const auto* feed =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(text_end - p)));
      const char* line_end = feed != nullptr ? feed : text_end;
      if (feed != nullptr && line_end > p && line_end[-1] == '\r') --line_end;
      const char* code_end = line_end;
      while (code_end > p && is_blank(code_end[-1])) --code_end;
      const bool continued = read_line(p, code_end);
      if (feed == nullptr) return;
      push(TokenKind::line_end, line_end, feed + 1);
      if (!continued) {
        logical_start_ = true;
        statement_start_ = true;
        in_data_ = false;
      }
      p = feed + 1;
    }
  }

 private:
  /// Reads a physical line's code [p, end); returns whether it ends in a continuation mark.
  bool read_line(const char* p, const char* end) {
    while (p < end && is_blank(*p)) ++p;
    continued_ = false;
    if (in_data_ && p < end) {
      p = data_text(p, end);
      if (p == end) return continued_;
    }
    while (p < end) {
      switch (start_of(*p)) {
        case Start::blank: ++p; break;
        case Start::word: p = word(p, end); break;
        case Start::digit:
          p = logical_start_ ? line_number(p, end) : number(p, past_decimal_number(p, end), end);
          break;
        case Start::dot:
          if (p + 1 < end && ascii::is_digit(p[1])) {
            p = number(p, past_decimal_number(p, end), end);
          } else {
            p = other(TokenKind::symbol, p, p + 1);
          }
          break;
        case Start::dollar: p = metacommand(p, end); break;
        case Start::ampersand: p = ampersand(p, end); break;
        case Start::quote: {
          const auto* closing = static_cast<const char*>(
              std::memchr(p + 1, '"', static_cast<std::size_t>(end - p - 1)));
          p = other(TokenKind::string, p, closing != nullptr ? closing + 1 : end);
          break;
        }
        case Start::apostrophe: p = other(TokenKind::comment, p, end); break;
        case Start::colon:
          push(TokenKind::separator, p, p + 1);
          statement_start_ = true;
          ++p;
          break;
        case Start::symbol: p = other(TokenKind::symbol, p, p + 1); break;
        case Start::less: p = operator_pair(p, end, '=', '>'); break;
        case Start::greater: p = operator_pair(p, end, '=', '<'); break;
        case Start::equals: p = operator_pair(p, end, '<', '>'); break;
        case Start::unknown: p = other(TokenKind::unknown, p, p + 1); break;
      }
      if (in_data_) return continued_;
    }
    return continued_;
  }

  /// A token after which no statement begins.
  const char* other(TokenKind kind, const char* begin, const char* end) {
    push(kind, begin, end);
    statement_start_ = false;
    return end;
  }

  const char* operator_pair(const char* p, const char* end, char second, char other_second) {
    const bool pair = p + 1 < end && (p[1] == second || p[1] == other_second);
    return other(TokenKind::symbol, p, p + (pair ? 2 : 1));
  }

  const char* word(const char* p, const char* end) {
    const char* name_end = past_name_bytes(p + 1, end);
    const char* word_end = past_suffixes(name_end, end);
    // "REM_" and "DATA_" read as "REM _" and "DATA _" do.
    const bool marked = word_end == end && end[-1] == '_';
    if (marked &&
        !(statement_start_ && (is_word(p, end - 1, "REM") || is_word(p, end - 1, "DATA")))) {
      return continuation_after(p, end);
    }
    if (marked) word_end = end - 1;
    if (statement_start_) {
      if (is_word(p, word_end, "REM")) {
        push(TokenKind::word, p, word_end);
        statement_start_ = false;
        if (word_end < end) push(TokenKind::rem_text, word_end, end);
        return end;
      }
      if (is_word(p, word_end, "DATA")) {
        push(TokenKind::word, p, word_end);
        statement_start_ = false;
        return data_text(word_end, end);
      }
    }
    if (logical_start_ && word_end == name_end && name_end < end && *name_end == ':' &&
        ascii::is_letter(*p) && !is_keyword_(std::string_view(p, size_of(p, name_end)))) {
      push(TokenKind::label, p, name_end + 1);
      statement_start_ = true;
      return name_end + 1;
    }
    push(TokenKind::word, p, word_end);
    statement_start_ = is_word(p, word_end, "THEN") || is_word(p, word_end, "ELSE");
    return word_end;
  }

  /// The token [p, end - 1) of `kind`, if any, and the continuation mark at `end - 1`.
  const char* continuation_after(const char* p, const char* end, TokenKind kind = TokenKind::word) {
    if (end - p > 1) {
      push(kind, p, end - 1);
      statement_start_ =
          kind == TokenKind::word && (is_word(p, end - 1, "THEN") || is_word(p, end - 1, "ELSE"));
    }
    continuation_mark(end - 1);
    return end;
  }

  /// A continuation mark stands outside the statement: it begins none, and leaves the place
  /// where the next token stands as it was.
  void continuation_mark(const char* mark) {
    tokens_->push_back(
        Token{static_cast<std::uint32_t>(mark - base_), 1, TokenKind::continuation, 0});
    continued_ = true;
  }

  const char* line_number(const char* p, const char* end) {
    const char* number_end = past_decimal_digits(p, end);
    if (number_end < end && *number_end == '.')
      number_end = past_decimal_digits(number_end + 1, end);
    push(TokenKind::line_number, p, number_end);
    statement_start_ = true;
    return number_end;
  }

  static const char* past_decimal_number(const char* p, const char* end) {
    const char* q = past_decimal_digits(p, end);
    if (q < end && *q == '.') q = past_decimal_digits(q + 1, end);
    return past_exponent(q, end);
  }

  /// A number whose digits are [p, digits_end), with the type suffixes after them.
  const char* number(const char* p, const char* digits_end, const char* end) {
    return other(TokenKind::number, p, past_suffixes(digits_end, end));
  }

  const char* ampersand(const char* p, const char* end) {
    if (p + 1 < end) {
      switch (ascii::to_upper(p[1])) {
        case 'H': return number(p, past_digits(p + 2, end, is_hex_digit), end);
        case 'O': return number(p, past_digits(p + 2, end, is_octal_digit), end);
        case 'B': return number(p, past_digits(p + 2, end, is_binary_digit), end);
        default:
          if (is_octal_digit(p[1])) return number(p, past_digits(p + 1, end, is_octal_digit), end);
          break;
      }
    }
    return other(TokenKind::unknown, p, p + 1);
  }

  const char* metacommand(const char* p, const char* end) {
    if (!statement_start_ || p + 1 == end || !ascii::is_letter(p[1])) {
      return other(TokenKind::unknown, p, p + 1);
    }
    const char* word_end = p + 2;
    while (word_end < end && is_name(*word_end)) ++word_end;
    if (word_end == end && end[-1] == '_') {
      return continuation_after(p, end, TokenKind::metacommand);
    }
    push(TokenKind::metacommand, p, word_end);
    statement_start_ = false;
    const char* colon = word_end;
    while (colon < end && is_blank(*colon)) ++colon;
    if (colon == end || *colon != ':') return word_end;
    push(TokenKind::metacommand_colon, colon, colon + 1);
    return colon + 1;
  }

  /// DATA's items from `p`: to a ":" or a "'" outside quotes, or to the line's end, where a "_"
  /// after them continues the statement, and with it the items, on the next line. A "'" begins
  /// a comment here as the statement reader takes it, so that both see the same lines continue.
  const char* data_text(const char* p, const char* end) {
    const char* q = p;
    bool quoted = false;
    for (; q < end; ++q) {
      if (*q == '"') quoted = !quoted;
      if ((*q == ':' || *q == '\'') && !quoted) break;
    }
    const char* text_end = q;
    const bool continued = q == end && !quoted && end > p && end[-1] == '_';
    if (continued) --text_end;
    while (text_end > p && is_blank(text_end[-1])) --text_end;
    if (text_end > p) push(TokenKind::data_text, p, text_end);
    in_data_ = q == end;
    if (continued) continuation_mark(end - 1);
    return q;
  }

  static std::size_t size_of(const char* begin, const char* end) {
    return static_cast<std::size_t>(end - begin);
  }

  void push(TokenKind kind, const char* begin, const char* end) {
    std::uint8_t flags = 0;
    if (kind != TokenKind::line_end) {
      if (logical_start_) flags |= begins_line;
      if (statement_start_) flags |= begins_statement;
      logical_start_ = false;
    }
    tokens_->push_back(Token{static_cast<std::uint32_t>(begin - base_),
                             static_cast<std::uint32_t>(end - begin), kind, flags});
  }

  const char* base_;
  std::vector<Token>* tokens_;
  WordTest is_keyword_;
  bool logical_start_ = true;    ///< no token of the logical line read yet
  bool statement_start_ = true;  ///< the next token begins a statement
  bool in_data_ = false;         ///< a DATA statement's items go on
  bool continued_ = false;       ///< the physical line read ends in a continuation mark
};

bool ends_like_name(TokenKind kind) {
  return kind == TokenKind::word || kind == TokenKind::metacommand || kind == TokenKind::number ||
         kind == TokenKind::line_number;
}

bool forms_operator_pair(char first, char second) {
  switch (first) {
    case '<': return second == '=' || second == '>';
    case '>': return second == '=' || second == '<';
    case '=': return second == '<' || second == '>';
    default: return false;
  }
}

}  // namespace

void read_tokens(std::string_view code, std::vector<Token>& tokens, WordTest is_keyword) {
  tokens.clear();
  const std::size_t readable =
      std::min<std::size_t>(code.size(), std::numeric_limits<std::uint32_t>::max());
  Reader(code, tokens, is_keyword).read(code.data(), code.data() + readable);
}

bool needs_blank_between(std::string_view code, const Token& left, const Token& right) {
  if (left.kind == TokenKind::unknown || right.kind == TokenKind::unknown) return true;
  if (left.size == 0 || right.size == 0) return false;
  const char last = code[left.end() - 1];
  const char first = code[right.begin];
  if (ends_like_name(left.kind)) {
    // "1E _" would read as 1, E, _; "1E -5" as one number.
    const char folded = ascii::to_upper(last);
    const bool exponent = left.kind == TokenKind::number && (folded == 'E' || folded == 'D');
    if (right.kind == TokenKind::continuation) return exponent;
    if (is_name_byte(first) || is_type_suffix(first)) return true;
    if (exponent && (first == '+' || first == '-')) return true;
  }
  // "Name :" would become a label.
  if (left.kind == TokenKind::word && (left.flags & begins_line) != 0 &&
      right.kind == TokenKind::separator) {
    return true;
  }
  if (left.kind == TokenKind::symbol && left.size == 1) {
    if (forms_operator_pair(last, first)) return true;
    if (last == '.' && ascii::is_digit(first)) return true;
  }
  return false;
}

std::string_view kind_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::word: return "word";
    case TokenKind::metacommand: return "metacommand";
    case TokenKind::metacommand_colon: return "metacommand colon";
    case TokenKind::number: return "number";
    case TokenKind::string: return "string";
    case TokenKind::symbol: return "symbol";
    case TokenKind::separator: return "separator";
    case TokenKind::continuation: return "continuation";
    case TokenKind::comment: return "comment";
    case TokenKind::rem_text: return "REM text";
    case TokenKind::data_text: return "DATA text";
    case TokenKind::label: return "label";
    case TokenKind::line_number: return "line number";
    case TokenKind::line_end: return "line end";
    case TokenKind::unknown: return "unknown byte";
  }
  return "unknown byte";
}

}  // namespace velt
