#pragma once
// A host whose files live in memory, for tests and benchmarks: names are keys, and a name with
// "/" in it lies in the directory named by what comes before, which exists where it was put or
// where a name lies in it. A directory handle names a directory by that key ("" for the top).
// It checks its callers: using a handle that is not open fails the test run with an exception.
//
// It keeps what a crash would leave, so that tests can show a replacement survives one at
// every step: a file's bytes are durable as of its last sync (`sync`, `sync_files_at`), and the
// names of a directory as of its last `sync_directory_at`. `simulate_crash` goes back to that.
// What the `put_...` calls and `append_to` do is durable at once: the world before the run.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_operations.h"

namespace velt {

class MemoryHost final : public Host {
 public:
  struct Entry {
    bool is_directory = false;
    /// For a symbolic link, the name it leads to, as `put_file` takes names.
    std::optional<std::string> link_target;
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
  /// Puts a symbolic link `name` that leads to `target`, which need not exist.
  void put_link(const std::string& name, const std::string& target);
  /// Appends to a file in place, as another process may while the file is open.
  void append_to(const std::string& name, std::string_view bytes);
  /// Marks a file as locked by another process: `lock` on it then fails.
  void lock_elsewhere(const std::string& name) { stored(name).locked_elsewhere = true; }
  /// Who runs: user 0 may write any file that has a write bit; any other user, the files it
  /// owns that have the owner's write bit and the files that others may write. New files are
  /// its own, in the group of its number.
  void set_user(int user) { user_ = user; }
  /// The groups, besides the one of its number, that the user may give a file.
  void set_groups(std::set<int> groups) { groups_ = std::move(groups); }
  /// Makes `exchange_at` refuse, as a file system without the step does.
  void refuse_exchange(bool refuse) { refuse_exchange_ = refuse; }
  /// What a crash leaves: every directory holds the names it had when last made durable, and
  /// every file the bytes it had when last synced. No handle is open afterwards.
  void simulate_crash();
  /// The files, by name, and their bytes, as `simulate_crash` would leave them, leaving this
  /// host as it is: for a crash in the middle of a run, which goes on to its end.
  std::map<std::string, std::string> what_a_crash_leaves() const;
  /// Gives a file an extended attribute (an access control list is one).
  void set_attribute(const std::string& name, const std::string& key, std::string value) {
    stored(name).attributes[key] = std::move(value);
  }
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
  std::size_t open_directories() const { return directories_.size(); }
  /// Makes every read return at most `bytes` bytes, as a slow device may.
  void limit_reads_to(std::size_t bytes) { read_limit_ = bytes; }
  /// What standard input holds; standard output is written to the console.
  void set_standard_input(std::string bytes) {
    input_ = std::move(bytes);
    input_read_ = 0;
  }
  /// Makes standard input a terminal, as when a person runs the program without a file.
  void make_standard_input_a_terminal() { input_is_terminal_ = true; }
  /// Makes every read_standard_input_some return at most `bytes` bytes, as a pipe may.
  void limit_standard_input_pieces_to(std::size_t bytes) { input_piece_ = bytes; }
  /// Makes every write to standard output from now on fail with `error`, which the system
  /// words as `words`: a closed one, or a pipe no one reads.
  void refuse_standard_output(int error, std::string words) {
    output_error_ = error;
    output_error_words_ = std::move(words);
  }
  /// Every sync of files, rename, exchange and sync of a directory asked for, in order, with
  /// the full names: "sync_files_at 2", "rename_at D/A D/B", "exchange_at D/A D/B",
  /// "sync_directory_at D" ("." for the top).
  const std::vector<std::string>& durability_steps() const { return durability_steps_; }

  // No `find_dos_name`: DOS names are matched against the listings, as on a POSIX system.
  // Every file operation, and standard input and output, from the one list.
  VELT_HOST_OPERATIONS(VELT_DECLARE_HOST_OPERATION)
  std::string standard_output_failure() override { return output_error_words_; }
  void write_console(std::string_view bytes) override { console_ += bytes; }
  void write_diagnostic(std::string_view text) override { diagnostics_ += text; }
  bool console_is_terminal() override { return false; }
  bool standard_input_is_terminal() override { return input_is_terminal_; }
  std::uint64_t milliseconds() override { return 0; }

 private:
  struct StoredEntry : Entry {
    bool locked_elsewhere = false;
    bool locked_here = false;
    /// The bytes as of the last sync, kept from the first write after it: none while every
    /// byte is durable, so that a file written once and synced is never copied.
    std::optional<std::string> synced_bytes;
  };
  /// An open file holds on to its entry, which lives on when its name is given to another.
  struct OpenFile {
    std::shared_ptr<StoredEntry> entry;
    std::size_t position = 0;
    bool writable = false;
    bool locked = false;
  };
  OpenFile& open_file(Handle handle);
  /// The name of the directory open on `directory`.
  const std::string& directory_name(Handle directory) const;
  /// `name` in the directory open on `directory`.
  std::string name_in(Handle directory, std::string_view name) const;
  StoredEntry& stored(const std::string& name) const { return *entries_.at(name); }
  std::shared_ptr<StoredEntry> new_entry(bool is_directory, unsigned permissions);
  /// Puts an entry in place as the world before the run has it: durable at once.
  void put(const std::string& name, std::shared_ptr<StoredEntry> entry);
  Handle open_for_writing(std::shared_ptr<StoredEntry> entry);
  int open_for_reading(const std::string& name, Handle& handle);
  bool may_write(const Entry& entry) const;
  /// `ok` when a new file may take the place of the entry `name`: none is there, or a
  /// symbolic link, or a regular file that this user may write.
  int refuses_replacing(const std::string& name) const;
  /// Whether this user may give a file it owns the owner and group of `source`.
  bool may_give_owner_and_group(const Entry& source, const Entry& file) const;
  /// The name `name` leads to, symbolic links followed; none for a loop of links.
  std::optional<std::string> followed_name(const std::string& name) const;
  /// The entry `name` leads to, symbolic links followed; null where nothing is.
  std::shared_ptr<StoredEntry> followed(const std::string& name) const;
  /// Gives the entry `from` the name `to`, replacing any file of that name.
  int move_entry(std::string_view from, std::string_view to);
  /// Whether `name` is a directory: put as one, or holding a name.
  bool is_directory(const std::string& name) const;
  EntryKind kind_listed(const std::string& name) const;
  /// Takes the names that now lie in `directory` as those a crash leaves there.
  void make_names_durable(const std::string& directory);
  static void make_bytes_durable(StoredEntry& entry);
  static FileIdentity identity_of(const Entry& entry);

  std::map<std::string, std::shared_ptr<StoredEntry>> entries_;
  /// The entries as a crash leaves them: each directory's names as of its last sync.
  std::map<std::string, std::shared_ptr<StoredEntry>> durable_entries_;
  std::map<Handle, OpenFile> open_;
  std::map<Handle, std::string> directories_;
  Handle next_handle_ = 5;
  std::uint64_t next_file_ = 1;
  int user_ = 0;
  std::set<int> groups_;
  bool refuse_exchange_ = false;
  std::size_t read_limit_ = static_cast<std::size_t>(-1);
  std::uint64_t temporaries_made_ = 0;
  std::string input_;
  std::size_t input_read_ = 0;  ///< bytes of `input_` that read_standard_input_some gave
  std::size_t input_piece_ = static_cast<std::size_t>(-1);
  bool input_is_terminal_ = false;
  int output_error_ = ok;
  std::string output_error_words_;
  std::vector<std::string> durability_steps_;
  std::string console_;
  std::string diagnostics_;
};

}  // namespace velt
