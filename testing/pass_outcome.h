#pragma once
// A pass of the line rules over a source held in memory, and everything it leaves: for the
// tests and the fuzzer that hold the fast path to what the general rules do.

#include <cstddef>
#include <string>
#include <vector>

#include "reformat/reformat_lines.h"
#include "testing/faulty_host.h"

namespace velt {

/// Everything a pass over a source leaves: the host calls in order (the sizes of the reads and
/// writes among them), the console, the work file, the stop and the state.
struct PassOutcome {
  std::vector<std::string> calls;
  std::string console;
  std::string work;
  int stop = 0;
  unsigned level = 0;
  std::string previous_head;
};

struct PassSettings {
  RunOptions options;
  std::size_t read_limit = 1024;  ///< the most bytes a read of the host gives
  HostOp failing = HostOp::write;
  int failing_nth = 0;  ///< that call (from 1) of `failing` fails with 39; 0 for none
};

/// Reformats `source` into a work file by `path`, as a run does after opening both files, and
/// after a fatal stop stores what is held back and closes them. Throws std::logic_error where
/// the files cannot be opened, which no source can cause.
PassOutcome outcome_of_pass(const std::string& source, const PassSettings& settings, LinePath path);

}  // namespace velt
