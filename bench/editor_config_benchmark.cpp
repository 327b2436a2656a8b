// The .editorconfig reader on what could make it slow or large: globs that a backtracking
// matcher takes exponential time on, choices that would expand to millions of globs, long
// integers for a range, and a thousand nested folders that each hold a file. Each case prints
// its time and its peak heap against a budget; no test asserts them.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "settings/editor_config_lookup.h"
#include "settings/glob.h"

namespace {

// The heap in use and its peak, counted by the global allocation functions.
std::size_t heap_now = 0;
std::size_t heap_peak = 0;

struct Budget {
  double milliseconds;
  std::size_t heap_bytes;
};

/// Runs `work` `rounds` times and prints the median time and the peak heap against `budget`;
/// false where one is over it.
bool measure(const char* what, int rounds, Budget budget, const std::function<void()>& work) {
  std::vector<double> times;
  const std::size_t heap_before = heap_now;
  heap_peak = heap_now;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const std::size_t heap = heap_peak - heap_before;
  const bool within = median <= budget.milliseconds && heap <= budget.heap_bytes;
  std::printf("%-58s %9.3f ms (budget %7.1f)  %9zu KB heap (budget %7zu)  %s\n", what, median,
              budget.milliseconds, heap / 1024, budget.heap_bytes / 1024,
              within ? "ok" : "OVER BUDGET");
  return within;
}

bool glob_case(const char* what, const std::string& pattern, const std::string& path, bool expected,
               Budget budget) {
  bool right = true;
  const bool within = measure(what, 5, budget, [&] {
    const std::optional<velt::Glob> glob = velt::Glob::compile(pattern, true);
    right = right && glob && glob->matches(path) == expected;
  });
  if (!right) std::printf("  WRONG RESULT\n");
  return within && right;
}

/// Folders held in memory, each with its text: the lookup's one way to the files.
class FoldersInMemory final : public velt::EditorConfigFolders {
 public:
  std::map<std::string, std::string> texts;
  Found read_in(std::string_view folder, const std::optional<velt::FileIdentity>&) override {
    Found found;
    const auto text = texts.find(std::string(folder));
    if (text == texts.end()) return found;
    found.outcome = Found::Outcome::text;
    found.text = text->second;
    return found;
  }
};

}  // namespace

void* operator new(std::size_t size) {
  // The size is kept in front of the block, so that delete can count it off.
  void* block = std::malloc(size + sizeof(std::max_align_t));
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  heap_now += size;
  heap_peak = std::max(heap_peak, heap_now);
  return static_cast<char*>(block) + sizeof(std::max_align_t);
}

void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - sizeof(std::max_align_t);
  heap_now -= *static_cast<std::size_t*>(block);
  std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

int main() {
  bool within = true;
  const std::string long_a(100'000, 'a');

  std::string stars;
  for (int i = 0; i < 20; ++i) stars += "*a";
  within &=
      glob_case("*a*a*a*a*a*b against 100,000 a", "*a*a*a*a*a*b", long_a, false, {20, 64 * 1024});
  within &= glob_case("(*a) x 20, then b, against 100,000 a", stars + "b", long_a, false,
                      {50, 64 * 1024});
  within &= glob_case("**a**a**a**a**b against 100,000 a/", "**a**a**a**a**b",
                      std::string(50'000, 'a') + std::string(50'000, '/'), false, {20, 64 * 1024});

  std::string choices;
  for (int i = 0; i < 40; ++i) choices += "{a,b,*}";
  within &= glob_case("{a,b,*} x 40 (3^40 expansions) against 100,000 a", choices + "c", long_a,
                      false, {200, 256 * 1024});

  std::string nested = "x";
  for (int i = 0; i < velt::Glob::deepest_nesting; ++i) nested = "{a," + nested + "}";
  within &= glob_case("choices nested 64 deep", nested, "x", true, {5, 256 * 1024});

  within &= glob_case("*{1..99999} against 100,000 digits", "*{1..99999}",
                      std::string(99'990, '0') + "12345", true, {50, 64 * 1024});

  // A thousand nested folders, each with a file of one section: every file is consulted.
  FoldersInMemory folders;
  std::string folder = "/p";
  for (int depth = 0; depth < 1000; ++depth) {
    folder += "/d" + std::to_string(depth);
    folders.texts[folder] = "[*.bas]\nindent_size = " + std::to_string(depth % 9 + 1) + "\n";
  }
  within &= measure("1,000 nested folders, each with a file: 1,000 files looked up", 3,
                    {300, 4 * 1024 * 1024}, [&] {
                      velt::EditorConfigLookup lookup(folders);
                      for (int file = 0; file < 1000; ++file) {
                        lookup.look_up(folder + "/f" + std::to_string(file) + ".bas");
                      }
                    });
  FoldersInMemory one_file;
  one_file.texts["/p"] = "root = true\n[*.bas]\nindent_size = 4\n";
  within &= measure("1,000 nested folders, one file at the top: 1,000 files", 3,
                    {100, 4 * 1024 * 1024}, [&] {
                      velt::EditorConfigLookup lookup(one_file);
                      for (int file = 0; file < 1000; ++file) {
                        lookup.look_up(folder + "/f" + std::to_string(file) + ".bas");
                      }
                    });

  std::printf(within ? "all within budget\n" : "some over budget\n");
  return within ? 0 : 1;
}
