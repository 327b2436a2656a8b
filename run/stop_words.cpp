/*
 * Builds the single line that tells a user why a run stopped. stop_line wraps the sentence chosen
 * by line_for_cause, which looks at the stop's cause first and at its error number only when the
 * cause is unspecified. That second path joins three pieces: what failed, the bracketed reason and
 * the fate of the files. The functions keep no state and look at no file, so the sentence is only
 * as true as the fields the caller filled in.
 */
#include "run/stop_words.h"

#include "host/dos_errors.h"

namespace velt {
namespace {

/// "(words, error N)", or "(error N)" where there are no words.
std::string in_brackets(const std::string& reason, int number) {
  // The result begins with a space, so callers join it straight onto a word: an empty reason with
  // number 5 gives " (error 5)".
  const std::string code = "error " + std::to_string(number);
  return " (" + (reason.empty() ? code : reason + ", " + code) + ")";
}

// The words "before it" point back to the stop, so this clause has to follow one that names the
// failure, as it does in line_for_cause.
std::string fate_of_files(const StopReport& report) {
  switch (report.files) {
    case FilesAfterStop::untouched: return "nothing was changed";
    case FilesAfterStop::partial_result:
      return report.source + " was left as it is, and " + report.work +
             " holds what was re-indented before it";
    case FilesAfterStop::complete_result:
      return report.source + " was left as it is, and " + report.work +
             " holds the re-indented text";
    case FilesAfterStop::source_replaced:
      return report.source + " holds the re-indented text all the same";
  }
  // Reached only by a value outside the enumerators. With no default above, a compiler that checks
  // switches can point out a new enumerator that has no words yet.
  return {};
}

std::string what_the_long_line_is(const LongLine& line) {
  const std::string which =
      line.number == 0 ? std::string("a line") : "line " + std::to_string(line.number);
  if (line.as_it_stands) return which + " is longer than 254 characters";
  return which + " would be longer than 254 characters once indented";
}

/// What failed, by the number alone.
std::string what_failed(const StopReport& report) {
  // Tested before the number, because the result is already in the source's place: a sentence such
  // as "could not be written" would contradict what fate_of_files says next.
  if (report.files == FilesAfterStop::source_replaced) {
    return "the replacing of " + report.source + " could not be completed";
  }
  switch (report.stop.number) {
    case file_not_found:
    case path_not_found: return "a file or directory velt works on is gone";
    case access_denied: return "velt was refused access to a file";
    case invalid_handle: return "the system lost track of a file velt had open";
    case out_of_memory: return "velt ran out of memory";
    case invalid_data: return report.source + " holds data that is no text";
    case write_protected: return "the disk is write-protected";
    case write_fault:
    case disk_full: return report.work + " could not be written";
    case read_fault: return report.source + " could not be read";
    case sharing_violation: return "a file is in use by another program";
    case too_many_open_files: return "too many files are open";
    case file_never_opened: return "a file was used before it was opened, a fault in velt";
    // Numbers without a sentence of their own lose nothing, since line_for_cause adds the number
    // in brackets after these words.
    default: return "the run stopped";
  }
}

std::string line_for_cause(const StopReport& report) {
  // Made up front for the causes that splice it in and for the general sentence at the end. The
  // other causes spell out a fixed error number and ignore report.stop.number.
  const std::string reason =
      in_brackets(reason_for(report.stop.number, report.reason), report.stop.number);
  switch (report.stop.cause) {
    case StopCause::unix_line_end:
      return report.source +
             " has Unix (LF) line ends (error 13), which would run its lines together; it was"
             " left as it is. Convert it first: unix2dos '" +
             report.source + "' (or use veltfmt, which keeps any line ends)";
    case StopCause::nul_byte:
      return report.source +
             " holds a NUL byte (error 13): it is no text program (a program saved in binary"
             " form?); it was left as it is";
    case StopCause::not_replaceable:
      return report.source + " is read-only, or not yours to replace" + reason +
             "; it was left as it is, and " + report.work + " holds the re-indented text";
    case StopCause::owner_not_kept:
      return report.source +
             " belongs to another user or group, or has an access list, that velt cannot give"
             " its new version" +
             reason + "; it was left as it is, and " + report.work +
             ", readable by you alone, holds the re-indented text";
    case StopCause::changed_meanwhile:
      return report.source + " was changed or replaced by another program during the run, or " +
             report.work +
             " was (error 32); velt kept what that program left, and replaced nothing";
    // Leaves the switch so that the error number decides the wording.
    case StopCause::unspecified: break;
  }
  // Needs report.long_line to be filled in: a default one still reads well, but says only "a line
  // would be longer than 254 characters once indented".
  if (report.stop.number == text_too_long) {
    return what_the_long_line_is(report.long_line) + " (error 303); " + fate_of_files(report);
  }
  return what_failed(report) + reason + "; " + fate_of_files(report);
}

}  // namespace

std::string dos_error_words(int number) {
  switch (number) {
    case file_not_found: return "file not found";
    case path_not_found: return "path not found";
    case too_many_open:
    case too_many_open_files: return "too many open files";
    case access_denied: return "access denied";
    case invalid_handle: return "invalid handle";
    case out_of_memory: return "not enough memory";
    case invalid_data: return "invalid data";
    case not_same_device: return "not the same device";
    case write_protected: return "write-protected";
    case write_fault: return "write fault";
    case read_fault: return "read fault";
    case general_failure: return "general failure";
    case sharing_violation: return "sharing violation";
    case disk_full: return "disk full";
    case not_supported: return "not supported";
    case broken_pipe: return "broken pipe";
    // The empty result makes in_brackets show the number alone, without a stray comma.
    default: return {};
  }
}

std::string reason_for(int number, const std::string& system_words) {
  return system_words.empty() ? dos_error_words(number) : system_words;
}

std::string stop_line(const StopReport& report) { return "velt: " + line_for_cause(report) + "\n"; }

}  // namespace velt
