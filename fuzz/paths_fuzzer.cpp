// libFuzzer target: the fast path against the general rules. Both take the same bytes, with
// the same settings, and must leave the same work file, console, stop, host calls and state.
//
// The first input byte chooses the settings: indent step (byte % 10), separators (byte & 0x80),
// and the size of the host's reads (bits 4 to 6). The second, where it is not 0, makes that
// write (its low four bits, from 1) fail with 39 in both. The rest is the source file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/pass_outcome.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "the fast path differs from the general rules: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  velt::PassSettings settings;
  settings.options.indent_step = static_cast<std::uint16_t>(data[0] % 10);
  settings.options.separators_on = (data[0] & 0x80) != 0;
  settings.read_limit = std::size_t{1} << (((data[0] >> 4) & 7) + 3);  // 8 to 1024
  settings.failing_nth = data[1] == 0 ? 0 : (data[1] & 15) + 1;
  const std::string source(reinterpret_cast<const char*>(data) + 2, size - 2);
  const velt::PassOutcome general =
      velt::outcome_of_pass(source, settings, velt::LinePath::general_rules_only);
  const velt::PassOutcome fast = velt::outcome_of_pass(source, settings, velt::LinePath::fast);
  require(fast.stop == general.stop, "the stop");
  require(fast.work == general.work, "the work file's bytes");
  require(fast.console == general.console, "the console");
  require(fast.calls == general.calls, "the host calls");
  // A write that fails stops the run within a line, which the fast path has taken whole.
  require(general.stop == velt::disk_full ||
              (fast.level == general.level && fast.previous_head == general.previous_head),
          "the state");
  return 0;
}
