#pragma once
// A host whose files live in memory, for tests and benchmarks: names are keys, and a name with
// "/" in it lies in the directory named by what comes before, which exists where it was put or
// where a name lies in it. It checks its callers: using a handle that is not open fails the
// test run with an exception.

#include <map>
#include <memory>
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
    std::uint64_t file = 0;     ///< tells one file from another, as an inode does
    std::uint64_t version = 0;  ///< counts the changes made to the file
    int owner = 0;
    int group = 0;
    std::map<std::string, std::string> attributes;  ///< extended attributes
  };

  /// Puts a file (or, with `is_directory`, a directory) in place, replacing any entry: a new
  /// file, as an editor's save makes one.
  void put_file(const std::string& name, std::string bytes, unsigned permissions = 0644);
  void put_directory(const std::string& name);
  /// Appends to a file in place, as another process may while the file is open.
  void append_to(const std::string& name, std::string_view bytes);
  /// Marks a file as locked by another process: `lock` on it then fails.
  void lock_elsewhere(const std::string& name) { stored(name).locked_elsewhere = true; }
  /// Who runs: user 0 may write any file that has a write bit; any other user, the files it
  /// owns that have the owner's write bit and the files that others may write.
  void set_user(int user) { user_ = user; }
  /// Gives a file an owner and a group.
  void set_owner(const std::string& name, int owner, int group) {
    stored(name).owner = owner;
    stored(name).group = group;
  }

  bool has(const std::string& name) const { return entries_.count(name) != 0; }
  const Entry& entry(const std::string& name) const { return *entries_.at(name); }
  const std::string& contents(const std::string& name) const { return entry(name).bytes; }
  std::vector<std::string> names() const;
  /// Everything written to the console so far, and to the diagnostics.
  const std::string& console() const { return console_; }
  const std::string& diagnostics() const { return diagnostics_; }
  std::size_t open_handles() const { return open_.size(); }
  /// Makes every read return at most `bytes` bytes, as a slow device may.
  void limit_reads_to(std::size_t bytes) { read_limit_ = bytes; }
  /// What standard input holds; standard output is written to the console.
  void set_standard_input(std::string bytes) { input_ = std::move(bytes); }
  /// Makes every write to standard output from now on fail with `error`, which the system
  /// words as `words`: a closed one, or a pipe no one reads.
  void refuse_standard_output(int error, std::string words) {
    output_error_ = error;
    output_error_words_ = std::move(words);
  }
  /// Every sync of files, rename and sync of a directory asked for, in order: "sync_files 3",
  /// "rename_unsynced A B", "sync_directory D".
  const std::vector<std::string>& durability_steps() const { return durability_steps_; }

  HostName find_name(std::string_view dos_name) override;
  bool is_ordinary_file(std::string_view path) override;
  int open_read(std::string_view path, Handle& handle) override;
  int lock(Handle handle) override;
  int create_fresh(std::string_view path, Handle permissions_from, Handle& handle) override;
  int copy_owner(Handle from, Handle to) override;
  int copy_attributes(Handle from, Handle to) override;
  int identify(Handle handle, FileIdentity& identity) override;
  int identify(std::string_view path, FileIdentity& identity) override;
  int may_replace(std::string_view path) override;
  int read(Handle handle, std::span<char> into, std::size_t& got) override;
  int write(Handle handle, std::span<const char> data) override;
  int sync(Handle handle) override;
  int close(Handle handle) override;
  int remove(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int list_directory(std::string_view path, std::vector<DirectoryEntry>& entries) override;
  int kind_of(std::string_view path, EntryKind& kind) override;
  int resolve_links(std::string_view path, std::string& target) override;
  int create_temporary(std::string_view beside, Handle like, std::string& path,
                       Handle& handle) override;
  int sync_files(std::span<const std::string> paths) override;
  int rename_unsynced(std::string_view from, std::string_view to) override;
  int sync_directory(std::string_view path) override;
  int read_standard_input(std::string& bytes) override;
  int write_standard_output(std::string_view bytes) override;
  std::string standard_output_failure() override { return output_error_words_; }
  void write_console(std::string_view bytes) override { console_ += bytes; }
  void write_diagnostic(std::string_view text) override { diagnostics_ += text; }
  bool console_is_terminal() override { return false; }
  std::uint64_t milliseconds() override { return 0; }

 private:
  struct StoredEntry : Entry {
    bool locked_elsewhere = false;
    bool locked_here = false;
  };
  /// An open file holds on to its entry, which lives on when its name is given to another.
  struct OpenFile {
    std::shared_ptr<StoredEntry> entry;
    std::size_t position = 0;
    bool writable = false;
    bool locked = false;
  };
  OpenFile& open_file(Handle handle);
  StoredEntry& stored(const std::string& name) const { return *entries_.at(name); }
  std::shared_ptr<StoredEntry> new_entry(bool is_directory, unsigned permissions);
  bool may_write(const Entry& entry) const;
  /// Gives the entry `from` the name `to`, replacing any file of that name.
  int move_entry(std::string_view from, std::string_view to);
  /// Whether `name` is a directory: put as one, or holding a name.
  bool is_directory(const std::string& name) const;
  static FileIdentity identity_of(const Entry& entry);

  std::map<std::string, std::shared_ptr<StoredEntry>> entries_;
  std::map<Handle, OpenFile> open_;
  Handle next_handle_ = 5;
  std::uint64_t next_file_ = 1;
  int user_ = 0;
  std::size_t read_limit_ = static_cast<std::size_t>(-1);
  std::uint64_t temporaries_made_ = 0;
  std::string input_;
  int output_error_ = ok;
  std::string output_error_words_;
  std::vector<std::string> durability_steps_;
  std::string console_;
  std::string diagnostics_;
};

}  // namespace velt
