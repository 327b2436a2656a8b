/*
 * Runs the lines of a program through a scanner and a block stack, and keeps the least indentation
 * among the lines that may give the base. take_line opens a candidate where a logical line starts,
 * applies the block events as they settle, and weighs the candidate once the logical line ends or
 * is cut. finish must follow the last line, since a logical line still continued then is ended and
 * weighed there.
 */
#include "format/base_level.h"

namespace velt {

BaseLevelReader::BaseLevelReader(bool flat_procedures)
    : scanner_(events_), blocks_(flat_procedures, warnings_) {}

void BaseLevelReader::take_line(const char* begin, const char* end) {
  const bool line_feed = end > begin && end[-1] == '\n';
  const bool cr_lf = line_feed && end - begin >= 2 && end[-2] == '\r';
  const char* const content_end = end - (line_feed ? 1 : 0) - (cr_lf ? 1 : 0);
  const char* core_begin = begin;
  while (core_begin < content_end && is_blank(*core_begin)) ++core_begin;
  const char* core_end = content_end;
  while (core_end > core_begin && is_blank(core_end[-1])) --core_end;
  const std::string_view core(core_begin, static_cast<std::size_t>(core_end - core_begin));
  const bool first = !inside_;
  if (first) {
    scanner_.begin_logical_line();
    bound_.reset();
    lines_ = 0;
    inside_ = true;
    // Stands unless an event of the first statement gives another level.
    level_ = blocks_.level();
  }
  ++lines_;
  const LineScan& scan = scanner_.scan_line(core, lines_, begin, core_end);
  scanner_.keep_words();
  // As the layout marks its lines raw: the switch lines themselves are not.
  const bool raw = format_off_ && scan.format_switch != FormatSwitch::on;
  if (scan.format_switch != FormatSwitch::none) {
    format_off_ = scan.format_switch == FormatSwitch::off;
  }
  // The candidate must be set before any event is applied, since apply_events records a level only
  // while one is present.
  if (first) begin_logical_line(begin, core_begin, core.empty(), scan.comment_only, raw);
  if (!scan.continues) {
    scanner_.end_logical_line();
    apply_events(0);
    end_candidate();
    inside_ = false;
    return;
  }
  if (bound_.cut_after(core.size())) {
    // Cut as the layout cuts it: its first part places the first line, the rest is as written.
    apply_events(0);
    // The candidate is weighed once: end_candidate clears it, so the later parts of this logical
    // line, for which inside_ stays true, add none.
    end_candidate();
    scanner_.forget_lines(lines_);
    lines_ = 0;
    return;
  }
  apply_events(1);
}

void BaseLevelReader::finish() {
  if (!inside_) return;
  scanner_.end_logical_line();
  apply_events(0);
  end_candidate();
  inside_ = false;
}

std::string BaseLevelReader::base() const {
  if (in_column_0_ || candidates_ < 2 || !at_outer_level_) return {};
  return least_;
}

void BaseLevelReader::begin_logical_line(const char* begin, const char* core_begin, bool blank,
                                         bool comment, bool raw) {
  if (!blank && !comment) ++code_lines_;
  candidate_.present = !blank && !comment && !raw;
  if (candidate_.present) {
    candidate_.bytes.assign(begin, core_begin);
    candidate_.column = column_after(begin, core_begin);
  }
}

void BaseLevelReader::apply_events(std::size_t keep) {
  const std::size_t applied = events_.size() > keep ? events_.size() - keep : 0;
  for (std::size_t i = 0; i < applied; ++i) {
    std::size_t level = 0;
    if (apply_event(blocks_, events_[i], 0, level) && candidate_.present &&
        events_[i].statement == 1) {
      level_ = level;
    }
  }
  warnings_.clear();
  events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(applied));
  // The event kept may name a FOR's variable in the line just read, which may go.
  if (!events_.empty() && !events_.back().name.empty() &&
      events_.back().name.data() != kept_name_.data()) {
    kept_name_.assign(events_.back().name);
    events_.back().name = kept_name_;
  }
}

void BaseLevelReader::end_candidate() {
  if (!candidate_.present) return;
  candidate_.present = false;
  if (scanner_.labelled()) return;
  if (candidate_.column == 0) in_column_0_ = true;
  // A tie keeps the earlier bytes: a tab and then eight blanks both reach column 8, and the tab
  // stays.
  if (candidates_ == 0 || candidate_.column < least_column_) {
    least_ = candidate_.bytes;
    least_column_ = candidate_.column;
  }
  ++candidates_;
  if (level_ == 0) at_outer_level_ = true;
}

}  // namespace velt
