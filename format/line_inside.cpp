#include "format/line_inside.h"

#include <algorithm>
#include <limits>

#include "ascii/ascii.h"

#include "format/names.h"
#include "format/token_spacing.h"

namespace velt {
namespace {

/// Whether two events do the same to the blocks. Where their keyword stands does not count, nor
/// its line's number, which the reader counts from a base of its own: spacing moves no token to
/// another line.
bool same_event(const BlockEvent& a, const BlockEvent& b) {
  return a.op == b.op && a.kind == b.kind && a.statement == b.statement && a.count == b.count &&
         ascii::equal_ignoring_case(a.keyword, b.keyword) &&
         ascii::equal_ignoring_case(a.name, b.name);
}

/// The end of the name that begins at `from` in [from, size).
std::size_t name_end(const char* text, std::size_t from, std::size_t size) {
  while (from < size && is_name_byte(text[from])) ++from;
  return from;
}

/// Spells `size` bytes at `text` in `letter_case` where they are a keyword.
bool spell_if_keyword(char* text, std::size_t size, KeywordCase letter_case, NoPrefix no_prefix) {
  const std::string_view word(text, size);
  const std::optional<Keyword> keyword = find_keyword(word, no_prefix);
  if (!keyword || is_def_fn_name(word)) return false;
  spell_keyword(word, *keyword, letter_case, text);
  return true;
}

/// Whether the word token at `index` names a TYPE's field: it begins a statement and AS follows.
bool names_field(std::string_view code, const std::vector<Token>& tokens, std::size_t index) {
  if ((tokens[index].flags & begins_statement) == 0 || index + 1 == tokens.size()) return false;
  const Token& next = tokens[index + 1];
  return next.kind == TokenKind::word && ascii::equal_ignoring_case(next.text_in(code), "AS");
}

/// Spells `text`, the text of a comment after its "'" or of REM after the keyword, in
/// `letter_case` where it is a metacommand ("$include: 'x.bi'", "$FORMAT:OFF"): "$" and a listed
/// metacommand after blanks, and the word right after its ":" when it is a keyword; nothing
/// where that word is none ("$FORMAT:OFFICE"). In place, keeping the length.
void spell_metacommand_comment(char* text, std::size_t size, KeywordCase letter_case,
                               NoPrefix no_prefix) {
  std::size_t begin = 0;
  while (begin < size && is_blank(text[begin])) ++begin;
  if (begin == size || text[begin] != '$') return;
  const std::size_t word_end = name_end(text, begin + 1, size);
  const std::string_view word(text + begin, word_end - begin);
  const std::optional<Keyword> keyword = find_keyword(word, no_prefix);
  if (!keyword || !keyword->is_metacommand()) return;
  if (word_end < size && text[word_end] == ':') {
    const std::size_t after_end = name_end(text, word_end + 1, size);
    const std::size_t after_size = after_end - word_end - 1;
    if (after_size != 0 &&
        !spell_if_keyword(text + word_end + 1, after_size, letter_case, no_prefix)) {
      return;
    }
  }
  spell_keyword(word, *keyword, letter_case, text + begin);
}

/// Spells the keywords of `code`, read as `tokens`, in place, as spell_keywords does; sets
/// `names_a_field` where a statement "NAME AS" is met, whose NAME the code inside a TYPE would
/// keep as written. Where `keywords` is given, it gets for each word the keyword it is as
/// looked up from the state at the start, where it was looked up so.
bool spell_tokens(std::string_view code, const std::vector<Token>& tokens, KeywordCase letter_case,
                  NoPrefix& no_prefix, bool in_type, bool& names_a_field,
                  std::vector<KnownKeyword>* keywords) {
  names_a_field = false;
  for (const Token& token : tokens) {
    if (token.kind == TokenKind::unknown) return false;
  }
  const NoPrefix prefix_at_start = no_prefix;
  if (keywords != nullptr) keywords->assign(tokens.size(), KnownKeyword{});
  char* const text = const_cast<char*>(code.data());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    switch (token.kind) {
      case TokenKind::word: {
        if (names_field(code, tokens, i)) {
          names_a_field = true;
          if (in_type) break;
        }
        const std::string_view word = token.text_in(code);
        const std::optional<Keyword> keyword = find_keyword(word, no_prefix);
        const bool is_keyword = keyword && !is_def_fn_name(word);
        if (is_keyword) spell_keyword(word, *keyword, letter_case, text + token.begin);
        if (keywords != nullptr && no_prefix == prefix_at_start) {
          (*keywords)[i] = KnownKeyword{true, is_keyword ? keyword->camel : std::string_view{}};
        }
        break;
      }
      case TokenKind::metacommand:
        spell_if_keyword(text + token.begin, token.size, letter_case, no_prefix);
        if (ascii::equal_ignoring_case(token.text_in(code), "$NOPREFIX")) {
          no_prefix = NoPrefix::on;
        }
        break;
      case TokenKind::comment:
        spell_metacommand_comment(text + token.begin + 1, token.size - 1, letter_case, no_prefix);
        break;
      case TokenKind::rem_text:
        spell_metacommand_comment(text + token.begin, token.size, letter_case, no_prefix);
        break;
      default: break;
    }
  }
  return true;
}

void read_code_tokens(std::string_view code, std::vector<Token>& tokens, NoPrefix no_prefix) {
  const auto is_keyword = [no_prefix](std::string_view word) {
    return find_keyword(word, no_prefix).has_value();
  };
  read_tokens(code, tokens, WordTest(is_keyword));
}

}  // namespace

