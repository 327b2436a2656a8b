// The keyword lookup and spelling over the words of a program, in lookups per second: the
// rule that cases keywords asks for every word of every line.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ascii/ascii.h"
#include "bench/bench_source.h"
#include "format/keywords.h"
#include "format/names.h"

namespace velt {
namespace {

/// The program in VELT_BENCH_SOURCE, where that names a file (bench/generate.py makes them);
/// else lines as QuickBASIC and QB64 programs hold them: keywords, built-ins, QB64 names,
/// metacommands, and more names of the program's own than keywords.
std::string program() {
  if (const char* path = std::getenv("VELT_BENCH_SOURCE")) return file_contents(path);
  const char* const lines[] = {
      "'$INCLUDE: 'common.bi'",
      "$NOPREFIX",
      "DECLARE SUB ShowTotal (Amount!)",
      "DIM SHARED Screen.Width AS INTEGER, PlayerName$",
      "SUB ShowTotal (Amount!)",
      "  FOR Index% = 1 TO 120 STEP 2",
      "    IF Amount! > 100 AND NOT Done% THEN",
      "      PRINT \"Total: \"; LEFT$(Buffer$, 10); USING \"###.##\"; Amount!",
      "    ELSEIF Row% MOD 2 = 0 THEN",
      "      Amount! = Amount! + Price! * 3 ' keep the running count",
      "    END IF",
      "    SELECT CASE Row%",
      "      CASE 1: CALL UpdateScreen(Row%, Col%)",
      "      CASE ELSE: Col% = LEN(RTRIM$(Buffer$)) + INSTR(Buffer$, \",\")",
      "    END SELECT",
      "  NEXT Index%",
      "  DO WHILE NOT EOF(1)",
      "    LINE INPUT #1, Buffer$",
      "    k& = _KEYHIT: IF k& = 27 THEN EXIT DO",
      "    _PUTIMAGE (0, 0), Sprite&, _DEST",
      "    COLOR _RGB32(255, 128, 0): _PRINTSTRING (x%, y%), MID$(Buffer$, 2, 3)",
      "  LOOP UNTIL Count& >= MaxCount& OR _EXIT",
      "END SUB",
      "FUNCTION Scaled# (Value#)",
      "  Scaled# = Value# * 1.5 + Offset# - SQR(ABS(Value#)) / CDBL(Level%)",
      "END FUNCTION",
  };
  std::string bytes;
  for (int i = 0; i < 100; ++i) {
    for (const char* line : lines) bytes.append(line).append("\r\n");
  }
  return bytes;
}

/// The words of `text` outside strings and comments, with their type suffixes, and
/// metacommands with their "$": views into the text, read in its order, as a reader gives them.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t close = text.find_first_of("\"\n", i + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (c == '\'') {
      i = text.find('\n', i);
      if (i == std::string_view::npos) i = text.size();
    } else if (ascii::is_letter(c) || c == '_' || c == '$') {
      std::size_t end = i + 1;
      while (end < text.size() && is_name_byte(text[end])) ++end;
      while (end < text.size() && is_type_suffix(text[end])) ++end;
      words.emplace_back(text.substr(i, end - i));
      i = end;
    } else {
      ++i;
    }
  }
  return words;
}

const std::vector<std::string_view>& words() {
  static const std::string text = program();
  static const std::vector<std::string_view> all = words_of(text);
  return all;
}

/// Every word looked up, before $NOPREFIX (0) or after it (1).
void find_keywords(benchmark::State& state) {
  const NoPrefix no_prefix = state.range(0) != 0 ? NoPrefix::on : NoPrefix::off;
  std::int64_t found = 0;
  for (auto _ : state) {
    for (const std::string_view word : words()) found += find_keyword(word, no_prefix) ? 1 : 0;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words().size()));
  state.counters["keywords"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

/// Every word looked up and, where it is a keyword, spelled in camel case into a line.
void spell_keywords(benchmark::State& state) {
  std::string line;
  for (auto _ : state) {
    line.clear();
    for (const std::string_view word : words()) {
      if (const std::optional<Keyword> keyword = find_keyword(word)) {
        append_keyword(line, word, *keyword, KeywordCase::camel);
      } else {
        line += word;
      }
    }
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words().size()));
}

BENCHMARK(find_keywords)->Arg(0)->Arg(1);
BENCHMARK(spell_keywords);

}  // namespace
}  // namespace velt

BENCHMARK_MAIN();
