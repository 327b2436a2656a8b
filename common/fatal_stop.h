#pragma once
// The single way to stop the run when an operation cannot be done.

#include <cstdint>

#include "common/short_text.h"
#include "host/dos_errors.h"

namespace velt {

/// What stopped the run, where the number alone does not tell the user what happened.
enum class StopCause : std::uint8_t {
  unspecified,
  unix_line_end,      ///< an LF that follows no CR
  nul_byte,           ///< a byte 0, which no text program holds
  not_replaceable,    ///< this user may not replace the source (read-only, or another's)
  owner_not_kept,     ///< the work file could not be given the source's owner, group or ACL
  changed_meanwhile,  ///< another process changed the source or the work file during the run
};

/// What `fatal_stop` throws. It is caught once, at the top of the process, which reports the
/// number, closes the files still open and ends with exit status 1.
struct FatalStop {
  int number;
  StopCause cause = StopCause::unspecified;
};

[[noreturn]] void fatal_stop(int number, StopCause cause = StopCause::unspecified);

/// The report's line: a few words, then "Error #" and the number in six digits.
ShortText fatal_report_line(int number);

}  // namespace velt
