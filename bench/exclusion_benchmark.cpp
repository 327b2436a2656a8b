// veltfmt's --exclude patterns on what a backtracking matcher takes exponential time on: runs of
// `*a` against a long name, and tens of thousands of `**/` against a deep path. Each case prints
// its median time against a budget; no test asserts them.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "veltfmt/exclusion.h"

namespace {

/// Runs `work` `rounds` times and prints the median time against `budget_ms`; false where it
/// is over it or `work` gave a wrong answer.
bool measure(const char* what, double budget_ms, const std::function<bool()>& work) {
  std::vector<double> times;
  bool right = true;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    right = work() && right;
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const bool within = right && median <= budget_ms;
  std::printf("%-62s %9.3f ms (budget %7.1f)  %s\n", what, median, budget_ms,
              !right   ? "WRONG RESULT"
              : within ? "ok"
                       : "OVER BUDGET");
  return within;
}

}  // namespace

int main() {
  bool within = true;
  const std::string name = std::string(250, 'a') + ".bas";
  within &= measure("*a*a*a*a*a*b against a 254-byte name", 1,
                    [&] { return !velt::excluded_by("*a*a*a*a*a*b", name, false); });
  std::string stars;
  for (int i = 0; i < 100; ++i) stars += "*a";
  within &= measure("(*a) x 100, then b, against a 254-byte name", 5,
                    [&] { return !velt::excluded_by(stars + "b", name, false); });

  std::string deep;
  for (int depth = 0; depth < 40; ++depth) deep += "folder" + std::to_string(depth) + "/";
  std::string directories;
  for (int i = 0; i < 40'000; ++i) directories += "**/";
  within &= measure("(**/) x 40,000, then x.bas, against a 40-deep path", 100, [&] {
    return !velt::excluded_by(directories + "x.bas", deep + "y.bas", false);
  });
  within &= measure("(**/) x 40,000, then y.bas, against a 40-deep path", 100, [&] {
    return velt::excluded_by(directories + "y.bas", deep + "y.bas", false);
  });
  std::string runs;
  for (int i = 0; i < 1'000; ++i) runs += "**a";
  within &= measure("(**a) x 1,000, then b, against a 40-deep path of a", 20, [&] {
    std::string path;
    for (int depth = 0; depth < 40; ++depth) path += std::string(6, 'a') + "/";
    return !velt::excluded_by(runs + "b", path + "aaa", false);
  });

  std::printf(within ? "all within budget\n" : "some over budget\n");
  return within ? 0 : 1;
}
