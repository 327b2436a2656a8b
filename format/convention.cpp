#include "format/convention.h"

#include <array>
#include <vector>

#include "format/format_source.h"
#include "format/source_lines.h"

namespace velt {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

/// `text` from its first line on, past the byte order marks it begins with and the blanks
/// before them: the layout writes the marks first and line 1 at no level after them.
std::string_view after_byte_order_marks(std::string_view text) {
  std::string_view rest = text;
  for (;;) {
    const std::size_t mark = rest.find_first_not_of(" \t");
    if (mark == std::string_view::npos || rest.substr(mark, 3) != byte_order_mark) return rest;
    rest.remove_prefix(mark + byte_order_mark.size());
  }
}

/// The lines of `text` that end within its first `bytes`.
std::string_view first_lines(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  const std::size_t last_line_feed = text.rfind('\n', bytes - 1);
  return last_line_feed == std::string_view::npos ? std::string_view{}
                                                  : text.substr(0, last_line_feed + 1);
}

std::string_view indentation_of(const SourceLine& line) {
  return {line.begin, static_cast<std::size_t>(line.core_begin - line.begin)};
}

/// What body opens after a line.
enum class Body : unsigned char { none, block, procedure };

/// What body an event opens, if it is a line's last and leaves a level more than the line's.
Body body_opened(const BlockEvent& event) {
  switch (event.op) {
    case BlockEvent::Op::procedure_header: return Body::procedure;
    case BlockEvent::Op::open:
      if (event.kind == BlockKind::def_fn) return Body::procedure;
      return event.kind == BlockKind::select_block ? Body::none : Body::block;
    case BlockEvent::Op::middle_of_if:
    case BlockEvent::Op::case_clause: return Body::block;
    default: return Body::none;
  }
}

/// Each step seen, and how often: place 0 for a tab, 1 to largest_indent for as many blanks.
class StepTally {
 public:
  void count(std::string_view opener, std::string_view body) {
    ++total_;
    const bool blanks_only =
        opener.find('\t') == std::string_view::npos && body.find('\t') == std::string_view::npos;
    if (body.size() == opener.size() + 1 && body.starts_with(opener) && body.back() == '\t') {
      ++counts_[0];
    } else if (blanks_only && body.size() > opener.size() &&
               body.size() - opener.size() <= static_cast<std::size_t>(largest_indent)) {
      ++counts_[body.size() - opener.size()];
    }
  }

  std::optional<IndentStep> agreed() const {
    std::size_t best = 0;
    for (std::size_t at = 1; at < counts_.size(); ++at) {
      if (counts_[at] > counts_[best]) best = at;
    }
    if (total_ < least_blocks || counts_[best] * 100 < total_ * agreeing_percent) return {};
    return best == 0 ? IndentStep{true, 0} : IndentStep{false, static_cast<int>(best)};
  }

 private:
  std::array<std::size_t, largest_indent + 1> counts_{};
  std::size_t total_ = 0;
};

/// How many procedure bodies stand at their header's column, and how many right of it.
class ProcedureTally {
 public:
  void count(std::string_view header, std::string_view body) {
    ++total_;
    const std::size_t header_column = column_after(header.data(), header.data() + header.size());
    const std::size_t body_column = column_after(body.data(), body.data() + body.size());
    if (body_column == header_column) ++flat_;
    if (body_column > header_column) ++indented_;
  }

  std::optional<bool> agreed() const {
    if (total_ < least_procedures) return {};
    if (flat_ * 100 >= total_ * agreeing_percent) return true;
    if (indented_ * 100 >= total_ * agreeing_percent) return false;
    return {};
  }

 private:
  std::size_t total_ = 0;
  std::size_t flat_ = 0;
  std::size_t indented_ = 0;
};

/// Follows the blocks over the logical lines, and tallies each body's first line against the
/// line that opened it.
class ConventionReading {
 public:
  ConventionReading() : blocks_(false, warnings_) {}

  bool full() const { return openers_ >= convention_openers; }

  void take(LogicalLine& line) {
    const bool raw = marks_raw(line);
    if (line.comment_or_blank() || full()) return;
    const Effect effect = apply_events(line);
    const bool readable = !raw && !line.labelled() && !line.resumed;
    const std::string_view indentation = indentation_of(line.first());
    if (readable && !effect.closes && effect.level == body_level_) tally(indentation);
    pending_ = Body::none;
    if (!readable || effect.body == Body::none || blocks_.level() != effect.level + 1 || line.cut) {
      return;
    }
    pending_ = effect.body;
    opener_ = indentation;
    body_level_ = blocks_.level();
    ++openers_;
  }

  FileConvention convention() const { return {steps_.agreed(), procedures_.agreed()}; }

 private:
  /// What a line does: the level it is written at, what body it opens, and whether it begins
  /// with a middle or closing keyword (and so is no body line).
  struct Effect {
    std::size_t level;
    Body body = Body::none;
    bool closes = false;
  };

  Effect apply_events(const LogicalLine& line) {
    Effect effect{blocks_.level()};
    for (const BlockEvent* event = line.events; event < line.events_end; ++event) {
      std::size_t left = 0;
      if (!apply_event(blocks_, *event, line.line_base, left)) continue;
      if (event->statement == 1) {
        effect.level = left;
        effect.closes = effect.closes || is_middle_or_end(event->op);
      }
      effect.body = body_opened(*event);
    }
    warnings_.clear();  // the layout tells them; a MB of them need not be held here
    return effect;
  }

  /// Tallies the first line of the body the line before opened, indented by `indentation`.
  void tally(std::string_view indentation) {
    if (pending_ == Body::block) steps_.count(opener_, indentation);
    if (pending_ == Body::procedure) procedures_.count(opener_, indentation);
  }

  /// Whether a line of `line` lies between $FORMAT:OFF and $FORMAT:ON, as the layout finds it.
  bool marks_raw(const LogicalLine& line) {
    bool raw = false;
    for (std::size_t i = 0; i < line.count; ++i) {
      const SourceLine& source = line.lines[i];
      raw = raw || (format_off_ && source.format_switch != FormatSwitch::on);
      if (source.format_switch != FormatSwitch::none) {
        format_off_ = source.format_switch == FormatSwitch::off;
      }
    }
    return raw;
  }

  std::vector<FormatWarning> warnings_;
  BlockStack blocks_;
  StepTally steps_;
  ProcedureTally procedures_;
  Body pending_ = Body::none;  ///< what the last code line opened
  std::string_view opener_;    ///< its indentation
  std::size_t body_level_ = 0;
  std::size_t openers_ = 0;
  bool format_off_ = false;
};

}  // namespace

FileConvention read_convention(std::string_view text) {
  text = after_byte_order_marks(first_lines(text, convention_bytes));
  if (text.find('\0') != std::string_view::npos) return {};
  ConventionReading reading;
  LineReader reader;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  std::size_t line_count = 0;
  for (const char* p = begin; p < end && !reading.full();) {
    const char* part_end = end - p <= static_cast<std::ptrdiff_t>(2 * part_size)
                               ? end
                               : statement_boundary_after(begin, p + part_size, end);
    reader.read(p, part_end, begin, end, part_end == end);
    do {
      LogicalLines lines(reader, line_count);
      LogicalLine line;
      while (!reading.full() && lines.next(line)) reading.take(line);
      line_count += reader.lines().size();
    } while (!reading.full() && reader.read_on());
    p = part_end;
  }
  return reading.convention();
}

}  // namespace velt
