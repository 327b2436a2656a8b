#include "format/format_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ascii/ascii.h"
#include "format/base_level.h"
#include "format/layout_writer.h"
#include "format/line_layout.h"
#include "format/source_lines.h"

namespace velt {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

/// The most parts read at once.
constexpr std::size_t most_parts = 256;

/// The byte order marks a text begins with, and where its line 1 begins after them.
struct ByteOrderMarks {
  std::size_t count = 0;
  const char* line = nullptr;
};

ByteOrderMarks after_byte_order_marks(const char* p, const char* end) {
  // Byte order marks at the start stay there, and blanks around them are the first line's
  // leading blanks: once they are gone a mark stands first, as a second run must find it.
  ByteOrderMarks marks;
  for (const char* mark = p;; p = mark) {
    while (mark < end && is_blank(*mark)) ++mark;
    const std::string_view rest(mark, static_cast<std::size_t>(end - mark));
    if (!rest.starts_with(byte_order_mark)) {
      marks.line = p;
      return marks;
    }
    ++marks.count;
    mark += byte_order_mark.size();
  }
}

/// Whether [p, end) holds "$NOPREFIX", in any letter case.
bool mentions_no_prefix(const char* p, const char* end) {
  constexpr std::string_view word = "$NOPREFIX";
  while (end - p >= static_cast<std::ptrdiff_t>(word.size())) {
    p = static_cast<const char*>(std::memchr(p, '$', static_cast<std::size_t>(end - p)));
    if (p == nullptr || end - p < static_cast<std::ptrdiff_t>(word.size())) return false;
    if (ascii::equal_ignoring_case({p, word.size()}, word)) return true;
    ++p;
  }
  return false;
}

}  // namespace

/// Lays out a text as it arrives: its lines are read a part at a time (the parts of a piece on
/// several threads, when there are threads to run them), then laid out in order.
class SourceFormatter::Layout {
 public:
  Layout(const FormatOptions& options, bool keep_origin, TaskRunner runner, bool keep_edits)
      : options_(options),
        runner_(std::move(runner)),
        rules_(options, keep_origin, keep_edits),
        writer_(rules_.writer()),
        base_reader_(std::make_unique<BaseLevelReader>(options.flat_procedures)) {}

  void feed(std::string_view piece, std::string& out);
  void finish(std::string& out);
  void read_base_from_whole_text() { whole_text_ = true; }
  void hand_over_chunks(ChunkSink sink, std::size_t bound) {
    writer_.hand_over_chunks(std::move(sink), bound);
  }
  bool binary() const { return binary_; }
  std::vector<FormatWarning>& warnings() { return rules_.warnings(); }
  std::vector<FormatNote>& notes() { return rules_.notes(); }
  std::vector<std::size_t>& origin() { return writer_.origin(); }
  std::vector<LineEdit>& edits() { return writer_.edits(); }

 private:
  /// Lays out `piece`, once the base level is known.
  void lay_out_piece(std::string_view piece, std::string& out);
  /// While the base level is read: takes `piece`, and lays out what was held once it is known.
  void hold_for_base(std::string_view piece, std::string& out);
  /// Gives the base reader the whole lines of [p, end), which begins a line, until it settles;
  /// returns where the lines it took end.
  const char* read_base_from(const char* p, const char* end);
  /// Gives the base reader the bytes [p, end) the text ends with, as its last line, and ends
  /// the text.
  void take_last_line(const char* p, const char* end);
  /// Whether the lines taken decide the base: past them the text may not change it.
  bool base_settled() const;
  /// The base is known: the writer begins each line with it.
  void settle_base();
  /// Lays out [p, end), which begins and (unless `text_ends`) ends a statement, in the text that
  /// can be read from `readable_begin` to `readable_end`, a part after the other.
  void take_text(const char* p, const char* end, const char* readable_begin,
                 const char* readable_end, bool text_ends);
  /// With a runner: reads the parts of [p, end) at once, which ends a statement in the piece
  /// [readable_begin, readable_end), while the parts of the piece before are laid out; theirs
  /// wait for the next piece. False when a part holds a NUL byte.
  bool read_parts(const char* p, const char* end, const char* readable_begin,
                  const char* readable_end);
  /// The state the drafts of a piece's parts are best begun from, `before` being the piece
  /// before, not yet laid out if it waits.
  NoPrefix guess_no_prefix(unsigned before) const;
  /// Lays out the parts of the piece before, if they wait.
  void lay_out_piece_before();
  /// Lays out the parts of `piece`, read.
  void lay_out_parts(unsigned piece);
  /// The text begins with byte order marks, blanks around them: writes the marks, and returns
  /// where line 1 begins.
  const char* take_byte_order_marks(const char* p, const char* end);
  /// Lays out the lines `reader` read, in order, taking the drafts of their insides from
  /// `draft` where it is given.
  void lay_out(LineReader& reader, const InsideDraft* draft = nullptr);
  /// Follows the statements of the whole lines held in `partial_`, and lays out a statement
  /// that is cut there; true when the last line ends a statement.
  bool watch_partial();
  /// Lays out the lines held, whose last is where a statement is cut.
  void lay_out_cut_statement();

