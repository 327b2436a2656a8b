#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "host/read_ahead.h"
#include "host/write_behind.h"

namespace velt {
namespace {

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + i * 7 % 26);
  return bytes;
}

/// A file to read: its bytes, handed out in pieces of at most `piece`, and a failure with
/// `error` once `fail_at` bytes have been handed out.
struct SourceFile {
  std::string bytes;
  std::size_t piece = 100'000;
  std::size_t fail_at = std::string::npos;
  int error = 0;
  std::size_t position = 0;

  int fetch(std::span<char> into, std::size_t& got) {
    if (position >= fail_at) return error;
    got = std::min({into.size(), piece, bytes.size() - position, fail_at - position});
    std::copy_n(bytes.data() + position, got, into.data());
    position += got;
    return 0;
  }
};

std::string read_all(ReadAhead& reader, int& error) {
  std::string bytes;
  char chunk[1024];
  std::size_t got = 0;
  while ((error = reader.read(chunk, got)) == 0 && got > 0) bytes.append(chunk, got);
  return bytes;
}

TEST(ReadAhead, DeliversEveryByteInOrderThenTheEnd) {
  SourceFile file{pattern(1'000'003)};
  ReadAhead reader([&](std::span<char> into, std::size_t& got) { return file.fetch(into, got); });
  int error = -1;
  EXPECT_EQ(read_all(reader, error), file.bytes);
  EXPECT_EQ(error, 0);
  std::size_t got = 1;
  char byte;
  EXPECT_EQ(reader.read({&byte, 1}, got), 0);  // the end stays the end
  EXPECT_EQ(got, 0u);
}

TEST(ReadAhead, FailureComesAfterEveryByteBeforeIt) {
  SourceFile file{pattern(900'000), 100'000, 512'345, 30};
  ReadAhead reader([&](std::span<char> into, std::size_t& got) { return file.fetch(into, got); });
  int error = 0;
  EXPECT_EQ(read_all(reader, error), file.bytes.substr(0, 512'345));
  EXPECT_EQ(error, 30);
}

/// A file to write: what was stored, how far it was flushed, and a failure with `error` at
/// the store that would take it past `fail_at` bytes.
struct TargetFile {
  std::mutex mutex;
  std::string stored;
  int flushes = 0;
  std::uint64_t flushed = 0;  ///< where the flushed ranges, each following the last, end
  std::size_t fail_at = std::string::npos;
  int error = 0;

  int store(std::span<const char> data) {
    std::lock_guard lock(mutex);
    if (stored.size() + data.size() > fail_at) return error;
    stored.append(data.data(), data.size());
    return 0;
  }
  int flush(std::uint64_t from, std::uint64_t length) {
    std::lock_guard lock(mutex);
    ++flushes;
    if (from != flushed || from + length > stored.size()) return 99;  // a range out of turn
    flushed = from + length;
    return 0;
  }
};

TEST(WriteBehind, StoresEveryByteInOrderAndFlushesEveryFewMegabytes) {
  TargetFile file;
  const std::string bytes = pattern(20'000'017);
  {
    WriteBehind writer([&](std::span<const char> data) { return file.store(data); },
                       [&](std::uint64_t from, std::uint64_t length) { return file.flush(from, length); });
    for (std::size_t at = 0; at < bytes.size(); at += 1021) {
      ASSERT_EQ(writer.put(std::span(bytes).subspan(at, std::min<std::size_t>(1021, bytes.size() - at))), 0);
    }
    EXPECT_EQ(writer.drain(), 0);
  }
  EXPECT_EQ(file.stored, bytes);
  // Every step of the way, in order; the caller's sync does the rest.
  EXPECT_EQ(file.flushes, static_cast<int>(bytes.size() / WriteBehind::flush_step));
  EXPECT_GE(file.flushed, bytes.size() - WriteBehind::flush_step);
}

TEST(WriteBehind, FailureShowsUpLaterAndNothingIsStoredAfterIt) {
  TargetFile file;
  file.fail_at = 600'000;
  file.error = 39;
  const std::string bytes = pattern(2'000'000);
  WriteBehind writer([&](std::span<const char> data) { return file.store(data); },
                     [&](std::uint64_t from, std::uint64_t length) { return file.flush(from, length); });
  int first_error = 0;
  for (std::size_t at = 0; at < bytes.size() && first_error == 0; at += 1000) {
    first_error = writer.put(std::span(bytes).subspan(at, 1000));
  }
  EXPECT_EQ(first_error, 39);
  EXPECT_EQ(writer.drain(), 39);
  EXPECT_EQ(file.stored, bytes.substr(0, file.stored.size()));
  EXPECT_LE(file.stored.size(), 600'000u);
}

}  // namespace
}  // namespace velt
