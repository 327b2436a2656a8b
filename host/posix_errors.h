#pragma once

namespace velt {

enum class Transfer { reading, writing };

/// The DOS error number for a host errno. EIO reads as 29 while writing and 30 while reading.
int dos_error_from_errno(int host_errno, Transfer transfer);

}  // namespace velt
