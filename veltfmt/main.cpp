// veltfmt: lays out QuickBASIC programs by their blocks, for today's editors, CI and files.

#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host/system_host.h"
#include "veltfmt/format_run.h"

int main(int argc, char** argv) {
  velt::SystemHost host;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const velt::HostMaker make_host = [] { return std::make_unique<velt::SystemHost>(); };
  try {
    return velt::run_veltfmt(arguments, host, make_host,
                             static_cast<int>(std::thread::hardware_concurrency()));
  } catch (const std::bad_alloc&) {
    host.write_diagnostic("veltfmt: out of memory\n");
  } catch (const std::exception& failure) {
    host.write_diagnostic(std::string("veltfmt: ") + failure.what() + "\n");
  }
  return 2;
}