bool spell_keywords(std::string& code, std::vector<Token>& tokens, KeywordCase letter_case,
                    NoPrefix& no_prefix, bool in_type) {
  read_code_tokens(code, tokens, no_prefix);
  bool names_a_field = false;
  return spell_tokens(code, tokens, letter_case, no_prefix, in_type, names_a_field, nullptr);
}

bool LineInside::rewrite(const LogicalLine& line, bool in_type) {
  drafted_end_ = nullptr;
  bool taken = false;
  const bool rewritten = take_draft(line, in_type, taken);
  if (taken) return rewritten;
  // A line the steps leave as it was is written as read, the quicker way.
  return rewrite_here(line, in_type) && !same_as_written(line.lines, line.count);
}

bool LineInside::same_as_written(const SourceLine* lines, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i) {
    if (lines_[i] != lines[i].written()) return false;
  }
  return true;
}

bool LineInside::take_draft(const LogicalLine& line, bool in_type, bool& taken) {
  if (draft_ == nullptr) return false;
  const InsideDraft::Entry* const entry = draft_->entry(line.lines);
  if (entry == nullptr || entry->state == InsideDraft::State::none ||
      entry->no_prefix_before != no_prefix_ || (in_type && entry->names_a_field)) {
    return false;
  }
  taken = true;
  no_prefix_ = entry->no_prefix_after;
  if (entry->state == InsideDraft::State::kept) return false;
  const auto index = static_cast<std::uint32_t>(entry - draft_->entries_.data());
  const auto code = std::lower_bound(
      draft_->codes_.begin(), draft_->codes_.end(), index,
      [](const InsideDraft::Code& code, std::uint32_t line) { return code.line < line; });
  lines_.clear();
  const char* const text = draft_->text_.data();
  for (std::size_t i = 0; i < line.count; ++i) {
    lines_.emplace_back(text + code[static_cast<std::ptrdiff_t>(i)].begin,
                        code[static_cast<std::ptrdiff_t>(i)].size);
  }
  drafted_end_ = text + draft_->text_.size();
  return true;
}

bool LineInside::rewrite_here(const LogicalLine& line, bool in_type) {
  names_a_field_ = false;
  const SourceLine& first = line.first();
  for (std::size_t i = 1; i < line.count; ++i) {
    if (line.lines[i].begin != line.lines[i - 1].end) return false;
  }
  const SourceLine& last = line.last();
  text_.assign(first.begin, last.end);
  // Only the code is read, once, for both steps: the blanks and line end around it hold no
  // token that either changes.
  const std::string_view code(text_.data() + (first.core_begin - first.begin),
                              static_cast<std::size_t>(last.kept_end - first.core_begin));
  const NoPrefix prefix_at_start = no_prefix_;
  read_code_tokens(code, tokens_, prefix_at_start);
  if (!spell_tokens(code, tokens_, letter_case_, no_prefix_, in_type, names_a_field_,
                    spacing_ == Spacing::keep ? nullptr : &keywords_)) {
    return false;
  }
  if (spacing_ == Spacing::keep || line.resumed || line.cut ||
      !space_lines(line, code, prefix_at_start)) {
    same_extents(line.lines, line.count);
  }
  return true;
}

bool LineInside::rewrite_comment(const SourceLine& line) {
  drafted_end_ = nullptr;
  // Most comment lines hold no metacommand: they are told without reading them as tokens.
  const std::string_view written = line.written();
  if (written.front() == '\'') {
    const std::size_t text = written.find_first_not_of(" \t", 1);
    if (text == std::string_view::npos || written[text] != '$') return false;
  }
  text_.assign(line.begin, line.end);
  if (!spell_keywords(text_, tokens_, letter_case_, no_prefix_, false)) return false;
  same_extents(&line, 1);
  return !same_as_written(&line, 1);
}

void LineInside::same_extents(const SourceLine* lines, std::size_t count) {
  const char* const base = lines[0].begin;
  spaced_in_use_ = false;
  lines_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const SourceLine& line = lines[i];
    lines_.emplace_back(text_.data() + (line.core_begin - base), line.written().size());
  }
}

