#pragma once
// A host whose files live in memory, in one flat directory, for tests and benchmarks. It checks
// its callers: using a handle that is not open fails the test run with an exception.

#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace velt {

class MemoryHost final : public Host {
 public:
  struct Entry {
    bool is_directory = false;
    unsigned permissions = 0644;
    std::string bytes;
  };

  /// Puts a file (or, with `is_directory`, a directory) in place, replacing any entry.
  void put_file(const std::string& name, std::string bytes, unsigned permissions = 0644);
  void put_directory(const std::string& name);

  bool has(const std::string& name) const { return entries_.count(name) != 0; }
  const Entry& entry(const std::string& name) const { return entries_.at(name); }
  const std::string& contents(const std::string& name) const { return entry(name).bytes; }
  std::vector<std::string> names() const;
  /// Everything written to the console so far.
  const std::string& console() const { return console_; }
  std::size_t open_handles() const { return open_.size(); }
  /// Makes every read return at most `bytes` bytes, as a slow device may.
  void limit_reads_to(std::size_t bytes) { read_limit_ = bytes; }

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
  void write_console(std::string_view bytes) override { console_ += bytes; }
  bool console_is_terminal() override { return false; }
  std::uint64_t milliseconds() override { return 0; }

 private:
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
    bool writable = false;
  };
  OpenFile& open_file(Handle handle);

  std::map<std::string, Entry> entries_;
  std::map<Handle, OpenFile> open_;
  Handle next_handle_ = 5;
  std::size_t read_limit_ = static_cast<std::size_t>(-1);
  std::string console_;
};

}  // namespace velt
