/*
 * Runs one reformatting pass from IN.BAS to OUT.LST on a memory host wrapped in one that can fail
 * a chosen call, then gathers what both hosts recorded.
 */
#include "testing/pass_outcome.h"

#include <stdexcept>

#include "common/console.h"
#include "common/fatal_stop.h"
#include "testing/memory_host.h"

namespace velt {

PassOutcome outcome_of_pass(const std::string& source, const PassSettings& settings,
                            LinePath path) {
  MemoryHost memory;
  memory.put_file("IN.BAS", source);
  memory.limit_reads_to(settings.read_limit);
  FaultyHost host(memory);
  if (settings.failing_nth != 0) host.fail(settings.failing, settings.failing_nth, disk_full);
  PassOutcome outcome;
  {
    Console console(host, host);
    TextFiles files(host);
    TextFile in;
    TextFile out;
    if (!files.open_text_file(in, "IN.BAS", FileMode::read) ||
        !files.open_text_file(out, "OUT.LST", FileMode::create)) {
      throw std::logic_error("the pass's files did not open");
    }
    ReformatState state;
    try {
      reformat_all_lines(files, in, out, settings.options, console, state, path);
      // Closing stays inside the try, so a FatalStop thrown by it is handled like one from the
      // pass.
      files.close_all_registered();
    } catch (const FatalStop& stop) {
      outcome.stop = files.store_held_back_output(stop.number);
      files.close_all_after_stop();
    }
    console.flush();
    outcome.level = state.level;
    // Copied into a string because the state ends with this block, while the outcome outlives it.
    outcome.previous_head = std::string(state.previous_head.view());
  }
  outcome.calls = host.calls();
  outcome.console = memory.console();
  outcome.work = memory.contents("OUT.LST");
  return outcome;
}

}  // namespace velt
