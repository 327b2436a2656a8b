#include "run/long_line.h"

#include "common/fatal_stop.h"
#include "common/short_text.h"
#include "reformat/reformat_line.h"
#include "textfile/text_file.h"

namespace velt {
namespace {

/// A record that takes lines and keeps none: a closed file's, on which writing does nothing.
TextFile nowhere() {
  TextFile record;
  record.mark = TextFile::opened_mark;
  return record;
}

LongLine first_long_line(TextFiles& files, TextFile& source, const RunOptions& options) {
  TextFile sink = nowhere();
  ReformatState state;
  ShortText line;
  LongLine found;
  while (!files.at_end(source)) {
    if (!files.read_line(source, line)) continue;  // such a read leaves the source at its end
    ++found.number;
    found.as_it_stands = source.line_cut || trim_both(line).length() == ShortText::capacity;
    if (found.as_it_stands) return found;
    try {
      reformat_line(state, options, line.view(), files, sink);
    } catch (const FatalStop& stop) {
      return stop.number == text_too_long ? found : LongLine{};
    }
  }
  return {};
}

}  // namespace

LongLine find_long_line(FileSystem& host, std::string_view source_name, const RunOptions& options) {
  TextFiles files(host);
  TextFile source;
  LongLine found;
  try {
    if (files.open_text_file(source, source_name, FileMode::read)) {
      found = first_long_line(files, source, options);
    }
  } catch (const FatalStop&) {
    found = {};
  }
  files.close_all_after_stop();
  return found;
}

}  // namespace velt
