#include "run/run.h"

#include "common/console.h"
#include "common/fatal_stop.h"
#include "reformat/reformat_line.h"
#include "run/command_line.h"
#include "textfile/text_file.h"

namespace velt {
namespace {

/// An "X" follows every eleventh line read.
constexpr std::uint16_t lines_per_mark = 11;

void show_usage(Console& console) {
  console_new_line(console);
  console_print(console, " Quick BASIC source file reformatter       velt 1.0, free software");
  console_new_line(console);
  console_new_line(console);
  console_print(console, " Syntax: VELT <filename> [options]");
  console_new_line(console);
  console_new_line(console);
  console_print(console, " Options: /I:n  use increment of n blanks for indent, default = 2");
  console_new_line(console);
  console_new_line(console);
  console_print(console,
                " Options: /S    generate comment lines before and after SUB or FUNCTION");
  console_new_line(console);
  console_new_line(console);
  console_print(console, " Output:        the same filename !!!");
  console_new_line(console);
}

void report_missing_source(Console& console, const ShortText& base_name) {
  console_new_line(console);
  console_print(console, "Source file ");
  console_print(console, base_name);
  console_print(console, ".BAS not found !");
}

void report_read_error(Console& console) {
  console_new_line(console);
  console_print(console, "Sorry, read error has been detected");
}

void end_of_run_mark(Console& console) {
  console_new_line(console);
  console_print(console, " ");
}

void report_fatal_stop(Console& console, int number) {
  console_new_line(console);
  console_print(console, fatal_report_line(number));
  console_new_line(console);
  console_new_line(console);
}

/// Reads every source line into the reformatter, with progress marks on the console.
void reformat_all_lines(Console& console, const RunOptions& options, TextFile& source,
                        TextFile& work) {
  ReformatState state;
  std::uint16_t line_counter = 0;
  ShortText raw_line;
  while (!at_end(source)) {
    if (!read_line(source, raw_line)) {
      report_read_error(console);
      continue;  // such a read always leaves the source at its end
    }
    if (line_counter == lines_per_mark - 1) {
      console.put('X');  // a plain letter: nothing for console_print to translate
      line_counter = 0;
    } else {
      ++line_counter;
    }
    reformat_line(state, options, raw_line, work);
  }
}

/// The run itself; the records belong to the caller, whose register may close them after a stop.
void run_sequence(const ShortText& command_tail, Console& console, TextFiles& files,
                  TextFile& source, TextFile& work) {
  const RunOptions options = options_from_command_line(command_tail);
  if (options.base_name.empty()) {
    show_usage(console);
    return;
  }
  const ShortText source_name = join(options.base_name, ".BAS");
  const ShortText work_name = join(options.base_name, ".LST");
  if (!files.file_exists(source_name)) {
    report_missing_source(console, options.base_name);
    return;
  }
  if (!files.open_text_file(source, source_name, FileMode::read)) return;
  if (!files.open_text_file(work, work_name, FileMode::create, &source)) {
    close_text_file(source);
    end_of_run_mark(console);
    return;
  }
  reformat_all_lines(console, options, source, work);
  close_text_file(work);
  close_text_file(source);
  end_of_run_mark(console);
  // The source goes only now, with the complete result synced in the work file.
  files.delete_file(source.host_name);
  files.rename_file(work.host_name, source.host_name);
}

}  // namespace

int run(const ShortText& command_tail, Host& host) {
  Console console(host);
  TextFiles files(host);
  TextFile source;
  TextFile work;
  int status = 0;
  try {
    run_sequence(command_tail, console, files, source, work);
    files.close_all_registered();
  } catch (const FatalStop& stop) {
    console.flush();
    report_fatal_stop(console, stop.number);
    files.close_all_after_stop();
    status = 1;
  }
  console.flush();
  return status;
}

}  // namespace velt
