/*
 * Counts and records each file operation, then returns the planned error or passes the call to the
 * target. The methods written out here need more than the header's plain forwarding: a size in the
 * record, or work to do when the call fails. They go through injected first, which advances the
 * count that the plans are compared with.
 */
#include "testing/faulty_host.h"

namespace velt {

const char* host_op_name(HostOp op) {
  static constexpr const char* names[] = {
#define VELT_HOST_OP_NAME(name, how, parameters, arguments) #name,
      VELT_HOST_OPERATIONS(VELT_HOST_OP_NAME)
#undef VELT_HOST_OP_NAME
  };
  return names[static_cast<int>(op)];
}

// One failure is planned at a time: a second plan replaces the first. Calls are counted from the
// host's construction, not from here.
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
  const int nth = ++counts_[static_cast<int>(op)];
  calls_.push_back(detail.empty() ? host_op_name(op)
                                  : std::string(host_op_name(op)) + " " + detail);
  steps_.push_back({op, nth});
  failure_injected_ = op == failing_op_ && nth == failing_nth_;
  // A failing call returns before the action, so an action planned for the same call does not run.
  if (failure_injected_) return failing_error_;
  if (op == action_op_ && nth == action_nth_ && action_) action_();
  return ok;
}

int FaultyHost::write(Handle handle, std::span<const char> data) {
  if (const int error = injected(HostOp::write, std::to_string(data.size()))) return error;
  // injected has already counted this write, so the first is 1. Of 5 bytes, 5 / 2 = 2 are stored;
  // an error of the target's own wins over disk_full.
  if (counts_[static_cast<int>(HostOp::write)] == short_write_nth_) {
    const int error = target_.write(handle, data.first(data.size() / 2));
    return error != ok ? error : disk_full;
  }
  return target_.write(handle, data);
}

int FaultyHost::close(Handle handle) {
  if (const int error = injected(HostOp::close)) {
    target_.close(handle);  // the handle is gone whatever close says
    return error;
  }
  return target_.close(handle);
}

int FaultyHost::close_directory(Handle directory) {
  if (const int error = injected(HostOp::close_directory)) {
    target_.close_directory(directory);  // as with a file, the handle is gone all the same
    return error;
  }
  return target_.close_directory(directory);
}

int FaultyHost::list_entries(Handle directory, std::vector<DirectoryEntry>& entries) {
  if (const int error = injected(HostOp::list_entries)) {
    // Entries left from an earlier call must not pass for a listing of this directory.
    entries.clear();
    return error;
  }
  return target_.list_entries(directory, entries);
}

int FaultyHost::sync_files_at(std::span<const FileAt> files) {
  if (const int error = injected(HostOp::sync_files_at, std::to_string(files.size()))) {
    return error;
  }
  return target_.sync_files_at(files);
}

int FaultyHost::write_standard_output(std::string_view bytes) {
  const int error = injected(HostOp::write_standard_output, std::to_string(bytes.size()));
  // Kept apart from failure_injected_, which the next file operation overwrites.
  output_failure_injected_ = error != ok;
  if (error != ok) return error;
  return target_.write_standard_output(bytes);
}

}  // namespace velt