  FormatOptions options_;
  TaskRunner runner_;
  LineLayout rules_;
  LayoutWriter& writer_;  ///< the rules own
  /// Until the base level is known, nothing is written; then it goes.
  std::unique_ptr<BaseLevelReader> base_reader_;
  bool whole_text_ = false;     ///< the first piece holds the text whole
  std::string held_;            ///< the text fed while the base is read
  std::size_t held_taken_ = 0;  ///< the bytes of `held_` whose lines the base reader took
  bool held_goes_ = false;      ///< `held_` is laid out, and may go after the next piece
  bool line_1_taken_ = false;   ///< by the base reader
  LineReader reader_;           ///< for the parts read and laid out one after the other
  /// With a runner, the parts of a piece are read at once, and laid out while the next piece's
  /// are read: the readers of this piece's parts, and of the piece's before, take turns.
  std::vector<std::unique_ptr<LineReader>> part_readers_[2];
  /// With a runner, and when the inside of lines is rewritten: each part's lines rewritten
  /// ahead, on the thread that read them.
  std::vector<std::unique_ptr<InsideDraft>> part_drafts_[2];
  std::size_t parts_[2] = {0, 0};
  unsigned this_piece_ = 0;
  bool piece_before_waits_ = false;  ///< the parts of the piece before are read, not laid out
  bool binary_ = false;
  bool at_start_ = true;     ///< no line taken yet: byte order marks may come
  std::size_t number_ = 0;   ///< of the last line laid out
  std::string partial_;      ///< what was fed after the last statement ended, or was cut
  StatementWatch watch_;     ///< follows the statement the lines in `partial_` are in
  std::size_t watched_ = 0;  ///< the bytes of `partial_` it has taken
};

void SourceFormatter::Layout::feed(std::string_view piece, std::string& out) {
  if (binary_ || piece.empty()) return;
  if (base_reader_) {
    hold_for_base(piece, out);
    return;
  }
  lay_out_piece(piece, out);
  if (held_goes_) {
    // Its parts, read on the runner's threads, were laid out with this piece's.
    held_goes_ = false;
    std::string().swap(held_);
  }
}

void SourceFormatter::Layout::hold_for_base(std::string_view piece, std::string& out) {
  if (std::memchr(piece.data(), '\0', piece.size()) != nullptr) {
    binary_ = true;
    std::string().swap(held_);
    return;
  }
  const char* const end = piece.data() + piece.size();
  if (held_.empty()) {
    // Most texts show a statement in column 0 in their first lines: the piece is read where
    // it is, and laid out at once.
    const char* const taken = read_base_from(piece.data(), end);
    if (whole_text_ || base_settled() || piece.size() >= base_bytes_read) {
      if (whole_text_) take_last_line(taken, end);
      settle_base();
      lay_out_piece(piece, out);
      return;
    }
    held_.assign(piece);
    held_taken_ = static_cast<std::size_t>(taken - piece.data());
    return;
  }
  held_.append(piece);
  const char* const held = held_.data();
  held_taken_ =
      static_cast<std::size_t>(read_base_from(held + held_taken_, held + held_.size()) - held);
  if (!base_settled() && held_.size() < base_bytes_read) return;
  settle_base();
  lay_out_piece(held_, out);
  held_goes_ = true;
}

