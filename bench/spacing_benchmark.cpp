// The spacing rule on a program held in memory, in lines and bytes per second: each line read
// as tokens and spaced into one output, as laying out the inside of lines will do it. Together
// with keyword case it must cost at most half the layout's time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_source.h"
#include "format/keywords.h"
#include "format/token_spacing.h"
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
        "  FOR Index%=1 TO 120 STEP 2",
        "IF Amount!>=100 AND Row%<>0 THEN PRINT \"Over: \";Amount! ELSE Total#=0",
        "  Amount! = Amount!+Price!*3.5E-2   ' keep the running count",
        "Colour& = _RGB32(&HFF, &O17, 255):LOCATE 1,1:PRINT#1,USING \"##.##\";x#",
        "10 DATA 1, \"a:b\", 3 : REM the table",
        "  LINE (0,0)-STEP(Player.Score,-1),4,BF",
        "Done: END SUB",
    };
    return bench_source_or(lines, 4'000'000);
  }();
  return text;
}

bool is_keyword(std::string_view word) { return find_keyword(word).has_value(); }

bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

void line_by_line(benchmark::State& state) {
  const std::string_view text = program();
  std::vector<Token> tokens;
  std::string out;
  out.reserve(text.size() * 2);
  std::int64_t lines = 0;
  for (auto _ : state) {
    out.clear();
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      end = end == std::string_view::npos ? text.size() : end;
      std::size_t code_end = end > at && text[end - 1] == '\r' ? end - 1 : end;
      std::size_t code_begin = at;
      while (code_begin < code_end && is_blank(text[code_begin])) ++code_begin;
      while (code_end > code_begin && is_blank(text[code_end - 1])) --code_end;
      const std::string_view code = text.substr(code_begin, code_end - code_begin);
      read_tokens(code, tokens, WordTest(is_keyword));
      if (!tokens.empty()) append_spaced_line(out, code, tokens);
      out += '\n';
      ++lines;
      at = end + 1;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(line_by_line)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velt

BENCHMARK_MAIN();
