#pragma once
// A scratch directory of the system's own, for tests of the POSIX host and what stands on it:
// made fresh for each test and removed with everything in it after.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "host/host.h"

namespace velt {

class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velt-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string path(std::string_view name) const { return (directory_ / name).string(); }

  /// The scratch directory, open on `host`.
  Handle open_scratch(Host& host) const {
    Handle directory = no_handle;
    EXPECT_EQ(host.open_directory(directory_.string(), directory), ok);
    return directory;
  }

  std::filesystem::path directory_;
};

/// The bytes of the file at `path`.
inline std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace velt
