#pragma once
// The host the executable runs on: the one place that tells one operating system from another.

#ifdef _WIN32
#include "host/windows_host.h"
namespace velt {
using SystemHost = WindowsHost;
}
#else
#include "host/posix_host.h"
namespace velt {
using SystemHost = PosixHost;
}
#endif
