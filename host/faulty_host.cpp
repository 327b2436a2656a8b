#include "host/faulty_host.h"

namespace velt {

const char* host_op_name(HostOp op) {
  switch (op) {
    case HostOp::open_read: return "open_read";
    case HostOp::create: return "create";
    case HostOp::read: return "read";
    case HostOp::write: return "write";
    case HostOp::sync: return "sync";
    case HostOp::close: return "close";
    case HostOp::remove: return "remove";
    case HostOp::rename: return "rename";
  }
  return "?";
}

void FaultyHost::fail(HostOp op, int nth, int error) {
  failing_op_ = op;
  failing_nth_ = nth;
  failing_error_ = error;
}

void FaultyHost::store_short(int nth) { short_write_nth_ = nth; }

int FaultyHost::injected(HostOp op, std::string detail) {
  const int nth = ++counts_[static_cast<int>(op)];
  calls_.push_back(detail.empty() ? host_op_name(op) : std::string(host_op_name(op)) + " " + detail);
  return op == failing_op_ && nth == failing_nth_ ? failing_error_ : ok;
}

int FaultyHost::open_read(std::string_view path, Handle& handle) {
  if (const int error = injected(HostOp::open_read)) return error;
  return target_.open_read(path, handle);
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
  if (const int error = injected(HostOp::write, std::to_string(data.size()))) return error;
  if (counts_[static_cast<int>(HostOp::write)] == short_write_nth_) {
    const int error = target_.write(handle, data.first(data.size() / 2));
    return error != ok ? error : 39;
  }
  return target_.write(handle, data);
}

int FaultyHost::sync(Handle handle) {
  if (const int error = injected(HostOp::sync)) return error;
  return target_.sync(handle);
}

int FaultyHost::close(Handle handle) {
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

}  // namespace velt
