// veltfmt: lays out QuickBASIC programs by their blocks, for today's editors, CI and files.

#include <cstddef>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host/system_host.h"
#include "lsp/server.h"
#include "veltfmt/format_run.h"

int main(int argc, char** argv) {
  velt::SystemHost::keep_freed_memory();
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
