#pragma once
// Reading and writing files from threads of their own, around another host: while the run
// takes the bytes of one piece of its source, the next is being read, and while it fills one
// buffer of its result, the one before is being stored and flushed. Only velt's run, which
// reads one file and writes another a few bytes at a time on one thread, puts this around its
// host; veltfmt reads and writes in large pieces on many threads, and never starts these.

#include <memory>
#include <utility>
#include <vector>

#include "host/forwarding_host.h"
#include "streams/read_ahead.h"
#include "streams/write_behind.h"

namespace velt {

class StreamedFiles final : public ForwardingHost {
 public:
  /// `prepare_buffer` readies each buffer of a file written before its first use, on the
  /// writer's thread (`WriteBehind::Prepare`).
  explicit StreamedFiles(Host& target, WriteBehind::Prepare prepare_buffer = {})
      : ForwardingHost(target), prepare_buffer_(std::move(prepare_buffer)) {}
  ~StreamedFiles() override;

  int open_read_at(Handle directory, std::string_view name, Links links, Handle& handle) override;
  int create_at(Handle directory, std::string_view name, Handle& handle) override;
  int read(Handle handle, std::span<char> into, std::size_t& got) override;
  int write(Handle handle, std::span<const char> data) override;
  int sync(Handle handle) override;
  int close(Handle handle) override;

 private:
  struct Stream {
    Handle handle = no_handle;
    std::unique_ptr<ReadAhead> read_ahead;
    std::unique_ptr<WriteBehind> write_behind;
  };
  Stream* stream_of(Handle handle);
  /// Joins the threads of the files closed before.
  void forget_retired();

  WriteBehind::Prepare prepare_buffer_;
  std::vector<Stream> streams_;
  /// Readers and writers of closed files, whose idle threads are ending: joined with the next
  /// file opened or with the host, so that closing a file never waits for them.
  std::vector<std::unique_ptr<ReadAhead>> retired_readers_;
  std::vector<std::unique_ptr<WriteBehind>> retired_writers_;
};

}  // namespace velt
