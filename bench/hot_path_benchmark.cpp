// The reader, the rules and the writer over a program held in memory, in bytes per second of
// source: regressions in the hot path, and in the general rules, show up here without a disk
// in the way.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bench/bench_source.h"
#include "common/console.h"
#include "common/run_types.h"
#include "common/short_text.h"
#include "host/host.h"
#include "reformat/reformat_lines.h"
#include "run/run.h"
#include "textfile/text_file.h"

namespace velt {
namespace {

/// A host that serves one file from memory and throws away what is written to another, so
/// that nothing but the tool's own work is measured.
class BenchHost final : public Host {
 public:
  static constexpr Handle source_handle = 3;
  static constexpr Handle work_handle = 4;
  static constexpr Handle directory_handle = 5;

  explicit BenchHost(std::string_view source) : source_(source) {}

  // Every DOS name stands as given, found, as a file system's own search would give it: no
  // listing is matched.
  bool find_dos_name(std::string_view dos_name, HostName& name) override {
    name.path = std::string(dos_name);
    name.found = true;
    return true;
  }
  int lock(Handle) override { return ok; }
  int identify(Handle, FileIdentity& identity) override {
    identity = {};
    return ok;
  }
  int read(Handle, std::span<char> into, std::size_t& got) override {
    got = std::min(into.size(), source_.size() - position_);
    std::memcpy(into.data(), source_.data() + position_, got);
    position_ += got;
    return ok;
  }
  int write(Handle, std::span<const char> data) override {
    written_ += data.size();
    benchmark::DoNotOptimize(data.data());
    return ok;
  }
  int sync(Handle) override { return ok; }
  int close(Handle) override { return ok; }
  // By an open directory: the one file served, and the one thrown away, whatever the names.
  int open_directory(std::string_view, Handle& directory) override {
    directory = directory_handle;
    return ok;
  }
  int open_subdirectory(Handle, std::string_view, Handle& subdirectory) override {
    subdirectory = directory_handle;
    return ok;
  }
  int close_directory(Handle) override { return ok; }
  int list_entries(Handle, std::vector<DirectoryEntry>& entries) override {
    entries.clear();
    return ok;
  }
  int open_read_at(Handle, std::string_view, Links, Handle& handle) override {
    position_ = 0;
    handle = source_handle;
    return ok;
  }
  int identify_at(Handle, std::string_view, Links, FileIdentity& identity) override {
    identity = {};
    return ok;
  }
  int may_replace_at(Handle, std::string_view) override { return ok; }
  int create_at(Handle, std::string_view, Handle& handle) override {
    handle = work_handle;
    return ok;
  }
  int create_temporary_at(Handle, std::string_view beside, std::string& name,
                          Handle& handle) override {
    name = beside;
    handle = work_handle;
    return ok;
  }
  int give_attributes(Handle, Handle, unsigned) override { return ok; }
  int remove_at(Handle, std::string_view) override { return ok; }
  int rename_at(Handle, std::string_view, std::string_view) override { return ok; }
  int exchange_at(Handle, std::string_view, std::string_view) override { return ok; }
  int sync_directory_at(Handle) override { return ok; }
  int sync_files_at(std::span<const FileAt>) override { return ok; }
  int kind_of(std::string_view, EntryKind& kind) override {
    kind = EntryKind::file;
    return ok;
  }
  int resolve_links(std::string_view path, std::string& target) override {
    target = path;
    return ok;
  }
  int may_follow_links(std::string_view, bool& may) override {
    may = true;
    return ok;
  }
  int current_directory(std::string& path) override {
    path.assign(1, '/');
    return ok;
  }
  int read_standard_input(std::string&) override { return ok; }
  int read_standard_input_some(std::span<char>, std::size_t& got) override {
    got = 0;
    return ok;
  }
  int write_standard_output(std::string_view) override { return ok; }
  void write_console(std::string_view) override {}
  void write_diagnostic(std::string_view) override {}
  bool console_is_terminal() override { return false; }
  std::uint64_t milliseconds() override { return 0; }

  std::size_t written() const { return written_; }

 private:
  std::string_view source_;
  std::size_t position_ = 0;
  std::size_t written_ = 0;
};

/// The program in VELT_BENCH_SOURCE, where that names a file (bench/generate.py makes them);
/// else about 4 MB of QuickBASIC as people leave it before tidying: ragged indents, tabs,
/// trailing blanks, every kind of block, CR LF line ends.
const std::string& program() {
  static const std::string text = [] {
    const char* const lines[] = {
        "DECLARE SUB ShowTotal (Amount!)",
        "SUB ShowTotal (Amount!)",
        "\t' print the total of the next record on the screen  ",
        "  FOR Index% = 1 TO 120",
        "      DO WHILE Row% < 24",
        "IF Amount! > 100 THEN",
        "\t\tPRINT \"Total over the limit: \"; Amount!   ",
        "   ELSE",
        "  Amount! = Amount! + Price! * 3   ' keep the running count",
        "        END IF",
        "  SELECT CASE Row%",
        "    CASE 1",
        " CALL UpdateScreen(Row%, Col%)",
        "END SELECT",
        "   IF Row% = 0 THEN Col% = 0",
        "    LOOP",
        "      WHILE NOT EOF(1)",
        "LINE INPUT #1, Buffer$",
        "    WEND",
        "  NEXT",
        "END SUB",
        "FUNCTION Scaled# (Value#)",
        "    Scaled# = Value# * 1.5 + Offset#      ",
        "END FUNCTION",
    };
    return bench_source_or(lines, 4'000'000);
  }();
  return text;
}

RunOptions options_for(const benchmark::State& state) {
  RunOptions options;
  options.indent_step = static_cast<std::uint16_t>(state.range(0));
  options.separators_on = state.range(1) != 0;
  return options;
}

/// Reader, rules and writer together, as a run drives them, by the fast path (third argument
/// 0) or by the general rules alone (1).
void whole_pass(benchmark::State& state) {
  const RunOptions options = options_for(state);
  const auto path = state.range(2) != 0 ? LinePath::general_rules_only : LinePath::fast;
  BenchHost host(program());
  for (auto _ : state) {
    Console console(host, host);
    TextFiles files(host);
    TextFile source;
    TextFile work;
    files.open_text_file(source, "BIG.BAS", FileMode::read);
    files.open_text_file(work, "BIG.LST", FileMode::create);
    ReformatState reformat_state;
    reformat_all_lines(files, source, work, options, console, reformat_state, path);
    files.close(work);
    files.close(source);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program().size()));
}

/// A whole run over the program, with its marks and messages.
void whole_run(benchmark::State& state) {
  BenchHost host(program());
  for (auto _ : state) benchmark::DoNotOptimize(run(ShortText(" BIG"), host));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program().size()));
}

BENCHMARK(whole_pass)
    ->Args({2, 0, 0})
    ->Args({4, 1, 0})
    ->Args({4, 0, 0})
    ->Args({2, 1, 0})
    ->Args({2, 0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(whole_run)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velt

BENCHMARK_MAIN();
