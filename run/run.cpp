#include "run/run.h"

#include <new>
#include <string>

#include "ascii/ascii.h"
#include "common/console.h"
#include "common/fatal_stop.h"
#include "reformat/reformat_lines.h"
#include "replace/paths.h"
#include "run/arguments.h"
#include "run/command_line.h"
#include "run/long_line.h"
#include "run/stop_words.h"
#include "textfile/text_file.h"

namespace velt {
namespace {

void show_usage(Console& console) {
  console_new_line(console);
  console_print(console, " Quick BASIC source file reformatter       velt " VELT_MAJOR_MINOR
                         ", free software");
  console_new_line(console);
  console_new_line(console);
  console_print(console, " Syntax: VELT <filename> [options]");
  console_new_line(console);
  console_new_line(console);
  console_print(console, " Options: /I:n  use increment of n blanks for indent, default = 2");
  console_new_line(console);
  console_new_line(console);
  console_print(console, " Options: /S    generate comment lines before and after SUB or FUNCTION");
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

void tell(Terminal& terminal, const std::string& line) {
  terminal.write_diagnostic("velt: " + line + "\n");
}

std::string shown(const ShortText& name) { return printable(name.view()); }

/// Says on standard error why a source that is there was left alone: standard output keeps the
/// text that DOS users know. A directory, a device or a FIFO is refused as no regular file; the
/// system's words say why anything else was.
void explain_refusal(Host& host, const TextFile& source) {
  const std::string name = shown(source.host_name);
  if (source.refusal == sharing_violation) {
    tell(host, name + " is being re-indented by another run; it was left as it is");
    return;
  }
  EntryKind kind = EntryKind::other;
  if (host.kind_of(source.host_name.view(), kind) == ok && kind != EntryKind::file) {
    tell(host, name +
                   " is not a regular file (a directory, a device or a FIFO?); nothing was"
                   " changed");
    return;
  }
  tell(host, name + " cannot be read (" + reason_for(source.refusal, source.refusal_text) +
                 "); nothing was changed");
}

void explain_work_file_refused(Terminal& terminal, const TextFile& source, const TextFile& work) {
  tell(terminal, shown(work.host_name) + " cannot be created (" +
                     reason_for(work.refusal, work.refusal_text) + "); " + shown(source.host_name) +
                     " was left as it is");
}

/// The notes on options that the DOS rules took otherwise than a user may think.
void explain_options(Terminal& terminal, const ShortText& command_tail,
                     const Arguments& arguments) {
  for (const std::string& note : notes_on_options(command_tail)) tell(terminal, note);
  std::string whole_line;
  for (const std::string& word : arguments.words) whole_line += " " + word;
  if (const std::vector<std::string> lost = options_cut_off(whole_line); !lost.empty()) {
    std::string named;
    for (const std::string& option : lost) named += (named.empty() ? "" : " ") + option;
    tell(terminal, "the command line is cut after the 126 characters that DOS passes on; lost: " +
                       printable(named));
  }
  if (arguments.unix_options.empty()) return;
  std::string typed;
  for (const UnixOption& option : arguments.unix_options) {
    typed += (typed.empty() ? "" : " ") + option.typed;
  }
  const RunOptions options = options_from_command_line(command_tail);
  tell(terminal, printable(typed) +
                     ": velt takes its options the DOS way (/I:n, /S), after the name, and took the"
                     " name " +
                     printable(join(options.base_name, ".BAS").view()) +
                     " from this line; type instead: " + printable(arguments.dos_form));
}

/// A first word written as a Unix option ("-h") is a name to velt, as it was on DOS.
void explain_dash_name(Terminal& terminal, const Arguments& arguments,
                       const ShortText& source_name) {
  tell(terminal, printable(arguments.first_word) + " was taken as the name of the source " +
                     printable(source_name.view()) +
                     "; velt takes --help for its help, and --version for its version");
}

/// Exit status of a run that changed nothing because the command line was not what it seemed.
constexpr int misread_command_line = 2;

/// Whether velt reads `word` as the very name typed: the DOS name itself, or its name without
/// the extension ("demo" beside a program "demo" that QB64 compiled from it), letter case aside.
bool read_as_typed(const std::string& word, const ShortText& source_name,
                   const ShortText& base_name) {
  const std::string upper = ascii::upper(word);
  return upper == source_name.view() || upper == base_name.view();
}

/// Whether `word`, taken as a host path, names an entry that is not the source the DOS name
/// leads to: a Unix user meant that entry, and velt would take another. Where the source exists,
/// only a regular file competes with it (a directory of the same name is no file to re-indent).
/// A word with a backslash is written the DOS way, and meant so.
bool names_another_entry(FileSystem& host, TextFiles& files, const std::string& word,
                         const ShortText& source_name, const ShortText& base_name) {
  if (word.find('\\') != std::string::npos || read_as_typed(word, source_name, base_name)) {
    return false;
  }
  FileIdentity named;
  if (identify_path(host, word, Links::followed, named) != ok) return false;
  const HostName source = files.find_name(source_name.view());
  FileIdentity found;
  if (!source.found || !files.is_ordinary_file(source.path) ||
      identify_path(host, source.path, Links::followed, found) != ok) {
    return true;
  }
  return files.is_ordinary_file(word) && !found.same_file(named);
}

void explain_misread_name(Terminal& terminal, const std::string& word,
                          const ShortText& source_name) {
  terminal.write_diagnostic(
      "velt: '" + printable(word) +
      "' is there, but velt reads names the DOS way and takes this one as " +
      printable(source_name.view()) +
      " (eight characters count, '/' starts an option, '\\' separates"
      " directories, the extension is .BAS); nothing was changed. Type instead: " +
      printable(what_to_type_for(word)) + "\n");
}

void explain_other_names(Terminal& terminal, const Arguments& arguments,
                         const ShortText& source_name) {
  std::string others;
  for (std::size_t i = 1; i < arguments.names.size(); ++i) others += " " + arguments.names[i];
  terminal.write_diagnostic("velt: one file a run: " + printable(source_name.view()) +
                            " is taken, and not:" + printable(others) +
                            ". For many files: veltfmt -w FILE...\n");
}

/// Whether `work_path` leads to the file that `source` reached through symbolic links: making
/// the work file removes that entry, which may be the source's text or a link on the way to it.
bool work_file_holds_source(FileSystem& host, const std::string& work_path,
                            const TextFile& source) {
  FileIdentity work;
  FileIdentity source_entry;
  return identify_path(host, work_path, Links::followed, work) == ok &&
         work.same_file(source.identity) &&
         identify_path(host, source.host_name.view(), Links::not_followed, source_entry) == ok &&
         !source_entry.same_file(source.identity);
}

/// The source's name in the letter case typed: its stem, and its extension where that is .BAS.
std::string typed_spelling(const ShortText& command_tail) {
  const ShortText typed = trim_both(command_tail);
  const RunOptions options = options_from_command_line(command_tail);
  const std::string stem(typed.view().substr(0, options.base_name.length()));
  const std::string_view rest = typed.view().substr(stem.size());
  const bool bas_typed = rest.size() >= 4 && ascii::equal_ignoring_case(rest.substr(0, 4), ".BAS");
  return stem + std::string(bas_typed ? rest.substr(0, 4) : ".BAS");
}

/// Says which of several files that differ in letter case only the DOS name was taken to mean:
/// the one named exactly so, or none.
void explain_case_twins(Terminal& terminal, const HostName& name, const ShortText& source_name) {
  for (const std::vector<std::string>& twins : name.case_twins) {
    std::string all;
    for (const std::string& twin : twins) all += (all.empty() ? "" : ", ") + printable(twin);
    const std::string taken = name.found ? "velt took " + printable(twins.front())
                                         : "none is named exactly so, and velt took none";
    tell(terminal, printable(source_name.view()) + " matches " + all +
                       ", which differ in letter case only; " + taken);
  }
}

/// Exit status of a run that left the file as it was, and of a fatal stop.
constexpr int not_reindented = 1;

/// The run itself; the records belong to the caller, whose register may close them after a stop.
/// Returns the exit status of a run that no fatal stop ended.
int run_sequence(const ShortText& command_tail, const RunOptions& options,
                 const Arguments& arguments, Host& host, Console& console, TextFiles& files,
                 TextFile& source, TextFile& work) {
  const ShortText source_name = join(options.base_name, ".BAS");
  const ShortText work_name = join(options.base_name, ".LST");
  // Before the usage screen: an absolute path starts with "/", and names no DOS file at all.
  if (!arguments.first_word.empty() &&
      names_another_entry(host, files, arguments.first_word, source_name, options.base_name)) {
    explain_misread_name(host, arguments.first_word, source_name);
    return misread_command_line;
  }
  if (options.base_name.empty()) {
    show_usage(console);
    return 0;
  }
  files.set_typed_spelling(typed_spelling(command_tail));
  const bool source_exists = files.file_exists(source_name);
  if (source_exists) explain_case_twins(host, files.find_name(source_name.view()), source_name);
  if ((arguments.asks_for_help || arguments.asks_for_version) && !source_exists) {
    console.put(arguments.asks_for_help ? help_text : "velt " VELT_VERSION "\n");
    return 0;
  }
  explain_options(host, command_tail, arguments);
  if (arguments.names.size() > 1) explain_other_names(host, arguments, source_name);
  if (!source_exists) {
    report_missing_source(console, options.base_name);
    explain_case_twins(host, files.find_name(source_name.view()), source_name);
    if (arguments.first_word.starts_with('-')) explain_dash_name(host, arguments, source_name);
    return not_reindented;
  }
  if (!files.open_text_file(source, source_name, FileMode::read)) {
    explain_refusal(host, source);
    return source.refusal == sharing_violation ? 0 : not_reindented;
  }
  // Creating the work file removes an old entry of its name: whether there was one is seen now.
  const HostName old_work = files.find_name(work_name);
  const bool old_work_file = old_work.found;
  if (old_work_file && work_file_holds_source(host, old_work.path, source)) {
    files.close(source);
    tell(host, shown(source.host_name) + " leads to " + printable(old_work.path) +
                   ", the work file that would receive the result; nothing was changed");
    return not_reindented;
  }
  if (!files.open_text_file(work, work_name, FileMode::create, &source)) {
    files.close(source);
    end_of_run_mark(console);
    console.flush();
    explain_work_file_refused(host, source, work);
    return not_reindented;
  }
  if (old_work_file) {
    tell(host, "the existing " + shown(work.host_name) + " was replaced by the work file");
  }
  ReformatState state;
  reformat_all_lines(files, source, work, options, console, state);
  files.close(work);
  end_of_run_mark(console);
  // Only now, with the complete result synced in the work file, and while the source is still
  // held for this run, does the result take the source's place.
  files.replace_source(source, work);
  files.close(source);
  if (source.directory_unsynced) {
    tell(host, "the folder of " + shown(source.host_name) +
                   " may be entered but not listed, and so cannot be synced: the new " +
                   shown(source.host_name) + " is durable once the system writes the folder out");
  }
  if (source.old_text_left) {
    tell(host, shown(source.host_name) +
                   " was re-indented, but its old text could not be removed"
                   " and is left as " +
                   shown(work.host_name));
  }
  return 0;
}

FilesAfterStop files_after_stop(const TextFile& source, const TextFile& work) {
  if (source.replaced) return FilesAfterStop::source_replaced;
  if (work.mark != TextFile::opened_mark) return FilesAfterStop::untouched;
  if (work.mode == FileMode::closed) return FilesAfterStop::complete_result;
  return FilesAfterStop::partial_result;
}

std::string name_or(const ShortText& host_name, const ShortText& dos_name) {
  return shown(host_name.empty() ? dos_name : host_name);
}

}  // namespace

int run(const ShortText& command_tail, Host& host, std::span<const std::string> words) {
  const Arguments arguments = arguments_from(words);
  const RunOptions options = options_from_command_line(command_tail);
  Console console(host, host);
  TextFiles files(host);
  TextFile source;
  TextFile work;
  int status = 0;
  const auto stop_the_run = [&](const FatalStop& stop) {
    const std::string reason = host.failure_text(stop.number);  // before other calls
    // Output held back that cannot be stored failed first: that is what the run reports.
    const int number = files.store_held_back_output(stop.number);
    console.flush();
    report_fatal_stop(console, number);
    console.flush();
    StopReport report{number == stop.number ? stop : FatalStop{number},
                      number == stop.number ? reason : host.failure_text(number),
                      name_or(source.host_name, join(options.base_name, ".BAS")),
                      name_or(work.host_name, join(options.base_name, ".LST")),
                      files_after_stop(source, work),
                      {}};
    files.close_all_after_stop();
    if (number == text_too_long && report.files != FilesAfterStop::untouched) {
      report.long_line = find_long_line(host, join(options.base_name, ".BAS").view(), options);
    }
    host.write_diagnostic(stop_line(report));
    status = not_reindented;
  };
  try {
    status = run_sequence(command_tail, options, arguments, host, console, files, source, work);
    files.close_all_registered();
  } catch (const FatalStop& stop) {
    stop_the_run(stop);
  } catch (const std::bad_alloc&) {
    stop_the_run(FatalStop{out_of_memory});
  }
  console.flush();
  // The shell's prompt starts on a line of its own, after a message without a line end.
  if (host.console_is_terminal() && host.diagnostics_are_terminal()) host.write_diagnostic("\n");
  return status;
}

}  // namespace velt
