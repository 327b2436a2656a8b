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
#include <vector>

#include "common/console.h"
#include "common/fatal_stop.h"
#include "host/faulty_host.h"
#include "host/memory_host.h"
#include "reformat/reformat_lines.h"

namespace {

struct Outcome {
  std::vector<std::string> calls;
  std::string console;
  std::string work;
  int stop = 0;
  unsigned level = 0;
  std::string previous_head;
};

Outcome outcome_of(const std::string& source, const velt::RunOptions& options,
                   std::size_t read_limit, int failing_write, velt::LinePath path) {
  velt::MemoryHost memory;
  memory.put_file("IN.BAS", source);
  memory.limit_reads_to(read_limit);
  velt::FaultyHost host(memory);
  if (failing_write != 0) host.fail(velt::HostOp::write, failing_write, velt::disk_full);
  Outcome outcome;
  {
    velt::Console console(host);
    velt::TextFiles files(host);
    velt::TextFile in;
    velt::TextFile out;
    if (!files.open_text_file(in, "IN.BAS", velt::FileMode::read) ||
        !files.open_text_file(out, "OUT.LST", velt::FileMode::create)) {
      std::abort();
    }
    velt::ReformatState state;
    try {
      velt::reformat_all_lines(files, in, out, options, console, state, path);
      files.close_all_registered();
    } catch (const velt::FatalStop& stop) {
      outcome.stop = files.store_held_back_output(stop.number);
      files.close_all_after_stop();
    }
    console.flush();
    outcome.level = state.level;
    outcome.previous_head = std::string(state.previous_head.view());
  }
  outcome.calls = host.calls();
  outcome.console = memory.console();
  outcome.work = memory.contents("OUT.LST");
  return outcome;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "the fast path differs from the general rules: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  velt::RunOptions options;
  options.indent_step = static_cast<std::uint16_t>(data[0] % 10);
  options.separators_on = (data[0] & 0x80) != 0;
  const std::size_t read_limit = std::size_t{1} << (((data[0] >> 4) & 7) + 3);  // 8 to 1024
  const int failing_write = data[1] == 0 ? 0 : (data[1] & 15) + 1;
  const std::string source(reinterpret_cast<const char*>(data) + 2, size - 2);
  const Outcome general =
      outcome_of(source, options, read_limit, failing_write, velt::LinePath::general_rules_only);
  const Outcome fast = outcome_of(source, options, read_limit, failing_write, velt::LinePath::fast);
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
