/*
 * Folds the many errno values of the system into the few DOS error numbers callers work with;
 * values not listed become general_failure.
 */
#include "host/posix_errors.h"

#include <cerrno>

#include "host/dos_errors.h"

namespace velt {

int dos_error_from_errno(int host_errno, Transfer transfer) {
  switch (host_errno) {
    case ENOENT: return file_not_found;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return path_not_found;
    case EMFILE:
    case ENFILE: return too_many_open;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case ETXTBSY: return access_denied;
    case EBADF: return invalid_handle;
    case ENOMEM: return out_of_memory;
    case EXDEV: return not_same_device;
    case EROFS: return write_protected;
    case EIO: return transfer == Transfer::writing ? write_fault : read_fault;
    // A quota or a file size limit stops a write just as a full disk does, so all three read the
    // same.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return disk_full;
    default: return general_failure;
  }
}

}  // namespace velt