const char* SourceFormatter::Layout::read_base_from(const char* p, const char* end) {
  while (p < end && !base_settled()) {
    const char* const line_feed = find_line_feed(p, end);
    if (line_feed == nullptr) break;
    const char* begin = p;
    if (!line_1_taken_) begin = after_byte_order_marks(p, line_feed + 1).line;
    line_1_taken_ = true;
    base_reader_->take_line(begin, line_feed + 1);
    p = line_feed + 1;
  }
  return p;
}

void SourceFormatter::Layout::take_last_line(const char* p, const char* end) {
  if (!base_settled() && p < end) {
    if (!line_1_taken_) p = after_byte_order_marks(p, end).line;
    line_1_taken_ = true;
    base_reader_->take_line(p, end);
  }
  base_reader_->finish();
}

bool SourceFormatter::Layout::base_settled() const {
  return base_reader_->has_none() ||
         (!whole_text_ && base_reader_->code_lines() >= base_code_lines_read);
}

void SourceFormatter::Layout::settle_base() {
  writer_.set_base(base_reader_->base());
  base_reader_.reset();
}

void SourceFormatter::Layout::lay_out_piece(std::string_view piece, std::string& out) {
  const char* const p = piece.data();
  const char* const end = p + piece.size();
  if (!runner_ && std::memchr(p, '\0', piece.size()) != nullptr) {
    binary_ = true;
    return;
  }
  // Room for the indentation an untidy program gains: lines are guessed, not counted.
  writer_.begin_output(out, piece.size() + piece.size() / 4 + 64);
  // What was left of the pieces before (or line 1, which byte order marks may begin) is
  // completed to where a statement ends, and laid out as a text of its own.
  const char* rest = p;
  bool head = false;
  if (at_start_ || !partial_.empty() || watch_.inside_statement()) {
    while (!head) {
      const char* line_feed = find_line_feed(rest, end);
      if (line_feed == nullptr) {
        partial_.append(rest, end);
        rest = end;
        watch_partial();
        break;
      }
      partial_.append(rest, line_feed + 1);
      rest = line_feed + 1;
      head = watch_partial();
    }
  }
  const char* const boundary = last_statement_boundary(rest, end);
  if (runner_) {
    if (std::memchr(p, '\0', static_cast<std::size_t>(rest - p)) != nullptr ||
        std::memchr(boundary, '\0', static_cast<std::size_t>(end - boundary)) != nullptr ||
        !read_parts(rest, boundary, p, end)) {
      binary_ = true;
      writer_.end_output();
      return;
    }
  }
  if (head) {
    // After the piece before, which read_parts laid out, and before this one's parts.
    const char* text = partial_.data();
    const char* const text_end = text + partial_.size();
    const char* line = at_start_ ? take_byte_order_marks(text, text_end) : text;
    take_text(line, text_end, text, text_end, false);
    partial_.clear();
    watched_ = 0;
  }
  if (!runner_) take_text(rest, boundary, p, end, false);
  partial_.append(boundary, end);
  watch_partial();
  writer_.end_output();
}

bool SourceFormatter::Layout::watch_partial() {
  bool ends = false;
  while (watched_ < partial_.size()) {
    const char* const text = partial_.data();
    const char* const line = text + watched_;
    const char* const line_feed = find_line_feed(line, text + partial_.size());
    if (line_feed == nullptr) break;
    const char* begin = line;
    if (at_start_ && watched_ == 0) begin = after_byte_order_marks(line, line_feed + 1).line;
    const StatementWatch::Step step = watch_.take_line(begin, line_feed + 1);
    watched_ = static_cast<std::size_t>(line_feed + 1 - text);
    ends = step == StatementWatch::Step::ends;
    if (step == StatementWatch::Step::cut) lay_out_cut_statement();
  }
  return ends;
}

void SourceFormatter::Layout::lay_out_cut_statement() {
  // Its lines so far go out now, after those before them, and only the rest is held.
  lay_out_piece_before();
  const char* text = partial_.data();
  const char* const cut = text + watched_;
  const char* line = at_start_ ? take_byte_order_marks(text, cut) : text;
  take_text(line, cut, text, text + partial_.size(), false);
  partial_.erase(0, watched_);
  watched_ = 0;
}

