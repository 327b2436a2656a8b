#include "format/line_layout.h"

#include <algorithm>

namespace velt {
namespace {

/// The most comment and blank lines, and bytes of them, held for the code line after them:
/// past these they are written at the level of their body.
constexpr std::size_t most_held_lines = 4096;
constexpr std::size_t most_held_bytes = std::size_t{1} << 20;

/// An apostrophe and one or more dashes, nothing else.
bool is_separator_text(std::string_view text) {
  return text.size() >= 2 && text.front() == '\'' &&
         text.find_first_not_of('-', 1) == std::string_view::npos;
}

}  // namespace

LineLayout::LineLayout(const FormatOptions& options, bool keep_origin, bool keep_edits)
    : writer_(static_cast<std::size_t>(std::clamp(options.indent, 0, largest_indent)), options.tabs,
              keep_origin, keep_edits),
      separators_(options.separators),
      labels_(options.labels),
      continuation_(options.continuation),
      inside_(options),
      blocks_(options.flat_procedures, warnings_) {}

VELT_INLINE void LineLayout::take(LogicalLine& line) {
  const bool format_off_at_start = format_off_;
  mark_raw_lines(line);
  if (line.resumed) {
    take_rest_of_cut_statement(line);
    return;
  }
  if (line.comment_or_blank()) {
    take_comment_or_blank(line.first());
    return;
  }
  rewrite_inside(line);
  lay_out_statement(line, place(line), format_off_at_start);
  if (line.cut) {
    notes_.push_back(FormatNote{
        line.last().number, "this statement goes on for more than " +
                                std::to_string(StatementBound::most_lines) + " lines or " +
                                std::to_string(StatementBound::most_bytes / 1024) +
                                " KB: the lines after this one keep their indentation as written"});
  }
}

void LineLayout::take_all(LogicalLines& lines) {
  LogicalLine line;
  while (lines.next(line)) take(line);
}

void LineLayout::take_rest_of_cut_statement(const LogicalLine& line) {
  place(line);
  for (std::size_t i = 0; i < line.count; ++i) {
    const SourceLine& rest = line.lines[i];
    if (rest.raw || rest.empty()) {
      writer_.write_line(rest, 0);
    } else {
      const Indentation as_written{rest.begin,
                                   static_cast<std::size_t>(rest.core_begin - rest.begin), 0};
      writer_.write_shifted_line(rest, as_written, 0);
    }
  }
  previous_line_end_size_ = line.last().line_end_size();
}

void LineLayout::finish() {
  write_held({});
  if (header_above_.present) write_separator_below_header(nullptr, 0);
  blocks_.report_unclosed();
  std::stable_sort(warnings_.begin(), warnings_.end(),
                   [](const FormatWarning& a, const FormatWarning& b) { return a.line < b.line; });
}

VELT_INLINE void LineLayout::mark_raw_lines(LogicalLine& line) {
  for (std::size_t i = 0; i < line.count; ++i) {
    SourceLine& source = line.lines[i];
    source.raw = format_off_ && source.format_switch != FormatSwitch::on;
    if (source.format_switch != FormatSwitch::none) {
      format_off_ = source.format_switch == FormatSwitch::off;
    }
  }
}

VELT_INLINE LineLayout::Placement LineLayout::place(const LogicalLine& line) {
  Placement placement{blocks_.level(), false, false};
  for (const BlockEvent* event = line.events; event < line.events_end; ++event) {
    std::size_t level = 0;
    if (!apply_event(blocks_, *event, line.line_base, level) || event->statement != 1) continue;
    placement.level = level;
    if (event->op == BlockEvent::Op::procedure_header) placement.header = true;
    if (is_middle_or_end(event->op)) placement.closes = true;
  }
  return placement;
}

VELT_INLINE void LineLayout::lay_out_statement(const LogicalLine& line, const Placement& placement,
                                               bool format_off_at_start) {
  const SourceLine& first = line.first();
  const SourceLine& last = line.last();
  const bool labelled = line.labelled();
  if (header_above_.present) write_separator_below_header(&first, line.count);
  const std::size_t first_level = first_line_level(first, placement.level, labelled);
  // Separators stand only where formatting is on at both sides of them: a second run must
  // see them where this one put them.
  const bool framed = separators_ && placement.header && !first.raw;
  if (framed && !format_off_at_start) {
    write_separator_above_header(writer_.indent_width(first_level) + code_size(line, 0), first);
  } else if (!held_.empty()) {
    write_held(lead_into(placement, first, labelled));
  }
  held_overflow_ = false;
  // Over a base level, a label in the first column is apart from the levels: it stays there.
  const bool margin = writer_.has_base() && !first.raw && at_margin(first, labelled);
  if (margin) {
    write_shifted_code_line(line, 0, Indentation{}, 0);
  } else {
    write_code_line(line, 0, first_level);
  }
  if (line.count > 1) write_continued_lines(line, placement.level, first_level, margin);
  const std::size_t last_line_end_size = last.line_end_size();
  // A header on the text's last line, without a line end, gets no separator under it: the file
  // would need a line end it does not have. Nor does one whose last line still continues when
  // the text ends: a second run would read the separator as part of it.
  if (framed && !format_off_ && last_line_end_size != 0 && !last.continues) {
    header_above_ = HeaderAbove{true, writer_.indent_width(first_level) + code_size(line, 0),
                                last_line_end_size};
  }
  previous_line_end_size_ = last_line_end_size;
}

std::size_t LineLayout::first_line_level(const SourceLine& first, std::size_t level,
                                         bool labelled) const {
  return at_margin(first, labelled) ? 0 : level;
}

bool LineLayout::at_margin(const SourceLine& first, bool labelled) const {
  if (!labelled) return false;
  switch (labels_) {
    case LabelPlacement::as_written: return first.core_begin == first.begin;
    case LabelPlacement::left: return true;
    case LabelPlacement::block: return false;
  }
  return false;
}

void LineLayout::write_continued_lines(const LogicalLine& line, std::size_t level,
                                       std::size_t first_level, bool margin) {
  if (continuation_ == ContinuationPlacement::indent) {
    for (std::size_t i = 1; i < line.count; ++i) write_code_line(line, i, level + 1);
    return;
  }
  // Each line moves as far as the first did, after the first's new indentation where it can.
  const SourceLine& first = line.first();
  Indentation lead = margin ? Indentation{} : writer_.indentation(first_level);
  if (first.raw) {
    lead = Indentation{first.begin, static_cast<std::size_t>(first.core_begin - first.begin),
                       first.column()};
  }
  const auto shift =
      static_cast<std::ptrdiff_t>(lead.column) - static_cast<std::ptrdiff_t>(first.column());
  for (std::size_t i = 1; i < line.count; ++i) {
    const SourceLine& next = line.lines[i];
    if (next.raw || next.empty()) {
      writer_.write_line(next, 0);
      continue;
    }
    const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(next.column()) + shift;
    const std::size_t column = moved < 0 ? 0 : static_cast<std::size_t>(moved);
    if (column >= lead.column) {
      write_shifted_code_line(line, i, lead, column - lead.column);
    } else {
      write_shifted_code_line(line, i, Indentation{}, column);
    }
  }
}

void LineLayout::rewrite_inside(const LogicalLine& line) {
  rewritten_ = false;
  if (!inside_.active()) return;
  for (std::size_t i = 0; i < line.count; ++i) {
    if (line.lines[i].raw) return;
  }
  rewritten_ = inside_.rewrite(line, blocks_.in_type());
}

std::size_t LineLayout::code_size(const LogicalLine& line, std::size_t index) const {
  return rewritten_ ? inside_.code(index).size() : line.lines[index].written().size();
}

void LineLayout::write_code_line(const LogicalLine& line, std::size_t index, std::size_t level) {
  if (rewritten_) {
    writer_.write_line_as(line.lines[index], level, inside_.code(index), inside_.readable_end());
  } else {
    writer_.write_line(line.lines[index], level);
  }
}

void LineLayout::write_shifted_code_line(const LogicalLine& line, std::size_t index,
                                         const Indentation& lead, std::size_t blanks) {
  if (rewritten_) {
    writer_.write_shifted_line_as(line.lines[index], lead, blanks, inside_.code(index),
                                  inside_.readable_end());
  } else {
    writer_.write_shifted_line(line.lines[index], lead, blanks);
  }
}

void LineLayout::take_comment_or_blank(const SourceLine& line) {
  if (header_above_.present && write_separator_below_header(&line, 1)) {
    previous_line_end_size_ = line.line_end_size();
    return;
  }
  previous_line_end_size_ = line.line_end_size();
  // A blank line with nothing held before it has nothing to wait for.
  if (held_.empty() && line.empty()) {
    writer_.write_line(line, 0);
    return;
  }
  hold(line, inside_.active() && !line.raw && !line.empty() && inside_.rewrite_comment(line));
}

void LineLayout::hold(const SourceLine& line, bool rewritten) {
  if (held_.size() >= most_held_lines || held_size_ >= most_held_bytes) {
    write_held({});
    held_overflow_ = true;
  }
  held_level_ = blocks_.level();
  // The whole line is kept, as the edits compare it with its layout; the bound counts what is
  // written of it.
  HeldLine held{};
  held.begin = held_bytes_.size();
  held.number = line.number;
  held.raw = line.raw;
  held.separator = is_separator(line, 1);
  held_bytes_.append(line.begin, line.end);
  held.core = static_cast<std::size_t>(line.core_begin - line.begin);
  held.kept = static_cast<std::size_t>(line.kept_end - line.core_begin);
  held.content = static_cast<std::size_t>(line.content_end - line.begin);
  held.end = static_cast<std::size_t>(line.end - line.begin);
  held.code = std::string::npos;
  if (rewritten) {
    held.code = held_bytes_.size();
    held_bytes_.append(inside_.code(0));
  }
  if (line.raw) {
    held_size_ += held.end;
  } else {
    held_size_ += held.kept + line.line_end_size();
    held.column = line.column();
  }
  held_.push_back(held);
}

SourceLine LineLayout::held_line(const HeldLine& held) const {
  const char* const begin = held_bytes_.data() + held.begin;
  SourceLine line{};
  line.begin = begin;
  line.core_begin = begin + held.core;
  line.kept_end = line.core_begin + held.kept;
  line.content_end = begin + held.content;
  line.end = begin + held.end;
  line.number = held.number;
  line.raw = held.raw;
  return line;
}

void LineLayout::write_held(const Lead& lead) {
  for (const HeldLine& held : held_) {
    const bool leads = lead.applies && held.column <= lead.column;
    const std::size_t level = leads ? lead.level : held_level_;
    if (held.code == std::string::npos) {
      writer_.write_copied_line(held_line(held), level);
    } else {
      const std::string_view code(held_bytes_.data() + held.code, held.kept);
      writer_.write_line_as(held_line(held), level, code, code.data() + code.size());
    }
  }
  held_.clear();
  held_bytes_.clear();
  held_size_ = 0;
}

LineLayout::Lead LineLayout::lead_into(const Placement& placement, const SourceLine& first,
                                       bool labelled) const {
  // Only towards a level left of the body's: a comment left at the body's level must not be
  // taken for one at the keyword's by a second run.
  Lead lead;
  lead.applies = placement.closes && !labelled && !first.raw && !held_overflow_ &&
                 placement.level < held_level_;
  if (lead.applies) {
    lead.column = first.column();
    lead.level = placement.level;
  }
  return lead;
}

bool LineLayout::write_separator_below_header(const SourceLine* next, std::size_t count) {
  header_above_.present = false;
  if (next != nullptr && is_separator(*next, count)) {
    // Re-drawn, or kept where it is longer, and not taken again as the separator above a
    // header that follows.
    writer_.write_separator(std::max(header_above_.width, next->written().size()),
                            line_end_of_size(next->line_end_size()), next->number,
                            {next->begin, static_cast<std::size_t>(next->end - next->begin)});
    return true;
  }
  writer_.write_separator(header_above_.width, line_end_of_size(header_above_.line_end_size), 0,
                          {});
  return false;
}

void LineLayout::write_separator_above_header(std::size_t width, const SourceLine& header) {
  if (!held_.empty() && held_.back().separator) {
    const HeldLine above = held_.back();
    const std::string above_bytes = held_bytes_.substr(above.begin, above.end);
    held_.pop_back();
    write_held({});
    // An author's longer separator is kept.
    writer_.write_separator(std::max(width, above.kept),
                            line_end_of_size(above.end - above.content), above.number, above_bytes);
    return;
  }
  write_held({});
  // The separator takes the header's line end; a header at the end of the text has none, and
  // then the line before it gives one (LF when there is no line before it either).
  std::size_t line_end_size = header.line_end_size();
  if (line_end_size == 0)
    line_end_size = previous_line_end_size_ == 0 ? 1 : previous_line_end_size_;
  writer_.write_separator(width, line_end_of_size(line_end_size), 0, {});
}

bool LineLayout::is_separator(const SourceLine& line, std::size_t count) const {
  return separators_ && count == 1 && !line.raw && is_separator_text(line.written());
}

}  // namespace velt
