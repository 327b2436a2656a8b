// Reading a file's convention against laying it out, in bytes per second: the reading scans
// the first MB of every file once more, so it must cost a small share of the layout's time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "bench/bench_source.h"
#include "format/convention.h"
#include "format/format_source.h"

namespace velt {
namespace {

/// The first MB of the program in VELT_BENCH_SOURCE, where that names a file; else about 1 MB
/// of blocks in steps of 4 blanks.
const std::string& program() {
  static const std::string text = [] {
    const char* const lines[] = {
        "SUB ShowTotal (Amount!, Row%)",
        "    FOR Index% = 1 TO 120 STEP 2",
        "        IF Amount! >= 100 AND Row% <> 0 THEN",
        "            PRINT \"Over: \"; Amount!   ' keep the running count",
        "        ELSE",
        "            Total# = 0",
        "        END IF",
        "    NEXT",
        "Done: END SUB",
    };
    return bench_source_or(lines, convention_bytes).substr(0, convention_bytes);
  }();
  return text;
}

void reading_the_convention(benchmark::State& state) {
  const std::string_view text = program();
  for (auto _ : state) benchmark::DoNotOptimize(read_convention(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(reading_the_convention)->Unit(benchmark::kMillisecond);

void laying_out(benchmark::State& state) {
  const std::string_view text = program();
  for (auto _ : state) benchmark::DoNotOptimize(format_source(text, FormatOptions{}).text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(laying_out)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velt

BENCHMARK_MAIN();