void SourceFormatter::Layout::finish(std::string& out) {
  if (binary_) return;
  if (base_reader_) {
    // The text ends while the base is read: its last bytes are its last line.
    const char* const held = held_.data();
    const char* const end = held + held_.size();
    take_last_line(read_base_from(held + held_taken_, end), end);
    settle_base();
    if (!held_.empty()) lay_out_piece(held_, out);
  }
  writer_.begin_output(out, partial_.size() + partial_.size() / 4 + 64);
  lay_out_piece_before();
  const char* text = partial_.data();
  const char* const text_end = text + partial_.size();
  const char* line = at_start_ ? take_byte_order_marks(text, text_end) : text;
  take_text(line, text_end, text, text_end, true);
  rules_.finish();
  writer_.finish();
  writer_.end_output();
  partial_.clear();
  std::string().swap(held_);
}

bool SourceFormatter::Layout::read_parts(const char* p, const char* end, const char* readable_begin,
                                         const char* readable_end) {
  const unsigned before = this_piece_;
  this_piece_ ^= 1;
  std::vector<std::unique_ptr<LineReader>>& readers = part_readers_[this_piece_];
  // Parts of about a part's size, and no more of them than a call to the runner takes.
  const std::size_t length =
      std::max(part_size, static_cast<std::size_t>(end - p) / most_parts + 1);
  const char* begins[most_parts];
  const char* ends[most_parts];
  std::size_t count = 0;
  for (const char* at = p; at < end; ++count) {
    begins[count] = at;
    at = end - at <= static_cast<std::ptrdiff_t>(length)
             ? end
             : statement_boundary_after(readable_begin, at + length, end);
    ends[count] = at;
  }
  while (readers.size() < count) readers.push_back(std::make_unique<LineReader>());
  std::vector<std::unique_ptr<InsideDraft>>& drafts = part_drafts_[this_piece_];
  const bool drafts_inside = rules_.rewrites_inside();
  while (drafts_inside && drafts.size() < count) {
    drafts.push_back(std::make_unique<InsideDraft>(options_));
  }
  const NoPrefix no_prefix = drafts_inside ? guess_no_prefix(before) : NoPrefix::off;
  parts_[this_piece_] = count;
  const bool lays_out = piece_before_waits_;
  // Task 0 lays out the piece before, if it waits; the others each read a part of this one.
  const std::size_t first_part = lays_out ? 1 : 0;
  const auto task = [&](std::size_t i) {
    if (lays_out && i == 0) {
      lay_out_parts(before);
      return;
    }
    const std::size_t part = i - first_part;
    LineReader& reader = *readers[part];
    reader.read_unless_binary(begins[part], ends[part], readable_begin, readable_end);
    if (!drafts_inside) return;
    if (reader.binary()) {
      drafts[part]->clear();
    } else {
      drafts[part]->draft(reader.lines(), reader.events(), reader.resumes_statement(), no_prefix);
    }
  };
  if (count + first_part > 1) {
    runner_(count + first_part, task);
  } else if (count + first_part == 1) {
    task(0);
  }
  piece_before_waits_ = count > 0;
  for (std::size_t part = 0; part < count; ++part) {
    if (readers[part]->binary()) return false;
  }
  return true;
}

NoPrefix SourceFormatter::Layout::guess_no_prefix(unsigned before) const {
  // The piece before and the text held are laid out while this piece's parts are drafted: a
  // $NOPREFIX line there is guessed from its drafts, or from the text.
  if (rules_.no_prefix() == NoPrefix::on) return NoPrefix::on;
  if (piece_before_waits_) {
    const std::vector<std::unique_ptr<InsideDraft>>& drafts = part_drafts_[before];
    for (std::size_t part = 0; part < parts_[before] && part < drafts.size(); ++part) {
      if (drafts[part]->turns_no_prefix_on()) return NoPrefix::on;
    }
  }
  const bool held = mentions_no_prefix(partial_.data(), partial_.data() + partial_.size());
  return held ? NoPrefix::on : NoPrefix::off;
}

void SourceFormatter::Layout::lay_out_piece_before() {
  if (!piece_before_waits_) return;
  piece_before_waits_ = false;
  lay_out_parts(this_piece_);
}

void SourceFormatter::Layout::lay_out_parts(unsigned piece) {
  const std::vector<std::unique_ptr<InsideDraft>>& drafts = part_drafts_[piece];
  for (std::size_t part = 0; part < parts_[piece]; ++part) {
    lay_out(*part_readers_[piece][part], part < drafts.size() ? drafts[part].get() : nullptr);
  }
}

