/*
 * Compares two texts token by token and reports the first difference. `token_change` reads both
 * into tokens, so blanks between tokens drop out of the comparison, and
 * `same_apart_from_keyword_case` then decides which changes of letter case are allowed, with
 * `casable_spans` marking the places inside comments.
 */
#include "testing/token_check.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ascii/ascii.h"
#include "format/names.h"
#include "testing/layout_check.h"

namespace velt {
namespace {

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

/// Where a comment's text may change its letter case: the metacommand it begins with and the
/// word after that one's colon, where they are keywords.
std::vector<Span> casable_spans(std::string_view text, TokenKind kind, WordTest is_keyword) {
  std::vector<Span> spans;
  // A comment's text starts with its apostrophe, which is skipped; a REM's text has none.
  std::size_t p = kind == TokenKind::comment ? 1 : 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  if (p + 1 >= text.size() || text[p] != '$' || !ascii::is_letter(text[p + 1])) return spans;
  std::size_t end = p + 1;
  while (end < text.size() && is_name_byte(text[end])) ++end;
  if (!is_keyword(text.substr(p, end - p))) return spans;
  spans.push_back({p, end});
  // The second word counts only directly after a keyword metacommand and its colon. "'$FORMAT:OFF"
  // gives 1 to 8 and 9 to 12 where both are keywords; in "'$include: 'x.bi'" a quote follows the
  // colon, so only the first span is kept.
  if (end == text.size() || text[end] != ':') return spans;
  std::size_t word = end + 1;
  while (word < text.size() && (text[word] == ' ' || text[word] == '\t')) ++word;
  std::size_t word_end = word;
  while (word_end < text.size() && is_name_byte(text[word_end])) ++word_end;
  if (word_end > word && ascii::is_letter(text[word]) &&
      is_keyword(text.substr(word, word_end - word))) {
    spans.push_back({word, word_end});
  }
  return spans;
}

bool same_apart_from_keyword_case(TokenKind kind, std::string_view before, std::string_view after,
                                  WordTest is_keyword) {
  if (before == after) return true;
  // Past this point both texts have the same length, so one index serves both below.
  if (!ascii::equal_ignoring_case(before, after)) return false;
  // Names that are not keywords must keep their case, and so must every kind not listed here or
  // below, such as strings.
  if (kind == TokenKind::word || kind == TokenKind::metacommand) return is_keyword(before);
  if (kind != TokenKind::comment && kind != TokenKind::rem_text) return false;
  const std::vector<Span> spans = casable_spans(before, kind, is_keyword);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    const bool casable = std::any_of(spans.begin(), spans.end(), [i](const Span& span) {
      return i >= span.begin && i < span.end;
    });
    if (!casable) return false;
  }
  return true;
}

// Line ends are spelled out so that the message stays on one line.
std::string shown(std::string_view code, const Token& token) {
  std::string text = "\"";
  for (const char byte : token.text_in(code)) {
    if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\r') {
      text += "\\r";
    } else {
      text += byte;
    }
  }
  return text + "\" (" + std::string(kind_name(token.kind)) + ")";
}

}  // namespace

std::string token_change(std::string_view input, std::string_view output, WordTest is_keyword) {
  // The byte order marks at the start belong to no line, and no token.
  input.remove_prefix(marks_at_start(input).size());
  output.remove_prefix(marks_at_start(output).size());
  std::vector<Token> before;
  std::vector<Token> after;
  read_tokens(input, before, is_keyword);
  read_tokens(output, after, is_keyword);
  // Counts the line ends of the input, so a message names the line there; a changed line end is
  // reported for the line it closes.
  std::size_t line = 1;
  const std::size_t common = std::min(before.size(), after.size());
  for (std::size_t i = 0; i < common; ++i) {
    const Token& was = before[i];
    const Token& is = after[i];
    if (was.kind != is.kind || !same_apart_from_keyword_case(was.kind, was.text_in(input),
                                                             is.text_in(output), is_keyword)) {
      return "line " + std::to_string(line) + ": " + shown(input, was) + " became " +
             shown(output, is);
    }
    if (was.kind == TokenKind::line_end) ++line;
  }
  // All common tokens matched, so one list is the start of the other, and its first extra token is
  // the difference.
  if (before.size() > common) {
    return "line " + std::to_string(line) + ": " + shown(input, before[common]) + " is missing";
  }
  if (after.size() > common) {
    return "line " + std::to_string(line) + ": " + shown(output, after[common]) + " was added";
  }
  return {};
}

}  // namespace velt
