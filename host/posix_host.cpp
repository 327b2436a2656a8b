#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "host/dos_names.h"
#include "host/posix_errors.h"

namespace velt {
namespace {

constexpr int console_descriptor = 1;

void open_if_closed(int descriptor) {
  if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return;
  // The lowest free descriptor is the one that is missing.
  const int opened = ::open("/dev/null", O_RDWR);
  if (opened != -1 && opened != descriptor) ::close(opened);
}

std::vector<std::string> list_directory(const std::string& directory) {
  std::vector<std::string> entries;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* entry = readdir(dir)) entries.emplace_back(entry->d_name);
  closedir(dir);
  return entries;
}

std::string_view last_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

int failure(Transfer transfer) { return dos_error_from_errno(errno, transfer); }

template <typename Call>
auto retry_interrupted(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

int write_all(int descriptor, std::span<const char> data) {
  while (!data.empty()) {
    const ssize_t count =
        retry_interrupted([&] { return ::write(descriptor, data.data(), data.size()); });
    if (count == -1) return failure(Transfer::writing);
    if (count == 0) return 39;  // nothing stored: the disk is full
    data = data.subspan(static_cast<std::size_t>(count));
  }
  return ok;
}

/// Faults a buffer's pages in without touching its bytes, as advice: the writer's own thread
/// does it while the run begins, where the main thread would otherwise stop at every page it
/// first fills.
void populate(std::span<char> buffer) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t from = (start + page - 1) & ~(page - 1);
  const std::uintptr_t to = (start + buffer.size()) & ~(page - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)buffer;
#endif
}

mode_t permissions_of(Handle handle) {
  struct stat status {};
  if (handle == no_handle || fstat(handle, &status) != 0) return 0644;
  return status.st_mode & 0777;
}

}  // namespace

PosixHost::PosixHost() {
  // A reader that went away must not end the run: console output is dropped instead.
  std::signal(SIGPIPE, SIG_IGN);
  for (int descriptor = 0; descriptor <= 2; ++descriptor) open_if_closed(descriptor);
  console_is_terminal_ = isatty(console_descriptor) == 1;
}

std::string PosixHost::command_line_after_program(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  return line;
}

HostName PosixHost::find_name(std::string_view dos_name) {
  return map_dos_name(dos_name,
                      [this](const std::string& directory) { return entries_of(directory); });
}

const std::vector<std::string>& PosixHost::entries_of(const std::string& directory) {
  for (const Listing& listing : listings_) {
    if (listing.directory == directory) return listing.entries;
  }
  listings_.push_back({directory, list_directory(directory)});
  return listings_.back().entries;
}

