/*
 * Spaces a whole program by cutting its tokens into logical lines and passing each to
 * `append_spaced_line`. Text between those lines is copied as it stands, with `written` marking
 * how far the program has been copied.
 */
#include "testing/spaced_program.h"

#include <cstddef>
#include <span>
#include <vector>

#include "format/keywords.h"
#include "format/token_spacing.h"
#include "format/tokens.h"

namespace velt {
namespace {

/// Spaces the code of the logical line made of `tokens` of `program`, shifting them to it.
void append_line(std::string& out, std::string_view program, std::span<const Token> tokens,
                 std::vector<Token>& shifted) {
  // `tokens` must not be empty. The spacing gets only this line's text, so token positions have to
  // count from its start; `shifted` is a buffer reused from line to line.
  const std::uint32_t begin = tokens.front().begin;
  const std::uint32_t end = tokens.back().end();
  shifted.assign(tokens.begin(), tokens.end());
  for (Token& token : shifted) token.begin -= begin;
  append_spaced_line(out, program.substr(begin, end - begin), shifted);
}

}  // namespace

bool is_listed_keyword(std::string_view word) { return find_keyword(word).has_value(); }

std::string spaced_program(std::string_view program) {
  std::vector<Token> tokens;
  read_tokens(program, tokens, WordTest(is_listed_keyword));
  std::string out;
  out.reserve(program.size() + program.size() / 8);
  std::vector<Token> shifted;
  std::size_t written = 0;
  std::size_t first = 0;
  for (std::size_t at = 0; at < tokens.size(); ++at) {
    // A line end right after a continuation stays inside the logical line. The test for 0 keeps
    // the first token from looking before the list.
    const bool ends_line = tokens[at].kind == TokenKind::line_end &&
                           (at == 0 || tokens[at - 1].kind != TokenKind::continuation);
    const bool last = at + 1 == tokens.size();
    if (!ends_line && !last) continue;
    // The closing line end is left out of the spaced code, but a last token with no line end after
    // it has to be included.
    const std::size_t stop = ends_line ? at : at + 1;
    // A blank line has no tokens to space; its bytes go out with the next copy. In "A=1\n\nB=2"
    // both line ends are copied just before B.
    if (stop > first) {
      out += program.substr(written, tokens[first].begin - written);
      append_line(out, program, std::span(tokens).subspan(first, stop - first), shifted);
      written = tokens[stop - 1].end();
    }
    first = at + 1;
  }
  // Copies what follows the last spaced line, or the whole program when it has no tokens.
  out += program.substr(written);
  return out;
}

}  // namespace velt
