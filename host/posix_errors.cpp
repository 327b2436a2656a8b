#include "host/posix_errors.h"

#include <cerrno>

namespace velt {

int dos_error_from_errno(int host_errno, Transfer transfer) {
  switch (host_errno) {
    case ENOENT: return 2;                 // file not found
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return 3;           // path not found
    case EMFILE:
    case ENFILE: return 4;                 // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case ETXTBSY: return 5;                // access denied
    case EBADF: return 6;                  // invalid handle
    case EXDEV: return 17;                 // not the same device
    case EROFS: return 19;                 // write-protected disk
    case EIO: return transfer == Transfer::writing ? 29 : 30;  // write fault, read fault
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 39;                 // disk full
    default: return 31;                    // general failure
  }
}

}  // namespace velt
