// veltfmt: lays out QuickBASIC programs by their blocks, for today's editors, CI and files.

#include <cstddef>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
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

}  // namespace

int main(int argc, char** argv) {
  keep_freed_memory();
  // A tree is walked and rewritten by open directories: as many as the system allows.
  const std::size_t open_files = velt::SystemHost::allow_all_open_files();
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