const char* SourceFormatter::Layout::take_byte_order_marks(const char* p, const char* end) {
  at_start_ = false;
  const ByteOrderMarks marks = after_byte_order_marks(p, end);
  if (marks.count == 0) return marks.line;
  std::string output;
  for (std::size_t i = 0; i < marks.count; ++i) output += byte_order_mark;
  writer_.write_prefix({p, static_cast<std::size_t>(marks.line - p)}, output);
  return marks.line;
}

void SourceFormatter::Layout::take_text(const char* p, const char* const end,
                                        const char* readable_begin, const char* readable_end,
                                        bool text_ends) {
  read_in_parts(reader_, p, end, readable_begin, readable_end, text_ends,
                [this](LineReader& reader) { lay_out(reader); });
}

void SourceFormatter::Layout::lay_out(LineReader& reader, const InsideDraft* draft) {
  writer_.read_from(reader.readable_end());
  // The draft is of the lines read first: those read on after a cut are the layout's.
  rules_.use_draft(draft);
  do {
    LogicalLines lines(reader, number_);
    rules_.take_all(lines);
    rules_.use_draft(nullptr);
    number_ += reader.lines().size();
  } while (reader.read_on());
}

SourceFormatter::SourceFormatter(const FormatOptions& options, bool keep_origin, TaskRunner runner,
                                 bool keep_edits)
    : layout_(std::make_unique<Layout>(options, keep_origin, std::move(runner), keep_edits)) {}

SourceFormatter::~SourceFormatter() = default;

void SourceFormatter::feed(std::string_view piece, std::string& out) { layout_->feed(piece, out); }

void SourceFormatter::finish(std::string& out) { layout_->finish(out); }

void SourceFormatter::read_base_from_whole_text() { layout_->read_base_from_whole_text(); }

void SourceFormatter::hand_over_chunks(ChunkSink sink, std::size_t bound) {
  layout_->hand_over_chunks(std::move(sink), bound);
}

bool SourceFormatter::binary() const { return layout_->binary(); }

const std::vector<FormatWarning>& SourceFormatter::warnings() const { return layout_->warnings(); }

std::vector<FormatWarning> SourceFormatter::take_warnings() {
  return std::move(layout_->warnings());
}

const std::vector<FormatNote>& SourceFormatter::notes() const { return layout_->notes(); }

std::vector<FormatNote> SourceFormatter::take_notes() { return std::move(layout_->notes()); }

const std::vector<std::size_t>& SourceFormatter::origin() const { return layout_->origin(); }

std::vector<std::size_t> SourceFormatter::take_origin() { return std::move(layout_->origin()); }

std::vector<LineEdit> SourceFormatter::take_edits() {
  std::vector<LineEdit> edits;
  edits.swap(layout_->edits());
  return edits;
}

namespace {

/// The whole text laid out at once, with the line edits where `keep_edits` asks for them.
FormatResult format_whole(std::string_view text, const FormatOptions& options, bool keep_edits) {
  FormatResult result;
  if (text.find('\0') != std::string_view::npos) {
    result.text.assign(text);
    result.binary = true;
    return result;
  }
  SourceFormatter formatter(options, true, {}, keep_edits);
  formatter.read_base_from_whole_text();
  formatter.feed(text, result.text);
  formatter.finish(result.text);
  result.warnings = formatter.take_warnings();
  result.notes = formatter.take_notes();
  result.origin = formatter.take_origin();
  if (keep_edits) result.edits = formatter.take_edits();
  return result;
}

}  // namespace

std::string base_level(std::string_view text, const FormatOptions& options) {
  BaseLevelReader reader(options.flat_procedures);
  const char* p = after_byte_order_marks(text.data(), text.data() + text.size()).line;
  const char* const end = text.data() + text.size();
  while (p < end && !reader.has_none()) {
    const char* const line_feed = find_line_feed(p, end);
    const char* const line_end = line_feed == nullptr ? end : line_feed + 1;
    reader.take_line(p, line_end);
    p = line_end;
  }
  reader.finish();
  return reader.base();
}

FormatResult format_source_with_edits(std::string_view text, const FormatOptions& options) {
  return format_whole(text, options, true);
}

FormatResult format_source(std::string_view text, const FormatOptions& options) {
  return format_whole(text, options, false);
}

}  // namespace velt
