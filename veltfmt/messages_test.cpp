#include "veltfmt/messages.h"

#include <gtest/gtest.h>

#include "host/memory_host.h"

namespace velt {
namespace {

TEST(StandardOutputFailure, UsesTheSystemsWordsAndSaysNothingOfABrokenPipe) {
  MemoryHost host;
  EXPECT_EQ(standard_output_failure(host, disk_full),
            "veltfmt: standard output: no space left on the device\n");
  host.refuse_standard_output(invalid_handle, "Bad file descriptor");
  EXPECT_EQ(standard_output_failure(host, invalid_handle),
            "veltfmt: standard output: Bad file descriptor\n");
  EXPECT_EQ(standard_output_failure(host, broken_pipe), "");
}

}  // namespace
}  // namespace velt
