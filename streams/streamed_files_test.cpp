#include "streams/streamed_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "host/posix_host.h"
#include "testing/scratch_directory.h"

namespace velt {
namespace {

/// A scratch directory for the streams over the POSIX host.
class PosixHostFiles : public ScratchDirectory {};

std::string pattern(std::size_t size, char first) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i * 13 % 23);
  return bytes;
}

TEST_F(PosixHostFiles, FilesWrittenOneAfterAnotherAreWholeAndReadBackAsWritten) {
  // Several megabytes each, in the text-file layer's small writes, through one host: every
  // file is complete when closed, synced first or not; streamed, whatever the reader and writer
  // threads of the one before are doing.
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed" : "direct");
    PosixHost system;
    StreamedFiles streams(system, PosixHost::fault_in_pages);
    Host& host = streamed ? static_cast<Host&>(streams) : system;
    const Handle directory = open_scratch(host);
    const char* const names[] = {"A.LST", "B.LST", "C.LST"};
    for (std::size_t n = 0; n < 3; ++n) {
      const std::string bytes = pattern(3'000'000 + n * 77'777, static_cast<char>('a' + n));
      Handle handle = no_handle;
      ASSERT_EQ(host.create_at(directory, names[n], handle), ok);
      for (std::size_t at = 0; at < bytes.size(); at += 1022) {
        const std::size_t count = std::min<std::size_t>(1022, bytes.size() - at);
        ASSERT_EQ(host.write(handle, std::span(bytes).subspan(at, count)), ok);
      }
      if (n != 2) {
        ASSERT_EQ(host.sync(handle), ok);
      }
      ASSERT_EQ(host.close(handle), ok);
      EXPECT_EQ(contents(path(names[n])), bytes) << names[n];

      ASSERT_EQ(host.open_read_at(directory, names[n], Links::not_followed, handle), ok);
      std::string read_back;
      char piece[1024];
      std::size_t got = 0;
      while (host.read(handle, piece, got) == ok && got > 0) read_back.append(piece, got);
      EXPECT_EQ(host.close(handle), ok);
      EXPECT_EQ(read_back, bytes) << names[n];
    }
    EXPECT_EQ(host.close_directory(directory), ok);
  }
}

}  // namespace
}  // namespace velt
