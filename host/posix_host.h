#pragma once

#include <memory>
#include <vector>

#include "host/host.h"
#include "host/write_behind.h"

namespace velt {

/// The host services of a POSIX system, with DOS names mapped by `map_dos_name`.
class PosixHost final : public Host {
 public:
  /// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they were closed), so that
  /// no file opened later becomes standard output and receives console text.
  PosixHost();

  HostName find_name(std::string_view dos_name) override;
  bool is_ordinary_file(std::string_view path) override;
  int open_read(std::string_view path, Handle& handle) override;
  int create_fresh(std::string_view path, Handle permissions_from, Handle& handle) override;
  int read(Handle handle, std::span<char> into, std::size_t& got) override;
  int write(Handle handle, std::span<const char> data) override;
  int sync(Handle handle) override;
  int close(Handle handle) override;
  int remove(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  void write_console(std::string_view bytes) override;
  bool console_is_terminal() override;
  std::uint64_t milliseconds() override;

 private:
  /// What lies between the text-file layer, whose own buffer is small, and the system: bytes
  /// read ahead in large pieces, or a writer that stores from a second thread.
  struct Stream {
    int descriptor = -1;
    std::unique_ptr<char[]> read_ahead;
    std::size_t next = 0;  ///< the next byte read ahead to hand out
    std::size_t end = 0;   ///< past the last byte read ahead
    std::unique_ptr<WriteBehind> write_behind;
  };
  static constexpr std::size_t read_ahead_size = 128 * 1024;

  Stream* stream_of(Handle handle);

  bool console_is_terminal_;
  std::vector<Stream> streams_;
};

}  // namespace velt