bool LineInside::space_lines(const LogicalLine& line, std::string_view code, NoPrefix no_prefix) {
  const SourceLine* const lines = line.lines;
  const std::size_t count = line.count;
  spaced_.clear();
  append_spaced_line(spaced_, code, tokens_, no_prefix, keywords_);
  if (spaced_ == code) return false;
  spaced_in_use_ = true;
  lines_.clear();
  // Line ends, the bytes after a continuation and the blanks before a continued line's code
  // stay as written, so each line is found again by its line end.
  std::size_t line_begin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const SourceLine& source = lines[i];
    const std::size_t code_begin =
        i == 0 ? 0 : line_begin + static_cast<std::size_t>(source.core_begin - source.begin);
    std::size_t code_end = spaced_.size();
    if (i + 1 < count) {
      const std::size_t line_end = spaced_.find('\n', code_begin) + 1;
      code_end = line_end - source.line_end_size() -
                 static_cast<std::size_t>(source.content_end - source.kept_end);
      line_begin = line_end;
    }
    lines_.emplace_back(spaced_.data() + code_begin, code_end - code_begin);
  }
  if (reads_as_written(line)) return true;
  spaced_in_use_ = false;
  return false;
}

bool LineInside::reads_as_written(const LogicalLine& line) {
  check_events_.clear();
  StatementScanner checker(check_events_);
  checker.begin_logical_line();
  for (std::size_t i = 0; i < line.count; ++i) {
    const SourceLine& source = line.lines[i];
    std::string_view core = lines_[i];
    while (!core.empty() && (core.back() == ' ' || core.back() == '\t')) core.remove_suffix(1);
    // The events count their lines from the part the line was read in, as these do.
    const LineScan& scan =
        checker.scan_line(core, source.number - line.line_base, core.data(), readable_end());
    if (scan.continues != source.continues || scan.comment_only != source.comment ||
        scan.format_switch != source.format_switch) {
      checker.end_logical_line();
      return false;
    }
  }
  checker.end_logical_line();
  if (checker.labelled() != line.labelled()) return false;
  const std::size_t events = static_cast<std::size_t>(line.events_end - line.events);
  if (check_events_.size() != events) return false;
  for (std::size_t i = 0; i < events; ++i) {
    if (!same_event(check_events_[i], line.events[i])) return false;
  }
  return true;
}

void InsideDraft::draft(std::vector<SourceLine>& lines, const std::vector<BlockEvent>& events,
                        bool resumes_statement, NoPrefix no_prefix) {
  lines_ = lines.data();
  // Lines are numbered in 32 bits: more are left to the layout.
  count_ = lines.size() < std::numeric_limits<std::uint32_t>::max() ? lines.size() : 0;
  entries_.assign(count_, Entry{});
  codes_.clear();
  text_.clear();
  inside_.no_prefix_ = no_prefix;
  turns_no_prefix_on_ = false;
  std::size_t at = 0;
  std::uint32_t events_begin = 0;
  while (at < count_) {
    std::size_t last = at;
    while (!lines[last].last) ++last;
    const std::uint32_t events_end = lines[last].events_end;
    const LogicalLine line{lines.data() + at,
                           last - at + 1,
                           events.data() + events_begin,
                           events.data() + events_end,
                           0,
                           resumes_statement && at == 0,
                           lines[last].cut};
    events_begin = events_end;
    at = last + 1;
    // Comment lines are rewritten by the layout, and a resumed statement not at all; lines too
    // long for a draft's offsets are left to the layout.
    if (line.resumed || line.comment_or_blank() ||
        text_.size() + static_cast<std::size_t>(line.last().end - line.first().begin) * 2 >=
            std::numeric_limits<std::uint32_t>::max()) {
      continue;
    }
    const std::size_t index = static_cast<std::size_t>(line.lines - lines_);
    Entry& first = entries_[index];
    first.no_prefix_before = inside_.no_prefix_;
    const bool rewritten =
        inside_.rewrite_here(line, false) && !inside_.same_as_written(line.lines, line.count);
    first.no_prefix_after = inside_.no_prefix_;
    first.names_a_field = inside_.names_a_field_;
    first.state = rewritten ? State::rewritten : State::kept;
    if (!rewritten) continue;
    for (std::size_t i = 0; i < line.count; ++i) {
      const std::string_view code = inside_.code(i);
      codes_.push_back(Code{static_cast<std::uint32_t>(index + i),
                            static_cast<std::uint32_t>(text_.size()),
                            static_cast<std::uint32_t>(code.size())});
      text_ += code;
    }
  }
  turns_no_prefix_on_ = no_prefix == NoPrefix::off && inside_.no_prefix_ == NoPrefix::on;
}

}  // namespace velt
