// The token reader on a program held in memory, in tokens and bytes per second: line by line
// into one vector, as laying out the inside of lines reads them, and the whole text at once.
// A later pass over keyword case and spacing must cost at most half the layout's time, and
// reading is the most of it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_source.h"
#include "format/tokens.h"

namespace velt {
namespace {

/// The program in VELT_BENCH_SOURCE, where that names a file (bench/generate.py makes them);
/// else about 4 MB of lines with every kind of token.
const std::string& program() {
  static const std::string text = [] {
    const char* const lines[] = {
        "SUB ShowTotal (Amount!, Row%)",
        "\t' print the total of the next record on the screen  ",
        "  FOR Index% = 1 TO 120 STEP 2",
        "IF Amount! >= 100 AND Row% <> 0 THEN PRINT \"Over: \"; Amount! ELSE Total# = 0",
        "  Amount! = Amount! + Price! * 3.5E-2   ' keep the running count",
        "Colour& = _RGB32(&HFF, &O17, 255): LOCATE 1, 1: PRINT #1, USING \"##.##\"; x#",
        "10 DATA 1, \"a:b\", 3 : REM the table",
        "  Player.Score = Player.Score - -1 + LEFT$(Name$, 2) _",
        "    + CHR$(13)",
        "Done: END SUB",
    };
    return bench_source_or(lines, 4'000'000);
  }();
  return text;
}

void line_by_line(benchmark::State& state) {
  const std::string_view text = program();
  std::vector<Token> tokens;
  std::int64_t count = 0;
  for (auto _ : state) {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      end = end == std::string_view::npos ? text.size() : end;
      const std::size_t content_end = end > at && text[end - 1] == '\r' ? end - 1 : end;
      read_tokens(text.substr(at, content_end - at), tokens);
      count += static_cast<std::int64_t>(tokens.size());
      benchmark::DoNotOptimize(tokens.data());
      at = end + 1;
    }
  }
  state.SetItemsProcessed(count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void whole_text(benchmark::State& state) {
  const std::string_view text = program();
  std::vector<Token> tokens;
  std::int64_t count = 0;
  for (auto _ : state) {
    read_tokens(text, tokens);
    count += static_cast<std::int64_t>(tokens.size());
    benchmark::DoNotOptimize(tokens.data());
  }
  state.SetItemsProcessed(count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(line_by_line)->Unit(benchmark::kMillisecond);
BENCHMARK(whole_text)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velt

BENCHMARK_MAIN();
