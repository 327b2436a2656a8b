#pragma once
// What velt says on standard error when a run ends without re-indenting the file, or when a
// fatal stop ended it: the files by name, what happened in the user's words, and what became of
// the files.

#include <cstddef>
#include <string>

#include "common/fatal_stop.h"

namespace velt {

/// Where a fatal stop left the files.
enum class FilesAfterStop {
  untouched,        ///< no work file was made yet
  partial_result,   ///< the work file holds the lines re-indented before the stop
  complete_result,  ///< the work file holds the whole result; the source was not replaced
  source_replaced,  ///< the result took the source's place before the stop
};

/// The line a stop with 303 was met at, read again from the start.
struct LongLine {
  std::size_t number = 0;     ///< from 1; 0 where it could not be found again
  bool as_it_stands = false;  ///< longer than 254 characters even without indentation
};

struct StopReport {
  FatalStop stop;
  std::string reason;  ///< the system's words for the failure, "" where it gave none
  std::string source;  ///< the source's name as the user knows it (printable)
  std::string work;    ///< the work file's name (printable)
  FilesAfterStop files = FilesAfterStop::untouched;
  LongLine long_line;
};

/// Words for a DOS error number ("access denied"); "" for a number of velt's own.
std::string dos_error_words(int number);
/// `system_words` where there are any, else the words for `number`.
std::string reason_for(int number, const std::string& system_words);

/// The line for a fatal stop: "velt: ...\n".
std::string stop_line(const StopReport& report);

}  // namespace velt
