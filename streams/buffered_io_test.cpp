#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "streams/read_ahead.h"
#include "streams/write_behind.h"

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
  std::size_t piece = 1'000'000;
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

TEST(ReadAhead, FileShorterThanAPieceIsReadOnTheCallersThreadAlone) {
  SourceFile file{pattern(ReadAhead::buffer_size - 1)};
  std::vector<std::thread::id> fetchers;
  ReadAhead reader([&](std::span<char> into, std::size_t& got) {
    fetchers.push_back(std::this_thread::get_id());
    return file.fetch(into, got);
  });
  // Time for a worker, were one started already, to read the first piece itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int error = -1;
  EXPECT_EQ(read_all(reader, error), file.bytes);
  EXPECT_EQ(error, 0);
  reader.stop();
  ASSERT_EQ(fetchers.size(), 2u);  // the bytes, then the end
  for (const std::thread::id fetcher : fetchers) EXPECT_EQ(fetcher, std::this_thread::get_id());
}

TEST(ReadAhead, StopWaitsForTheReadUnderWay) {
  // After a whole piece the worker starts on the next one; stopping meanwhile waits until that
  // read is over, since the file is closed next.
  SourceFile file{pattern(3 * ReadAhead::buffer_size)};
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> worker_reading{false};
  std::atomic<bool> worker_began{false};
  ReadAhead reader([&](std::span<char> into, std::size_t& got) {
    const bool on_worker = std::this_thread::get_id() != caller;
    if (on_worker) {
      worker_reading = true;
      worker_began = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int error = file.fetch(into, got);
    if (on_worker) worker_reading = false;
    return error;
  });
  std::string first(ReadAhead::buffer_size, '\0');
  std::size_t got = 0;
  ASSERT_EQ(reader.read(first, got), 0);
  ASSERT_EQ(got, ReadAhead::buffer_size);
  for (int i = 0; i < 5000 && !worker_began; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(worker_began);
  reader.stop();
  EXPECT_FALSE(worker_reading);
  EXPECT_EQ(file.position, 2 * ReadAhead::buffer_size);  // that read, and no other
}

/// Sleeps for 0 to `most` microseconds, more often for none: the threads meet in every order.
void pause_now_and_then(std::minstd_rand& random, int most) {
  const int choice = static_cast<int>(random() % 4);
  if (choice == 1) std::this_thread::yield();
  if (choice == 2) std::this_thread::sleep_for(std::chrono::microseconds(random() % most));
}

/// Counts the calls under way at once; more than one would mean two threads on the same file.
struct OverlapCheck {
  std::atomic<int> under_way{0};
  std::atomic<bool> overlapped{false};
  void begin() {
    if (under_way.fetch_add(1) != 0) overlapped = true;
  }
  void end() { under_way.fetch_sub(1); }
};

TEST(ReadAhead, PiecesComeInOrderWhicheverThreadReadsThem) {
  // Short pieces, and a worker and a caller that are both late at times: each piece is read
  // once, by one thread at a time, and the bytes arrive as they lie in the file, up to the end
  // or to a failure, which then stays.
  for (const std::size_t fail_at : {std::string::npos, std::size_t{1'234'567}}) {
    SourceFile file{pattern(3'000'001), 9'001, fail_at, 30};
    OverlapCheck check;
    std::minstd_rand fetch_random(7);
    ReadAhead reader([&](std::span<char> into, std::size_t& got) {
      check.begin();
      pause_now_and_then(fetch_random, 300);
      const int error = file.fetch(into, got);
      check.end();
      return error;
    });
    std::minstd_rand read_random(11);
    std::string bytes;
    char chunk[4096];
    std::size_t got = 0;
    int error = 0;
    while ((error = reader.read(chunk, got)) == 0 && got > 0) {
      bytes.append(chunk, got);
      if (bytes.size() % 16 == 0) pause_now_and_then(read_random, 200);
    }
    const bool fails = fail_at != std::string::npos;
    EXPECT_EQ(bytes, fails ? file.bytes.substr(0, fail_at) : file.bytes);
    EXPECT_EQ(error, fails ? 30 : 0);
    EXPECT_EQ(reader.read(chunk, got), error);
    EXPECT_FALSE(check.overlapped);
  }
}

/// A file to write: what was stored, how much of it each flush found, and a failure with
/// `error` at the store that would take it past `fail_at` bytes, or at the flush numbered
/// `failing_flush`.
struct TargetFile {
  std::mutex mutex;
  std::string stored;
  std::vector<std::size_t> flushed;  ///< the bytes stored when each flush ran
  std::size_t fail_at = std::string::npos;
  std::size_t failing_flush = 0;
  int error = 0;

  int store(std::span<const char> data) {
    std::lock_guard lock(mutex);
    if (stored.size() + data.size() > fail_at) return error;
    stored.append(data.data(), data.size());
    return 0;
  }
  int flush() {
    std::lock_guard lock(mutex);
    flushed.push_back(stored.size());
    return flushed.size() == failing_flush ? error : 0;
  }
};

/// Puts `bytes` in pieces of `piece` bytes, as a text file does; the first failure, or 0.
int put_all(WriteBehind& writer, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const int error = writer.put(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    if (error != 0) return error;
  }
  return 0;
}

/// Waits, a few seconds at most, until `file` has been flushed `count` times.
bool flushed_times(TargetFile& file, std::size_t count) {
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard lock(file.mutex);
      if (file.flushed.size() >= count) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(WriteBehind, StoresEveryByteInOrderAndFlushesEveryFewMegabytes) {
  TargetFile file;
  const std::string bytes = pattern(20'000'017);
  const std::size_t step = WriteBehind::flush_step;
  {
    WriteBehind writer([&](std::span<const char> data) { return file.store(data); },
                       [&] { return file.flush(); });
    // A step's worth and a little: a flush is asked for, and made while the writer waits.
    ASSERT_EQ(put_all(writer, bytes.substr(0, step + WriteBehind::buffer_size), 1021), 0);
    ASSERT_TRUE(flushed_times(file, 1));
    ASSERT_EQ(put_all(writer, bytes.substr(step + WriteBehind::buffer_size), 1021), 0);
    EXPECT_EQ(writer.finish(), 0);
    // After that, a flush for each step at most: steps that came while one was under way make
    // one more, and one asked for but not begun when the writer finishes is left to its sync.
    std::lock_guard lock(file.mutex);
    EXPECT_LE(file.flushed.size(), bytes.size() / step);
    EXPECT_GE(file.flushed.front(), step);
    EXPECT_TRUE(std::is_sorted(file.flushed.begin(), file.flushed.end()));
  }
  EXPECT_EQ(file.stored, bytes);
}

TEST(WriteBehind, PiecesAreStoredInOrderWhicheverThreadStoresThem) {
  // The storing thread and the caller both late at times: each piece is stored once, by one
  // thread at a time, in order, up to the end or to a failure, after which nothing is stored.
  const std::string bytes = pattern(24'000'011);
  for (const std::size_t fail_at : {std::string::npos, std::size_t{7'000'000}}) {
    TargetFile file;
    file.fail_at = fail_at;
    file.error = 39;
    OverlapCheck check;
    std::minstd_rand store_random(5);
    int error = 0;
    {
      WriteBehind writer(
          [&](std::span<const char> data) {
            check.begin();
            pause_now_and_then(store_random, 400);
            const int stored = file.store(data);
            check.end();
            return stored;
          },
          [&] { return file.flush(); });
      std::minstd_rand put_random(3);
      for (std::size_t at = 0; at < bytes.size() && error == 0; at += 4093) {
        const std::size_t count = std::min<std::size_t>(4093, bytes.size() - at);
        error = writer.put(std::span(bytes).subspan(at, count));
        if (at % 7 == 0) pause_now_and_then(put_random, 300);
      }
      const int finished = writer.finish();
      EXPECT_EQ(finished, fail_at == std::string::npos ? 0 : 39);
      EXPECT_TRUE(error == 0 || error == finished);
    }
    if (fail_at == std::string::npos) {
      EXPECT_EQ(file.stored, bytes);
    } else {
      EXPECT_LE(file.stored.size(), fail_at);
      EXPECT_EQ(file.stored, bytes.substr(0, file.stored.size()));
    }
    EXPECT_FALSE(check.overlapped);
  }
}

TEST(WriteBehind, PreparesBothBuffersOnItsOwnThreadBeforeStoring) {
  TargetFile file;
  std::mutex mutex;
  std::vector<std::span<char>> prepared;
  std::vector<std::thread::id> preparers;
  const std::string bytes = pattern(3 * WriteBehind::buffer_size + 5);
  {
    WriteBehind writer([&](std::span<const char> data) { return file.store(data); },
                       [&] { return file.flush(); },
                       [&](std::span<char> buffer) {
                         std::lock_guard lock(mutex);
                         prepared.push_back(buffer);
                         preparers.push_back(std::this_thread::get_id());
                       });
    ASSERT_EQ(put_all(writer, bytes, 1000), 0);
    ASSERT_EQ(writer.finish(), 0);
  }
  EXPECT_EQ(file.stored, bytes);
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_NE(prepared[0].data(), prepared[1].data());
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(prepared[i].size(), WriteBehind::buffer_size);
    EXPECT_NE(preparers[i], std::this_thread::get_id());
  }
}

TEST(WriteBehind, SmallFileIsStoredOnTheCallersThreadWithNoBuffersReadied) {
  TargetFile file;
  std::vector<std::thread::id> storers;
  bool prepared = false;
  const std::string bytes = pattern(WriteBehind::start_threads_at - 1);
  {
    WriteBehind writer(
        [&](std::span<const char> data) {
          storers.push_back(std::this_thread::get_id());
          return file.store(data);
        },
        [&] { return file.flush(); }, [&](std::span<char>) { prepared = true; });
    ASSERT_EQ(put_all(writer, bytes, 1000), 0);
    ASSERT_EQ(writer.finish(), 0);
    writer.stop();
  }
  EXPECT_EQ(file.stored, bytes);
  ASSERT_EQ(storers.size(), 1u);
  EXPECT_EQ(storers[0], std::this_thread::get_id());
  EXPECT_FALSE(prepared);
}

TEST(WriteBehind, FlushFailureShowsUpAndStopsTheStoring) {
  TargetFile file;
  file.failing_flush = 1;
  file.error = 29;
  const std::string bytes = pattern(10'000'000);
  WriteBehind writer([&](std::span<const char> data) { return file.store(data); },
                     [&] { return file.flush(); });
  const std::size_t first_part = WriteBehind::flush_step + WriteBehind::buffer_size;
  // The failure shows with a put after the flush, or with the finish.
  for (const std::string& part : {bytes.substr(0, first_part), bytes.substr(first_part)}) {
    const int error = put_all(writer, part, 1000);
    EXPECT_TRUE(error == 0 || error == 29);
    ASSERT_TRUE(flushed_times(file, 1));
  }
  EXPECT_EQ(writer.finish(), 29);
  const std::size_t stored = file.stored.size();
  EXPECT_EQ(file.stored, bytes.substr(0, stored));
  EXPECT_EQ(put_all(writer, bytes, 1000), 29);
  EXPECT_EQ(writer.drain(), 29);
  EXPECT_EQ(file.stored.size(), stored);  // nothing more once the flush failed
  EXPECT_EQ(file.flushed.size(), 1u);
}

TEST(WriteBehind, FailureShowsUpLaterAndNothingIsStoredAfterIt) {
  TargetFile file;
  file.fail_at = 600'000;
  file.error = 39;
  const std::string bytes = pattern(2'000'000);
  WriteBehind writer([&](std::span<const char> data) { return file.store(data); },
                     [&] { return file.flush(); });
  EXPECT_EQ(put_all(writer, bytes, 1000), 39);
  EXPECT_EQ(writer.drain(), 39);
  EXPECT_EQ(file.stored, bytes.substr(0, file.stored.size()));
  EXPECT_LE(file.stored.size(), 600'000u);
}

}  // namespace
}  // namespace velt
