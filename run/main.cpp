// velt: re-indents a Quick BASIC source file in place.

#include <string>
#include <vector>

#include "host/system_host.h"
#include "run/command_line.h"
#include "run/run.h"

#ifndef _WIN32
#include "streams/streamed_files.h"
#endif

int main(int argc, char** argv) {
  velt::SystemHost system;
#ifdef _WIN32
  velt::Host& host = system;
#else
  // The source is read and the result written from threads of their own, while the run works;
  // the writer's thread faults the buffers' pages in while the run begins.
  velt::StreamedFiles host(system, velt::SystemHost::fault_in_pages);
#endif
  const auto tail = velt::SystemHost::command_line_after_program(argc, argv);
  const std::vector<std::string> words(argv + 1, argv + argc);
  return velt::run(velt::command_tail_from_text(tail), host, words);
}
