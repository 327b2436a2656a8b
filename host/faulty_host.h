#pragma once
// A host that forwards every call to another one and makes chosen calls fail, for tests that
// prove nothing is lost when the host refuses an operation. It also records the order of the
// file operations it forwards.

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

namespace velt {

enum class HostOp {
  open_read,
  lock,
  create,
  owner,
  attributes,
  identify,
  may_replace,
  read,
  write,
  sync,
  close,
  remove,
  rename,
  list_directory,
  kind_of,
  resolve_links,
  create_temporary,
  sync_files,
  rename_unsynced,
  sync_directory,
  read_input,
  write_output,
};
inline constexpr int host_op_count = 22;

/// The name of an operation, as it appears in `FaultyHost::calls`.
const char* host_op_name(HostOp op);

class FaultyHost final : public Host {
 public:
  explicit FaultyHost(Host& target) : target_(target) {}

  /// The `nth` call (from 1) of `op` fails with `error` and does nothing.
  void fail(HostOp op, int nth, int error);
  /// The `nth` write stores only the first half of its bytes, then reports the disk full (39).
  void store_short(int nth);
  /// Runs `action` just before the `nth` call (from 1) of `op` goes through: what another
  /// process does meanwhile.
  void before(HostOp op, int nth, std::function<void()> action);

  /// Every file operation asked for, in order: "read", "write 1022", "close", ...
  const std::vector<std::string>& calls() const { return calls_; }

  HostName find_name(std::string_view dos_name) override { return target_.find_name(dos_name); }
  bool is_ordinary_file(std::string_view path) override { return target_.is_ordinary_file(path); }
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
  /// The target's words, unless the failure was one made here, which the system has none for.
  std::string standard_output_failure() override {
    return output_failure_injected_ ? std::string() : target_.standard_output_failure();
  }
  void write_console(std::string_view bytes) override { target_.write_console(bytes); }
  void write_diagnostic(std::string_view text) override { target_.write_diagnostic(text); }
  bool console_is_terminal() override { return target_.console_is_terminal(); }
  bool diagnostics_are_terminal() override { return target_.diagnostics_are_terminal(); }
  std::uint64_t milliseconds() override { return target_.milliseconds(); }

 private:
  /// Counts a call of `op`; its injected error, or `ok` when this call goes through.
  int injected(HostOp op, std::string detail = {});

  Host& target_;
  HostOp failing_op_ = HostOp::open_read;
  int failing_nth_ = 0;
  int failing_error_ = ok;
  int short_write_nth_ = 0;
  HostOp action_op_ = HostOp::open_read;
  int action_nth_ = 0;
  std::function<void()> action_;
  int counts_[host_op_count] = {};
  std::vector<std::string> calls_;
  bool output_failure_injected_ = false;
};

}  // namespace velt
