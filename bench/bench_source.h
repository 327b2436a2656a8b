#pragma once
// The programs the microbenchmarks run on: a file that VELT_BENCH_SOURCE names, or lines of
// their own, repeated.

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>

namespace velt {

inline std::string file_contents(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot read ") + path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

/// The file VELT_BENCH_SOURCE names, where it names one (bench/generate.py makes them); else
/// `lines`, each ended with CR LF, over and over until there are at least `size` bytes.
inline std::string bench_source_or(std::span<const char* const> lines, std::size_t size) {
  if (const char* path = std::getenv("VELT_BENCH_SOURCE")) return file_contents(path);
  std::string bytes;
  while (bytes.size() < size) {
    for (const char* line : lines) bytes.append(line).append("\r\n");
  }
  return bytes;
}

}  // namespace velt
