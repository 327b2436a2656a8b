// libFuzzer target: arbitrary bytes and settings through the reader, the reformatter and the
// writer, with the properties that must hold for every input.
//
// The first input byte chooses the settings: indent step (byte % 10), separators (byte & 0x80),
// and the size of the host's reads (bits 4 to 6). The rest is the source file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fatal_stop.h"
#include "reformat/reformat_line.h"
#include "testing/memory_host.h"
#include "textfile/text_file.h"

namespace {

using velt::ShortText;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

/// The lines the writer was given, from its bytes: each one follows a CR LF.
std::vector<std::string> written_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  if (bytes.empty()) return lines;
  require(bytes.starts_with("\r\n"), "the work file begins with CR LF");
  std::size_t from = 2;
  while (true) {
    const std::size_t next = bytes.find("\r\n", from);
    lines.push_back(
        bytes.substr(from, next == std::string::npos ? std::string::npos : next - from));
    if (next == std::string::npos) return lines;
    from = next + 2;
  }
}

/// The blanks in front of `text` in `line`, or -1 when `line` is not blanks followed by `text`.
int indent_before(const std::string& line, std::string_view text) {
  if (!std::string_view(line).ends_with(text)) return -1;
  const std::size_t blanks = line.size() - text.size();
  return line.find_first_not_of(' ') < blanks ? -1 : static_cast<int>(blanks);
}

bool is_separator(const std::string& line) {
  return line.size() >= 2 && line[0] == '\'' && line.find_first_not_of('-', 1) == std::string::npos;
}

void check_output_follows_input(const std::vector<ShortText>& inputs,
                                const std::vector<std::string>& output, unsigned step,
                                bool separators_on) {
  std::size_t k = 0;
  for (const ShortText& raw : inputs) {
    const ShortText trimmed = velt::trim_both(raw);
    require(k < output.size(), "every reformatted line is written");
    int indent = indent_before(output[k], trimmed);
    if (indent >= 0) {
      ++k;
    } else {
      require(separators_on && is_separator(output[k]), "a line is blanks and the trimmed line");
      require(k + 2 < output.size(), "a framed header has two separators");
      indent = indent_before(output[k + 1], trimmed);
      require(indent >= 0, "the framed line is blanks and the trimmed line");
      require(output[k + 2] == output[k], "both separators are the same");
      require(output[k].size() == output[k + 1].size(), "a separator is as long as its header");
      k += 3;
    }
    require(step == 0 ? indent == 0 : indent % static_cast<int>(step) == 0,
            "the indentation is a multiple of the step");
  }
  require(k == output.size(), "nothing else is written");
}

/// What the reader makes of the work file: the empty first line, then every line written, but
/// for a last line that is empty (its CR LF is the end of the file).
void check_reads_back(velt::MemoryHost& host, const std::vector<std::string>& output) {
  std::vector<std::string> expected;
  if (!output.empty()) {
    expected.push_back("");
    expected.insert(expected.end(), output.begin(), output.end());
    if (expected.back().empty()) expected.pop_back();
  }
  velt::TextFiles files(host);
  velt::TextFile file;
  require(files.open_text_file(file, "OUT.LST", velt::FileMode::read), "the work file opens");
  std::vector<std::string> read;
  ShortText line;
  while (!files.at_end(file)) {
    if (files.read_line(file, line)) read.emplace_back(line.view());
  }
  files.close(file);
  require(read == expected, "the work file reads back as the lines written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  velt::RunOptions options;
  options.indent_step = static_cast<std::uint16_t>(data[0] % 10);
  options.separators_on = (data[0] & 0x80) != 0;
  velt::MemoryHost host;
  host.put_file("IN.BAS", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  host.limit_reads_to(std::size_t{1} << (((data[0] >> 4) & 7) + 3));  // 8 to 1024 bytes

  std::vector<ShortText> inputs;  // the lines reformatted to the end
  {
    velt::TextFiles files(host);
    velt::TextFile source;
    velt::TextFile work;
    require(files.open_text_file(source, "IN.BAS", velt::FileMode::read), "the source opens");
    require(files.open_text_file(work, "OUT.LST", velt::FileMode::create), "the work file opens");
    velt::ReformatState state;
    ShortText line;
    try {
      while (!files.at_end(source)) {
        if (!files.read_line(source, line)) continue;
        require(line.length() <= ShortText::capacity, "a line holds at most 255 bytes");
        if (source.line_cut) velt::fatal_stop(velt::text_too_long);  // as the run does
        velt::reformat_line(state, options, line, files, work);
        inputs.push_back(line);
        require(
            options.indent_step == 0 ? state.level == 0 : state.level % options.indent_step == 0,
            "the level is a multiple of the step");
        require(state.level < 255 + 10, "the level never wraps below 0");
      }
      files.close_all_registered();
    } catch (const velt::FatalStop& stop) {
      // A line too long, or an LF that follows no CR or a NUL byte in the source.
      require(stop.number == velt::text_too_long || stop.number == velt::invalid_data,
              "the only stops are a line too long and data that is no DOS text");
      files.close_all_after_stop();
    }
  }
  const std::vector<std::string> output = written_lines(host.contents("OUT.LST"));
  check_output_follows_input(inputs, output, options.indent_step, options.separators_on);
  check_reads_back(host, output);
  return 0;
}