bool PosixHost::is_ordinary_file(std::string_view path) {
  const std::string_view name = last_part(path);
  if (name.empty() || name.front() == '.') return false;  // hidden
  struct stat status {};
  return ::stat(std::string(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int PosixHost::open_read(std::string_view path, Handle& handle) {
  forget_retired();
  const std::string name(path);
  const int descriptor = retry_interrupted([&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); });
  if (descriptor == -1) return failure(Transfer::reading);
  // The source's pages are left in the cache for the deletion to free. Advising the kernel to
  // drop them as they are read would first write back any that are still dirty (a file just
  // saved or generated): a second write of the whole source, which the deletion then discards.
  auto read_ahead = std::make_unique<ReadAhead>([descriptor](std::span<char> into,
                                                             std::size_t& got) {
    const ssize_t count =
        retry_interrupted([&] { return ::read(descriptor, into.data(), into.size()); });
    if (count == -1) return failure(Transfer::reading);
    got = static_cast<std::size_t>(count);
    return ok;
  });
  streams_.push_back({descriptor, std::move(read_ahead), nullptr});
  handle = descriptor;
  return ok;
}

int PosixHost::create_fresh(std::string_view path, Handle permissions_from, Handle& handle) {
  forget_retired();
  listings_.clear();
  const std::string name(path);
  // Removing the old entry, never truncating it, leaves every other name of that file, and
  // whatever a symbolic link points to, as it was.
  struct stat status {};
  if (::lstat(name.c_str(), &status) == 0 && ::unlink(name.c_str()) != 0) {
    return failure(Transfer::writing);
  }
  const int descriptor = retry_interrupted(
      [&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
  if (descriptor == -1) return failure(Transfer::writing);
  // fchmod is not subject to the umask; where it fails the file keeps 0600, which is no error.
  (void)::fchmod(descriptor, permissions_of(permissions_from) | S_IWUSR);
  auto write_behind = std::make_unique<WriteBehind>(
      [descriptor](std::span<const char> data) { return write_all(descriptor, data); },
      [descriptor] {
        return retry_interrupted([&] { return ::fdatasync(descriptor); }) == 0
                   ? ok
                   : failure(Transfer::writing);
      },
      populate);
  streams_.push_back({descriptor, nullptr, std::move(write_behind)});
  handle = descriptor;
  return ok;
}

void PosixHost::forget_retired() {
  retired_readers_.clear();
  retired_writers_.clear();
}

PosixHost::Stream* PosixHost::stream_of(Handle handle) {
  for (Stream& stream : streams_) {
    if (stream.descriptor == handle) return &stream;
  }
  return nullptr;
}

int PosixHost::read(Handle handle, std::span<char> into, std::size_t& got) {
  got = 0;
  Stream* stream = stream_of(handle);
  if (stream == nullptr || !stream->read_ahead) return 6;  // as the system answers a bad handle
  return stream->read_ahead->read(into, got);
}

int PosixHost::write(Handle handle, std::span<const char> data) {
  Stream* stream = stream_of(handle);
  if (stream == nullptr || !stream->write_behind) return 6;
  return stream->write_behind->put(data);
}

int PosixHost::sync(Handle handle) {
  Stream* stream = stream_of(handle);
  if (stream == nullptr) return 6;
  if (stream->write_behind) {
    if (const int error = stream->write_behind->drain(); error != ok) return error;
  }
  // A flush still under way on the writer's thread waits for the same disk as this sync;
  // should it fail, the close that follows says so.
  if (retry_interrupted([&] { return ::fsync(handle); }) != 0) return failure(Transfer::writing);
  return ok;
}

int PosixHost::close(Handle handle) {
  Stream* stream = stream_of(handle);
  if (stream == nullptr) return 6;
  int result = ok;
  if (stream->write_behind) {
    result = stream->write_behind->finish();
    stream->write_behind->stop();
    retired_writers_.push_back(std::move(stream->write_behind));
  }
  if (stream->read_ahead) {
    stream->read_ahead->stop();
    retired_readers_.push_back(std::move(stream->read_ahead));
  }
  std::erase_if(streams_, [&](const Stream& entry) { return entry.descriptor == handle; });
  // After EINTR the descriptor is already gone on Linux: closing again could hit another file.
  if (::close(handle) != 0 && errno != EINTR && result == ok) result = failure(Transfer::writing);
  return result;
}

int PosixHost::remove(std::string_view path) {
  listings_.clear();
  const std::string name(path);
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      (status.st_mode & 0222) == 0) {
    return 5;  // a read-only file, which DOS never deletes
  }
  if (::unlink(name.c_str()) != 0) return failure(Transfer::writing);
  return ok;
}

int PosixHost::rename(std::string_view from, std::string_view to) {
  listings_.clear();
  const std::string old_name(from);
  const std::string new_name(to);
  if (::rename(old_name.c_str(), new_name.c_str()) != 0) return failure(Transfer::writing);
  const std::string directory = directory_of(new_name);
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor == -1) return ok;  // the rename stands; there is nothing to sync through
  int result = ok;
  if (retry_interrupted([&] { return ::fsync(descriptor); }) != 0 && errno != EINVAL) {
    result = failure(Transfer::writing);
  }
  ::close(descriptor);
  return result;
}

void PosixHost::write_console(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = retry_interrupted(
        [&] { return ::write(console_descriptor, bytes.data(), bytes.size()); });
    if (count <= 0) return;  // dropped: a closed pipe or a full device never stops the run
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

bool PosixHost::console_is_terminal() { return console_is_terminal_; }

std::uint64_t PosixHost::milliseconds() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace velt
