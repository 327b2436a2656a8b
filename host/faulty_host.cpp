/*
 * Routes the file and standard stream calls below through `injected`, which counts and records the
 * call and decides whether it fails. A nonzero result goes straight back to the caller in place of
 * the target's operation, though a refused close still closes the target's handle. `fail`,
 * `store_short` and `before` each fill a single slot, so a second use replaces the first. The
 * counts are kept per operation, start with the host's construction and are never reset, so a
 * setting must be in place before the call it aims at.
 */
#include "host/faulty_host.h"

namespace velt {

// These words begin the entries of `calls_`, so changing one changes what `calls` gives back.
const char* host_op_name(HostOp op) {
  switch (op) {
    case HostOp::open_read: return "open_read";
    case HostOp::lock: return "lock";
    case HostOp::create: return "create";
    case HostOp::owner: return "owner";
    case HostOp::attributes: return "attributes";
    case HostOp::identify: return "identify";
    case HostOp::may_replace: return "may_replace";
    case HostOp::read: return "read";
    case HostOp::write: return "write";
    case HostOp::sync: return "sync";
    case HostOp::close: return "close";
    case HostOp::remove: return "remove";
    case HostOp::rename: return "rename";
    case HostOp::list_directory: return "list_directory";
    case HostOp::kind_of: return "kind_of";
    case HostOp::resolve_links: return "resolve_links";
    case HostOp::create_temporary: return "create_temporary";
    case HostOp::sync_files: return "sync_files";
    case HostOp::rename_unsynced: return "rename_unsynced";
    case HostOp::sync_directory: return "sync_directory";
    case HostOp::read_input: return "read_input";
    case HostOp::write_output: return "write_output";
  }
  // Reached only by a value that is none of the enumerators, since the switch has a case for each
  // of them.
  return "?";
}

// `nth` is counted from the host's construction, not from this call: after two reads,
// `fail(HostOp::read, 3, read_fault)` hits the very next read.
void FaultyHost::fail(HostOp op, int nth, int error) {
  failing_op_ = op;
  failing_nth_ = nth;
  failing_error_ = error;
}

void FaultyHost::store_short(int nth) { short_write_nth_ = nth; }

void FaultyHost::before(HostOp op, int nth, std::function<void()> action) {
  action_op_ = op;
  action_nth_ = nth;
  action_ = std::move(action);
}

int FaultyHost::injected(HostOp op, std::string detail) {
  // Raised before the comparisons, so the first call is number 1 and the initial 0 of the `nth`
  // fields matches no call.
  const int nth = ++counts_[static_cast<int>(op)];
  // Recorded before the outcome is decided, so a refused call stands in the record too.
  calls_.push_back(detail.empty() ? host_op_name(op)
                                  : std::string(host_op_name(op)) + " " + detail);
  // Comes before the action: when both aim at the same call, the call fails and the action does
  // not run.
  if (op == failing_op_ && nth == failing_nth_) return failing_error_;
  // Calling an empty `std::function` would throw, hence the test of `action_`.
  if (op == action_op_ && nth == action_nth_ && action_) action_();
  return ok;
}

int FaultyHost::open_read(std::string_view path, Handle& handle) {
  // `ok` is 0, so only an injected failure takes this branch; `handle` then stays as the caller
  // had it.
  if (const int error = injected(HostOp::open_read)) return error;
  return target_.open_read(path, handle);
}

int FaultyHost::lock(Handle handle) {
  if (const int error = injected(HostOp::lock)) return error;
  return target_.lock(handle);
}

int FaultyHost::copy_owner(Handle from, Handle to) {
  if (const int error = injected(HostOp::owner)) return error;
  return target_.copy_owner(from, to);
}

int FaultyHost::copy_attributes(Handle from, Handle to) {
  if (const int error = injected(HostOp::attributes)) return error;
  return target_.copy_attributes(from, to);
}

int FaultyHost::identify(Handle handle, FileIdentity& identity) {
  if (const int error = injected(HostOp::identify)) return error;
  return target_.identify(handle, identity);
}

int FaultyHost::identify(std::string_view path, FileIdentity& identity) {
  // Shares its count with the overload that takes a handle: one call of each brings the count to
  // 2.
  if (const int error = injected(HostOp::identify)) return error;
  return target_.identify(path, identity);
}

int FaultyHost::may_replace(std::string_view path) {
  if (const int error = injected(HostOp::may_replace)) return error;
  return target_.may_replace(path);
}

int FaultyHost::create_fresh(std::string_view path, Handle permissions_from, Handle& handle) {
  if (const int error = injected(HostOp::create)) return error;
  return target_.create_fresh(path, permissions_from, handle);
}

int FaultyHost::read(Handle handle, std::span<char> into, std::size_t& got) {
  if (const int error = injected(HostOp::read)) return error;
  return target_.read(handle, into, got);
}

int FaultyHost::write(Handle handle, std::span<const char> data) {
  // A failure injected here stores nothing, and wins over a short write set for the same call.
  if (const int error = injected(HostOp::write, std::to_string(data.size()))) return error;
  if (counts_[static_cast<int>(HostOp::write)] == short_write_nth_) {
    // The half is rounded down: of 1022 bytes 511 are passed on, of 5 only 2. If the target
    // refuses even those, its own error is returned instead of `disk_full`.
    const int error = target_.write(handle, data.first(data.size() / 2));
    return error != ok ? error : disk_full;
  }
  return target_.write(handle, data);
}

int FaultyHost::sync(Handle handle) {
  if (const int error = injected(HostOp::sync)) return error;
  return target_.sync(handle);
}

int FaultyHost::close(Handle handle) {
  // The target's own result is dropped in favour of the injected error.
  if (const int error = injected(HostOp::close)) {
    target_.close(handle);  // the handle is gone whatever close says
    return error;
  }
  return target_.close(handle);
}

int FaultyHost::remove(std::string_view path) {
  if (const int error = injected(HostOp::remove)) return error;
  return target_.remove(path);
}

int FaultyHost::rename(std::string_view from, std::string_view to) {
  if (const int error = injected(HostOp::rename)) return error;
  return target_.rename(from, to);
}

int FaultyHost::list_directory(std::string_view path, std::vector<DirectoryEntry>& entries) {
  if (const int error = injected(HostOp::list_directory)) {
    // The target is not asked, so entries from an earlier listing would otherwise remain beside
    // the error.
    entries.clear();
    return error;
  }
  return target_.list_directory(path, entries);
}

int FaultyHost::kind_of(std::string_view path, EntryKind& kind) {
  if (const int error = injected(HostOp::kind_of)) return error;
  return target_.kind_of(path, kind);
}

int FaultyHost::resolve_links(std::string_view path, std::string& target) {
  if (const int error = injected(HostOp::resolve_links)) return error;
  return target_.resolve_links(path, target);
}

int FaultyHost::create_temporary(std::string_view beside, Handle like, std::string& path,
                                 Handle& handle) {
  if (const int error = injected(HostOp::create_temporary)) return error;
  return target_.create_temporary(beside, like, path, handle);
}

int FaultyHost::sync_files(std::span<const std::string> paths) {
  // A batch counts as one call however many paths it holds; three paths are recorded as
  // "sync_files 3".
  if (const int error = injected(HostOp::sync_files, std::to_string(paths.size()))) return error;
  return target_.sync_files(paths);
}

int FaultyHost::rename_unsynced(std::string_view from, std::string_view to) {
  if (const int error = injected(HostOp::rename_unsynced)) return error;
  return target_.rename_unsynced(from, to);
}

int FaultyHost::sync_directory(std::string_view path) {
  if (const int error = injected(HostOp::sync_directory)) return error;
  return target_.sync_directory(path);
}

int FaultyHost::read_standard_input(std::string& bytes) {
  if (const int error = injected(HostOp::read_input)) return error;
  return target_.read_standard_input(bytes);
}

int FaultyHost::write_standard_output(std::string_view bytes) {
  const int error = injected(HostOp::write_output, std::to_string(bytes.size()));
  // Set on success as well, so a later write that goes through clears the mark and
  // `standard_output_failure` asks the target again.
  output_failure_injected_ = error != ok;
  if (error != ok) return error;
  return target_.write_standard_output(bytes);
}

}  // namespace velt
