// libFuzzer target: any bytes through the token reader, with the properties every reading has.
// The reader reads nothing past its input (the sanitizers see to that); its tokens cover every
// byte but blanks and tabs once, in order; and the text rebuilt from them with other blanks
// between them reads as the same tokens: one blank where blanks were, blanks only where
// needs_blank_between asks for them, or a blank between any two tokens of a line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ascii/ascii.h"
#include "format/tokens.h"
#include "testing/token_check.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

bool is_test_keyword(std::string_view word) {
  for (const std::string_view keyword : {"PRINT", "ELSE", "THEN", "END", "REM", "DATA", "$IF"}) {
    if (velt::ascii::equal_ignoring_case(word, keyword)) return true;
  }
  return false;
}

bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

void check_cover(std::string_view code, const std::vector<velt::Token>& tokens) {
  std::size_t at = 0;
  for (const velt::Token& token : tokens) {
    require(token.size > 0, "a token is empty");
    require(token.begin >= at && token.end() <= code.size(), "tokens overlap or pass the end");
    for (; at < token.begin; ++at) require(is_blank(code[at]), "a byte outside the tokens");
    const std::string_view text = token.text_in(code);
    require(!is_blank(text.back()), "a token ends in a blank");
    if (token.kind == velt::TokenKind::line_end) {
      require(text == "\n" || text == "\r\n", "a line end is no line end");
    } else {
      require(text.find('\n') == std::string_view::npos, "a token holds a line end");
    }
    at = token.end();
  }
  for (; at < code.size(); ++at) require(is_blank(code[at]), "a byte after the tokens");
}

enum class Spacing { collapsed, needed, spread };

/// The tokens of `code` with the blanks between them drawn another way; a line's leading
/// blanks become one blank or none.
std::string rebuilt(std::string_view code, const std::vector<velt::Token>& tokens,
                    Spacing spacing) {
  std::string text;
  const velt::Token* left = nullptr;
  for (const velt::Token& token : tokens) {
    const bool gap = token.begin > (left != nullptr ? left->end() : 0);
    const bool at_line_start = left == nullptr || left->kind == velt::TokenKind::line_end;
    bool blank = false;
    if (token.kind == velt::TokenKind::line_end) {
      // A lone CR stays apart from the LF after it, or it would end the line with it.
      blank = gap && left != nullptr && left->text_in(code).back() == '\r';
    } else if (at_line_start) {
      blank = gap && spacing != Spacing::needed;
    } else {
      switch (spacing) {
        case Spacing::collapsed: blank = gap; break;
        case Spacing::needed: blank = gap && velt::needs_blank_between(code, *left, token); break;
        case Spacing::spread:
          blank = gap || (token.kind != velt::TokenKind::rem_text &&
                          token.kind != velt::TokenKind::data_text);
          break;
      }
    }
    if (blank) text += ' ';
    text += token.text_in(code);
    left = &token;
  }
  return text;
}

void check_same_tokens(std::string_view code, const std::vector<velt::Token>& tokens,
                       std::string_view other, velt::WordTest keywords, const char* what) {
  std::vector<velt::Token> again;
  velt::read_tokens(other, again, keywords);
  require(again.size() == tokens.size(), what);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    require(again[i].kind == tokens[i].kind && again[i].flags == tokens[i].flags, what);
    require(again[i].text_in(other) == tokens[i].text_in(code), what);
  }
  require(velt::token_change(code, other, keywords).empty(), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  const velt::WordTest keywords(is_test_keyword);
  std::vector<velt::Token> tokens;
  velt::read_tokens(code, tokens, keywords);
  check_cover(code, tokens);
  check_same_tokens(code, tokens, rebuilt(code, tokens, Spacing::collapsed), keywords,
                    "one blank where blanks were reads as other tokens");
  check_same_tokens(code, tokens, rebuilt(code, tokens, Spacing::needed), keywords,
                    "blanks only where needed read as other tokens");
  check_same_tokens(code, tokens, rebuilt(code, tokens, Spacing::spread), keywords,
                    "a blank between any two tokens reads as other tokens");
  return 0;
}
