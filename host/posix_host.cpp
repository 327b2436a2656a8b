#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "host/posix_errors.h"

namespace velt {
namespace {

constexpr int input_descriptor = 0;
constexpr int console_descriptor = 1;

/// Opens /dev/null as `descriptor` where it is closed; true when it was.
bool open_if_closed(int descriptor) {
  if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free descriptor is the one that is missing.
  const int opened = ::open("/dev/null", O_RDWR);
  if (opened != -1 && opened != descriptor) ::close(opened);
  return true;
}

/// Whether the process was started without standard output. Found once, by the first host,
/// which puts /dev/null in its place: every host made after it would see that one open.
bool started_without_standard_output() {
  static const bool closed = [] {
    bool output_closed = false;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
      const bool was_closed = open_if_closed(descriptor);
      if (descriptor == console_descriptor) output_closed = was_closed;
    }
    return output_closed;
  }();
  return closed;
}

/// The last failure on this thread, for `failure_text`: its number, and the system's.
struct LastFailure {
  int error = ok;
  int system_error = 0;
};
thread_local LastFailure last_failure;

int failure_from(int system_error, Transfer transfer) {
  const int error = dos_error_from_errno(system_error, transfer);
  last_failure = {error, system_error};
  return error;
}

int failure(Transfer transfer) { return failure_from(errno, transfer); }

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
    if (count == 0) return disk_full;  // nothing stored
    data = data.subspan(static_cast<std::size_t>(count));
  }
  return ok;
}

/// Whether the permission bits of a file let this user write it: the owner's, the group's or
/// the others' bit, whichever class this user is in; for a user who may write anything, any.
bool bits_let_write(const struct stat& status) {
  const uid_t user = geteuid();
  if (user == 0) return (status.st_mode & 0222) != 0;
  if (status.st_uid == user) return (status.st_mode & 0200) != 0;
  if (status.st_gid == getegid()) return (status.st_mode & 0020) != 0;
  return (status.st_mode & 0002) != 0;
}

FileIdentity identity_from(const struct stat& status) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.file = static_cast<std::uint64_t>(status.st_ino);
  identity.size = static_cast<std::uint64_t>(status.st_size);
  identity.modified_ns =
      std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
  identity.changed_ns =
      std::int64_t{status.st_ctim.tv_sec} * 1'000'000'000 + status.st_ctim.tv_nsec;
  identity.links = static_cast<std::uint64_t>(status.st_nlink);
  identity.regular = S_ISREG(status.st_mode);
  identity.writable = bits_let_write(status);
  return identity;
}

EntryKind kind_from(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return EntryKind::file;
  if (S_ISDIR(status.st_mode)) return EntryKind::directory;
  return EntryKind::other;
}

/// The kind of `entry` of the open directory `directory`, from what readdir told of it.
EntryKind entry_kind(DIR* directory, const dirent& entry) {
  if (entry.d_type == DT_REG) return EntryKind::file;
  if (entry.d_type == DT_DIR) return EntryKind::directory;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryKind::other;
  struct stat status {};
  if (entry.d_type == DT_UNKNOWN) {
    if (fstatat(dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return EntryKind::other;
    }
    if (!S_ISLNK(status.st_mode)) return kind_from(status);
  }
  // A link: the kind of what it leads to, a directory never followed.
  if (fstatat(dirfd(directory), entry.d_name, &status, 0) != 0) return EntryKind::other;
  const EntryKind target = kind_from(status);
  return target == EntryKind::directory ? EntryKind::link_to_directory : target;
}

/// Letters and digits that no other process can foresee, from the system's random source.
std::string unpredictable_letters(std::size_t count) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string random(count, '\0');
  if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    std::random_device device;
    for (char& byte : random) byte = static_cast<char>(device());
  }
  for (char& byte : random) byte = alphabet[static_cast<unsigned char>(byte) % alphabet.size()];
  return random;
}

