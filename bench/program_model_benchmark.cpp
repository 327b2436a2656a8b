// The program model on a program of about 70,000 lines in a main file and its includes: a
// reading from nothing, a reading again with nothing changed, and one after a one-line change
// in one include, in milliseconds per reading.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program/program_model.h"
#include "testing/memory_source_files.h"

namespace velt::program {
namespace {

using MemoryFiles = MemorySourceFiles;

constexpr int include_count = 7;
constexpr int procedures_per_include = 500;  // of 20 lines: 70,000 lines in all

/// An include of SUBs and FUNCTIONs over shared names, local ones and calls across files.
std::string include_text(int file) {
  std::string text = "DIM SHARED Total" + std::to_string(file) + " AS LONG, Names" +
                     std::to_string(file) + "$(100)\n";
  for (int index = 0; index < procedures_per_include; ++index) {
    const std::string name = "Step" + std::to_string(file) + "x" + std::to_string(index);
    text += "SUB " + name + " (count AS INTEGER, label$)\n";
    text += "  DIM local AS LONG, row%, col%\n";
    text += "  FOR row% = 1 TO count\n";
    text += "    local = local + row% * 2\n";
    text += "    Total" + std::to_string(file) + " = Total" + std::to_string(file) + " + local\n";
    text += "    IF LEN(label$) > row% THEN Names" + std::to_string(file) + "$(row%) = label$\n";
    text += "  NEXT row%\n";
    text += "  SELECT CASE col%\n";
    text += "    CASE 0: col% = 1\n";
    text += "    CASE ELSE: col% = col% + 1\n";
    text += "  END SELECT\n";
    text += "  DO WHILE col% < 10\n";
    text += "    col% = col% + 1\n";
    text += "  LOOP\n";
    text += "  PRINT \"Step \"; label$; local\n";
    if (index > 0) {
      text += "  Step" + std::to_string(file) + "x" + std::to_string(index - 1) + " 1, label$\n";
    } else {
      text += "  PRINT Total0\n";
    }
    text += "  result = Value" + std::to_string(file) + "(local)\n";
    text += "  PRINT result\n";
    text += "  ' a comment line\n";
    text += "END SUB\n";
  }
  text += "FUNCTION Value" + std::to_string(file) + "& (n AS LONG)\n  Value" +
          std::to_string(file) + "& = n * 2\nEND FUNCTION\n";
  return text;
}

void put_program(MemoryFiles& files) {
  std::string main;
  for (int file = 0; file < include_count; ++file) {
    const std::string name = "part" + std::to_string(file) + ".bi";
    main += "'$INCLUDE: '" + name + "'\n";
    files.put("/p/" + name, include_text(file));
  }
  main += "Step0x10 2, \"go\"\nPRINT Total0; Total6\n";
  files.put("/p/main.bas", main);
}

void BM_ReadTheProgram(benchmark::State& state) {
  MemoryFiles files;
  put_program(files);
  for (auto _ : state) {
    ProgramModel model;
    model.build("/p/main.bas", files);
    benchmark::DoNotOptimize(model.occurrences().data());
  }
}
BENCHMARK(BM_ReadTheProgram)->Unit(benchmark::kMillisecond);

/// What a request asks when no file changed since the last.
void BM_ReadAgainUnchanged(benchmark::State& state) {
  MemoryFiles files;
  put_program(files);
  ProgramModel model;
  model.build("/p/main.bas", files);
  for (auto _ : state) {
    model.build("/p/main.bas", files);
    benchmark::DoNotOptimize(model.occurrences().data());
  }
}
BENCHMARK(BM_ReadAgainUnchanged)->Unit(benchmark::kMillisecond);

void BM_ReadAgainAfterAOneLineChange(benchmark::State& state) {
  MemoryFiles files;
  put_program(files);
  ProgramModel model;
  model.build("/p/main.bas", files);
  const std::string before = include_text(3);
  std::string after = before;
  after.insert(after.find("  ' a comment line\n"), "  local = local + 1\n");
  bool changed = false;
  for (auto _ : state) {
    state.PauseTiming();
    changed = !changed;
    files.put("/p/part3.bi", changed ? after : before);
    state.ResumeTiming();
    model.build("/p/main.bas", files);
    benchmark::DoNotOptimize(model.occurrences().data());
  }
}
BENCHMARK(BM_ReadAgainAfterAOneLineChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velt::program

BENCHMARK_MAIN();
