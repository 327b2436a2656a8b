#pragma once
// Reads the code of QuickBASIC and QB64 lines as tokens: the units that laying out the inside of
// a line may re-case or space, but never join, split or change.
//
// How text is read:
// - Lines end at LF (a CR before it belongs to the line end); a lone CR is a byte of its line.
//   Blanks and tabs between tokens, and at the ends of lines, belong to no token.
// - A word is a letter or "_" and then letters, digits, "." and "_", with the type suffixes it
//   ends with ("a$", "x~%%", "v##", "b`5"). A "#" followed by a letter or digit is no
//   suffix but a file number's mark: "PRINT#1" reads as PRINT, #, 1.
// - A number is decimal ("12", "3.", ".5", "1E5", "1D-3", "1E", "1E-"), or "&H", "&O", "&B" or "&"
//   and digits, with type suffixes ("12!", "7~&", "&HFF&").
// - A "_" that ends a line's code, outside strings and comments, is a continuation mark wherever
//   it stands ("x_", "&H1F_", "And_" are a word or number and the mark); the next line
//   continues the statement.
// - A statement begins a logical line, or follows a ":", a label, a line number, THEN or ELSE.
//   There REM makes the rest of the physical line its text, DATA the rest of the statement
//   (to a ":" outside quotes; "'" is part of its items), and "$" and a word is a metacommand,
//   whose ":" ("$CONSOLE:ONLY") is its own.
// - A logical line may begin with a line number: digits, and "." and digits ("10", "3.1"); or
//   with a label: a name that is no keyword, directly followed by its ":" ("Loop1:").
// - "'" begins a comment to the line's end; '"' a string to the next '"' or the line's end.
// - Anything else outside strings and comments is a byte the reader does not know.
// Nothing past the text is read, and reading allocates nothing but the tokens' room.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velt {

enum class TokenKind : std::uint8_t {
  word,               ///< a name or keyword with its type suffixes: PRINT, a$, _RGB32
  metacommand,        ///< "$" and a word at a statement's start: $INCLUDE, $IF, $DYNAMIC
  metacommand_colon,  ///< the ":" after a metacommand's word: $CONSOLE:ONLY
  number,             ///< 12, 3., .5, 1E5, 1D-3, &H1F, &O17, &B101, 12!, 7~&
  string,             ///< '"' to '"', or to the line's end when not closed
  symbol,             ///< + - * / \ ^ = < > <= >= <> =< => >< ( ) , ; # . ?
  separator,          ///< ":" between statements
  continuation,       ///< "_" ending a line's code
  comment,            ///< "'" and the rest of the line
  rem_text,           ///< the rest of the line after REM, from the byte after it
  data_text,          ///< the rest of the statement after DATA, from the byte after it
  label,              ///< a name and its ":" beginning a logical line
  line_number,        ///< digits, and "." and digits, beginning a logical line
  line_end,           ///< LF or CR LF
  unknown,            ///< one byte the reader does not know, outside strings and comments
};

/// The token's place among the statements.
enum TokenFlag : std::uint8_t {
  begins_line = 1,  ///< the first token of a logical line
  /// the first token of a statement; a line's label or line number has it, and so does the
  /// token after that
  begins_statement = 2,
};

struct Token {
  std::uint32_t begin = 0;  ///< offset in the text read
  std::uint32_t size = 0;
  TokenKind kind = TokenKind::unknown;
  std::uint8_t flags = 0;  ///< TokenFlag bits

  std::string_view text_in(std::string_view code) const { return code.substr(begin, size); }
  std::uint32_t end() const { return begin + size; }
  friend bool operator==(const Token&, const Token&) = default;
};

/// A test of words, such as "is a keyword", that may hold state of its own ($NOPREFIX): a view
/// of a callable, which must outlive it.
class WordTest {
 public:
  WordTest() = default;
  explicit WordTest(bool (*test)(std::string_view)) : function_(test) {}
  template <typename Test>
  explicit WordTest(const Test& test)
      : context_(&test), call_([](const void* context, std::string_view word) {
          return (*static_cast<const Test*>(context))(word);
        }) {}

  /// False for every word when none was given.
  bool operator()(std::string_view word) const {
    if (function_ != nullptr) return function_(word);
    return call_ != nullptr && call_(context_, word);
  }

 private:
  bool (*function_)(std::string_view) = nullptr;
  const void* context_ = nullptr;
  bool (*call_)(const void*, std::string_view) = nullptr;
};

/// Reads `code` (a line's, a logical line's or a whole program's text) into `tokens`, which it
/// replaces. A word that `is_keyword` is never a label ("PRINT:" begins a statement). Texts of
/// 4 GB and over are read up to there.
void read_tokens(std::string_view code, std::vector<Token>& tokens, WordTest is_keyword = {});

/// Whether `left` and `right`, next to each other in `code`, must keep a blank between them:
/// without one they could be read as other tokens ("a .5", "1 E", "< =", "Name :" at a line's
/// start). True for a byte the reader does not know, on either side.
bool needs_blank_between(std::string_view code, const Token& left, const Token& right);

/// The name of a kind, for messages and tests.
std::string_view kind_name(TokenKind kind);

}  // namespace velt