/// A temporary's name for the file `name`: ".", the name cut so that the whole stays well
/// inside the longest name a directory takes, ".", and the unpredictable letters.
std::string temporary_name_for(std::string_view name) {
  constexpr std::size_t longest_kept = 200;
  std::string temporary(".");
  temporary.append(name.substr(0, longest_kept)).append(".").append(unpredictable_letters(12));
  return temporary;
}

/// Whether this user may look up names in the directory open on `descriptor`.
bool may_enter(int descriptor) { return faccessat(descriptor, ".", X_OK, AT_EACCESS) == 0; }

/// fsync on `descriptor`, where a file system that cannot sync this kind of file says EINVAL.
int sync_descriptor(int descriptor) {
  if (retry_interrupted([&] { return ::fsync(descriptor); }) != 0 && errno != EINVAL) {
    return failure(Transfer::writing);
  }
  return ok;
}

/// The names of the extended attributes of the file on `descriptor`, each ended by a NUL; empty
/// where the file system keeps none.
std::string attribute_names(int descriptor) {
  std::string names;
  for (int attempt = 0; attempt < 4; ++attempt) {  // the list may grow between the two calls
    const ssize_t size = flistxattr(descriptor, nullptr, 0);
    if (size <= 0) return {};
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = flistxattr(descriptor, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return {};
  }
  return {};
}

/// Copies one extended attribute; false when it could be read but not written.
bool copy_attribute(int from, int to, const char* name) {
  std::string value;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) return true;  // gone meanwhile, or not readable by this user: nothing to copy
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return fsetxattr(to, name, value.data(), value.size(), 0) == 0;
    }
    if (errno != ERANGE) return true;
  }
  return true;
}

/// The flags that make a call on a name in a directory follow a symbolic link of that name, or
/// stop at it.
int open_flags_for(Links links) { return links == Links::followed ? 0 : O_NOFOLLOW; }
int status_flags_for(Links links) { return links == Links::followed ? 0 : AT_SYMLINK_NOFOLLOW; }

/// The failure of a call on a name in a directory: a symbolic link refused is no path there.
int failure_at(Transfer transfer) {
  if (errno != ELOOP) return failure(transfer);
  last_failure = {path_not_found, ELOOP};
  return path_not_found;
}

/// Whether this user may write `name` of `directory`, which `status` describes. A user who may
/// write anything is held to the permission bits, as DOS held everyone to the read-only flag.
bool may_write_at(int directory, const std::string& name, const struct stat& status) {
  if (geteuid() == 0) return (status.st_mode & 0222) != 0;
  return faccessat(directory, name.c_str(), W_OK, AT_EACCESS) == 0;
}

/// The access control list of a file, as an extended attribute.
constexpr const char* access_list = "system.posix_acl_access";

/// Gives the file on `to` the owner and group of the file on `from`, or nothing: a user who may
/// not give either would otherwise take the file over, or hand it to another group.
int give_owner(const struct stat& source, const struct stat& copy, int to) {
  if (source.st_uid == copy.st_uid && source.st_gid == copy.st_gid) return ok;
  if (fchown(to, source.st_uid, source.st_gid) == 0) return ok;
  return access_denied;
}

/// Gives the file on `to` exactly the access control list of the file on `from`: none where
/// `from` has none, whatever `to` inherited from its directory.
int give_access_list(int from, int to) {
  std::string value;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = fgetxattr(from, access_list, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == ENOTSUP) break;
      return access_denied;
    }
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(from, access_list, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return fsetxattr(to, access_list, value.data(), value.size(), 0) == 0 ? ok : access_denied;
    }
    if (errno != ERANGE) return access_denied;
  }
  if (fremovexattr(to, access_list) == 0 || errno == ENODATA || errno == ENOTSUP) return ok;
  return access_denied;
}

/// Copies the extended attributes of the user's namespace; the others are the system's, or
/// privileges (capabilities, trusted attributes) that a new file must not gain.
void give_user_attributes(int from, int to) {
  const std::string names = attribute_names(from);
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;  // each name ends with a NUL, the string with one more
    if (std::string_view(name).starts_with("user.")) (void)copy_attribute(from, to, name);
    at += std::strlen(name) + 1;
  }
}

