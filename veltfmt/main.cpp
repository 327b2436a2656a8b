// veltfmt: lays out QuickBASIC programs by their blocks, for today's editors, CI and files.

#include <cstddef>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "host/system_host.h"
#include "lsp/server.h"
#include "veltfmt/format_run.h"

namespace {

/// Each file needs buffers of about the sizes the one before freed: memory freed is kept for
/// the next file instead of going back to the system, which would give it back as fresh pages,
/// each cleared again when it is first touched. Only blocks of many megabytes (a large file's
/// text) come from the system and go back to it.
void keep_freed_memory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

/// A tree is walked and rewritten by open directories, a batch of files holding each of theirs
/// open: as many as the system allows, not just the default soft limit. Returns how many.
std::size_t allow_all_open_files() {
#ifndef _WIN32
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t soft = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = soft;
  }
  return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20
                                         : static_cast<std::size_t>(limit.rlim_cur);
#else
  return std::size_t{1} << 16;  // handles, which Windows limits only by memory
#endif
}

}  // namespace

int main(int argc, char** argv) {
  keep_freed_memory();
  const std::size_t open_files = allow_all_open_files();
  velt::SystemHost host;  // one for every thread: it keeps no state of its own
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    return velt::run_veltfmt(arguments, host, static_cast<int>(std::thread::hardware_concurrency()),
                             open_files, velt::lsp::serve_language_client);
  } catch (const std::bad_alloc&) {
    host.write_diagnostic("veltfmt: out of memory\n");
  } catch (const std::exception& failure) {
    host.write_diagnostic(std::string("veltfmt: ") + failure.what() + "\n");
  }
  return 2;
}