/// Syncs `name` of `directory`: through a descriptor of its own, or where this user may not
/// read it, through its whole file system.
int sync_one_file_at(const FileAt& file) {
  const int descriptor = openat(file.directory, file.name.c_str(),
                                O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor != -1) {
    const int result = sync_descriptor(descriptor);
    ::close(descriptor);
    return result;
  }
#ifdef __linux__
  return ::syncfs(file.directory) == 0 ? ok : failure(Transfer::writing);
#else
  ::sync();
  return ok;
#endif
}

}  // namespace

PosixHost::PosixHost() {
  // A reader that went away must not end the run: console output is dropped instead.
  std::signal(SIGPIPE, SIG_IGN);
  // A file size limit makes the write fail with EFBIG, which is reported as a full disk, instead
  // of ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  (void)started_without_standard_output();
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

std::size_t PosixHost::allow_all_open_files() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t soft = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = soft;
  }
  return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20
                                         : static_cast<std::size_t>(limit.rlim_cur);
}

void PosixHost::keep_freed_memory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void PosixHost::fault_in_pages(std::span<char> buffer) {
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

int PosixHost::take_if_regular(int descriptor, Handle& handle) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return access_denied;
  }
  handle = descriptor;
  return ok;
}

int PosixHost::lock(Handle handle) {
#if defined(__linux__) && defined(F_OFD_SETLK)
  // A write lock, which only a writer can take: a reader of the file cannot hold off every run.
  // It belongs to the open file, so the handle itself becomes a descriptor opened for writing
  // too, at the place it was read to, and the lock ends with its close.
  const std::string itself = "/proc/self/fd/" + std::to_string(handle);
  const int writable = retry_interrupted(
      [&] { return ::open(itself.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (writable == -1) {
    if (errno == EBADF || errno == ENOENT) return invalid_handle;
    return ok;  // not writable by this user, or no /proc: nobody can replace it on its behalf
  }
  const off_t place = ::lseek(handle, 0, SEEK_CUR);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const int locked = ::fcntl(writable, F_OFD_SETLK, &whole);
  const int lock_error = errno;
  if (locked == 0 && (place == -1 || ::lseek(writable, place, SEEK_SET) == place) &&
      fcntl(writable, F_SETFL, fcntl(writable, F_GETFL) & ~O_NONBLOCK) == 0 &&
      ::dup3(writable, handle, O_CLOEXEC) == handle) {
    ::close(writable);
    return ok;
  }
  ::close(writable);
  if (locked != 0 && (lock_error == EAGAIN || lock_error == EACCES)) return sharing_violation;
  return ok;  // a file system without locks: the identity check before replacing still holds
#else
  if (retry_interrupted([&] { return ::flock(handle, LOCK_EX | LOCK_NB); }) == 0) return ok;
  if (errno == EWOULDBLOCK) return sharing_violation;
  if (errno == EBADF) return invalid_handle;
  return ok;
#endif
}

int PosixHost::read(Handle handle, std::span<char> into, std::size_t& got) {
  got = 0;
  const ssize_t count = retry_interrupted([&] { return ::read(handle, into.data(), into.size()); });
  if (count == -1) return failure(Transfer::reading);
  got = static_cast<std::size_t>(count);
  return ok;
}

int PosixHost::write(Handle handle, std::span<const char> data) { return write_all(handle, data); }

int PosixHost::sync(Handle handle) {
  // The data and what finding it takes (the size among it): the file's times may wait.
  if (retry_interrupted([&] { return ::fdatasync(handle); }) != 0) {
    return failure(Transfer::writing);
  }
  return ok;
}

int PosixHost::close(Handle handle) {
  // After EINTR the descriptor is already gone on Linux: closing again could hit another file.
  if (::close(handle) != 0 && errno != EINTR) return failure(Transfer::writing);
  return ok;
}

int PosixHost::identify(Handle handle, FileIdentity& identity) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return failure(Transfer::reading);
  identity = identity_from(status);
  return ok;
}

int PosixHost::kind_of(std::string_view path, EntryKind& kind) {
  struct stat status {};
  if (::stat(std::string(path).c_str(), &status) != 0) return failure(Transfer::reading);
  kind = kind_from(status);
  return ok;
}

int PosixHost::resolve_links(std::string_view path, std::string& target) {
  const std::string name(path);
  struct stat status {};
  if (::lstat(name.c_str(), &status) != 0) return failure(Transfer::reading);
  if (!S_ISLNK(status.st_mode)) {
    target = name;
    return ok;
  }
  char* resolved = ::realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return failure(Transfer::reading);
  target = resolved;
  std::free(resolved);
  return ok;
}

int PosixHost::may_follow_links(std::string_view path, bool& may) {
  std::string name(path);
  struct stat status {};
  if (::lstat(name.c_str(), &status) != 0) return failure(Transfer::reading);
  may = true;
  if (!S_ISLNK(status.st_mode)) return ok;
  struct stat target {};
  if (::stat(name.c_str(), &target) != 0) return failure(Transfer::reading);
  const uid_t user = ::geteuid();
  // Each link on the way, as the kernel follows them: a relative target from the link's folder.
  for (int links = 0; S_ISLNK(status.st_mode); ++links) {
    if (links > 40) return failure_from(ELOOP, Transfer::reading);
    if (status.st_uid != user && status.st_uid != target.st_uid) {
      may = false;
      return ok;
    }
    std::string leads_to(static_cast<std::size_t>(status.st_size) + 256, '\0');
    ssize_t length = 0;
    while ((length = ::readlink(name.c_str(), leads_to.data(), leads_to.size())) >= 0 &&
           static_cast<std::size_t>(length) == leads_to.size()) {
      leads_to.resize(leads_to.size() * 2);  // perhaps cut: the link grew meanwhile
    }
    if (length < 0) return failure(Transfer::reading);
    leads_to.resize(static_cast<std::size_t>(length));
    if (!leads_to.starts_with('/')) {
      const std::size_t slash = name.rfind('/');
      leads_to.insert(0, slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
    }
    name = std::move(leads_to);
    if (::lstat(name.c_str(), &status) != 0) return failure(Transfer::reading);
  }
  return ok;
}

int PosixHost::current_directory(std::string& path) {
  std::string folder(256, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return failure(Transfer::reading);
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  path = std::move(folder);
  return ok;
}

int PosixHost::open_directory(std::string_view path, Handle& directory) {
  const std::string name(path.empty() ? "." : path);
  int descriptor =
      retry_interrupted([&] { return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
#ifdef O_PATH
  // A folder that may be entered but not listed: its files are still reached by their names.
  if (descriptor == -1 && errno == EACCES) {
    descriptor =
        retry_interrupted([&] { return ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (descriptor != -1 && !may_enter(descriptor)) {
      ::close(descriptor);
      descriptor = -1;
      errno = EACCES;
    }
  }
#endif
  if (descriptor == -1) return failure(Transfer::reading);
  directory = descriptor;
  return ok;
}

int PosixHost::open_subdirectory(Handle directory, std::string_view name, Handle& subdirectory) {
  const std::string entry(name);
  const int descriptor = retry_interrupted([&] {
    return openat(directory, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  });
  if (descriptor == -1) return failure_at(Transfer::reading);
  subdirectory = descriptor;
  return ok;
}

int PosixHost::close_directory(Handle directory) {
  if (::close(directory) != 0 && errno != EINTR) return failure(Transfer::reading);
  return ok;
}

int PosixHost::list_entries(Handle directory, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  // Its own descriptor: the listing reads from the directory's start and closes what it opens.
  const int descriptor = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor == -1) return failure(Transfer::reading);
  DIR* listing = fdopendir(descriptor);
  if (listing == nullptr) {
    ::close(descriptor);
    return failure(Transfer::reading);
  }
  while (true) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    const std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    EntryKind kind = entry_kind(listing, *entry);
    if (kind == EntryKind::file) {
      struct stat status {};
      if (entry->d_type == DT_LNK ||
          (entry->d_type == DT_UNKNOWN &&
           fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(status.st_mode))) {
        kind = EntryKind::link_to_file;
      }
    }
    entries.push_back({std::string(entry_name), kind, entry_name.front() == '.'});
  }
  const int error = errno;
  closedir(listing);
  if (error != 0) {
    entries.clear();
    return failure_from(error, Transfer::reading);
  }
  return ok;
}

int PosixHost::open_read_at(Handle directory, std::string_view name, Links links, Handle& handle) {
  const std::string entry(name);
  // Not blocking: a FIFO or a device put in the file's place opens at once and is refused.
  const int descriptor = retry_interrupted([&] {
    return openat(directory, entry.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | open_flags_for(links));
  });
  if (descriptor == -1) return failure_at(Transfer::reading);
  return take_if_regular(descriptor, handle);
}

int PosixHost::identify_at(Handle directory, std::string_view name, Links links,
                           FileIdentity& identity) {
  struct stat status {};
  if (fstatat(directory, std::string(name).c_str(), &status, status_flags_for(links)) != 0) {
    return failure(Transfer::reading);
  }
  identity = identity_from(status);
  return ok;
}

int PosixHost::may_replace_at(Handle directory, std::string_view name) {
  const std::string entry(name);
  struct stat status {};
  if (fstatat(directory, entry.c_str(), &status, 0) != 0) return failure(Transfer::writing);
  return may_write_at(directory, entry, status) ? ok : access_denied;
}

int PosixHost::create_at(Handle directory, std::string_view name, Handle& handle) {
  const std::string entry(name);
  // Removing the old entry, never truncating it, leaves every other name of that file, and
  // whatever a symbolic link points to, as it was.
  struct stat status {};
  if (fstatat(directory, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISREG(status.st_mode) && !may_write_at(directory, entry, status)) return access_denied;
    if (unlinkat(directory, entry.c_str(), 0) != 0) return failure(Transfer::writing);
  }
  const int descriptor = retry_interrupted([&] {
    return openat(directory, entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
  });
  if (descriptor == -1) return failure_at(Transfer::writing);
  handle = descriptor;
  return ok;
}

int PosixHost::create_temporary_at(Handle directory, std::string_view beside, std::string& name,
                                   Handle& handle) {
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string entry = temporary_name_for(beside);
    const int descriptor = retry_interrupted([&] {
      return openat(directory, entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    });
    if (descriptor == -1) {
      if (errno == EEXIST) continue;
      return failure(Transfer::writing);
    }
    name = std::move(entry);
    handle = descriptor;
    return ok;
  }
  return access_denied;  // every name tried was taken: someone is making them on purpose
}

int PosixHost::give_attributes(Handle from, Handle to, unsigned added_permissions) {
  struct stat source {};
  struct stat copy {};
  if (fstat(from, &source) != 0 || fstat(to, &copy) != 0) return failure(Transfer::writing);
  // Owner and group while only this user may read it; then the access list, which may only
  // narrow what the file's own bits give; the bits last, which the list's mask follows.
  if (const int error = give_owner(source, copy, to); error != ok) return error;
  if (const int error = give_access_list(from, to); error != ok) return error;
  const mode_t permissions = (source.st_mode & 0777) | static_cast<mode_t>(added_permissions);
  if (fchmod(to, permissions) != 0) return failure(Transfer::writing);
  give_user_attributes(from, to);
  return ok;
}

int PosixHost::remove_at(Handle directory, std::string_view name) {
  if (unlinkat(directory, std::string(name).c_str(), 0) != 0) return failure(Transfer::writing);
  return ok;
}

int PosixHost::rename_at(Handle directory, std::string_view from, std::string_view to) {
  if (renameat(directory, std::string(from).c_str(), directory, std::string(to).c_str()) != 0) {
    return failure(Transfer::writing);
  }
  return ok;
}

int PosixHost::exchange_at(Handle directory, std::string_view first, std::string_view second) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (renameat2(directory, std::string(first).c_str(), directory, std::string(second).c_str(),
                RENAME_EXCHANGE) == 0) {
    return ok;
  }
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return not_supported;
  return failure(Transfer::writing);
#else
  (void)directory;
  (void)first;
  (void)second;
  return not_supported;
#endif
}

int PosixHost::sync_directory_at(Handle directory) {
#ifdef O_PATH
  // Opened without reading, as a folder that may not be listed is: it cannot be synced.
  const int flags = fcntl(directory, F_GETFL);
  if (flags != -1 && (flags & O_PATH) != 0) return not_supported;
#endif
  return sync_descriptor(directory);
}

int PosixHost::sync_files_at(std::span<const FileAt> files) {
  // A few files are synced one by one: a file system's sync would also write what other
  // programs have pending, which can take far longer than these files' own data.
  constexpr std::size_t synced_one_by_one = 4;
  if (files.size() <= synced_one_by_one) {
    for (const FileAt& file : files) {
      if (const int error = sync_one_file_at(file); error != ok) return error;
    }
    return ok;
  }
#ifdef __linux__
  std::vector<dev_t> synced;
  for (const FileAt& file : files) {
    struct stat status {};
    if (fstatat(file.directory, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return failure(Transfer::writing);
    }
    if (std::find(synced.begin(), synced.end(), status.st_dev) != synced.end()) continue;
    if (::syncfs(file.directory) != 0) return failure(Transfer::writing);
    synced.push_back(status.st_dev);
  }
  return ok;
#else
  ::sync();  // elsewhere sync returns once the writing is under way, at least
  for (const FileAt& file : files) {
    if (const int error = sync_one_file_at(file); error != ok) return error;
  }
  return ok;
#endif
}

int PosixHost::read_standard_input(std::string& bytes) {
  struct stat status {};
  if (fstat(input_descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.reserve(bytes.size() + static_cast<std::size_t>(status.st_size));
  }
  constexpr std::size_t piece = 256 * 1024;
  while (true) {
    const std::size_t had = bytes.size();
    bytes.resize(had + piece);
    const ssize_t count =
        retry_interrupted([&] { return ::read(input_descriptor, bytes.data() + had, piece); });
    bytes.resize(had + (count > 0 ? static_cast<std::size_t>(count) : 0));
    if (count == 0) return ok;
    if (count == -1) return failure(Transfer::reading);
  }
}

int PosixHost::read_standard_input_some(std::span<char> into, std::size_t& got) {
  got = 0;
  const ssize_t count =
      retry_interrupted([&] { return ::read(input_descriptor, into.data(), into.size()); });
  if (count == -1) return failure(Transfer::reading);
  got = static_cast<std::size_t>(count);
  return ok;
}

int PosixHost::write_standard_output(std::string_view bytes) {
  output_errno_ = 0;
  if (started_without_standard_output()) return refuse_output(EBADF);
  while (!bytes.empty()) {
    const ssize_t count =
        retry_interrupted([&] { return ::write(console_descriptor, bytes.data(), bytes.size()); });
    if (count == -1) return refuse_output(errno);
    if (count == 0) return refuse_output(ENOSPC);  // nothing stored
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return ok;
}

int PosixHost::refuse_output(int error) {
  output_errno_ = error;
  return error == EPIPE ? broken_pipe : dos_error_from_errno(error, Transfer::writing);
}

std::string PosixHost::failure_text(int error) {
  if (error == ok || last_failure.error != error) return {};
  return std::strerror(last_failure.system_error);
}

std::string PosixHost::standard_output_failure() {
  return output_errno_ == 0 ? std::string() : std::string(std::strerror(output_errno_));
}

void PosixHost::write_console(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count =
        retry_interrupted([&] { return ::write(console_descriptor, bytes.data(), bytes.size()); });
    if (count <= 0) return;  // dropped: a closed pipe or a full device never stops the run
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

void PosixHost::write_diagnostic(std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = retry_interrupted(
        [&] { return ::write(PosixHost::diagnostic_descriptor, text.data(), text.size()); });
    if (count <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
}

bool PosixHost::console_is_terminal() { return console_is_terminal_; }

std::uint64_t PosixHost::milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace velt
