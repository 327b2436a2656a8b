// velt: re-indents a Quick BASIC source file in place.

#include <csignal>

#include "host/posix_host.h"
#include "run/command_line.h"
#include "run/run.h"

int main(int argc, char** argv) {
  // A reader that went away must not end the run: console output is dropped instead.
  std::signal(SIGPIPE, SIG_IGN);
  velt::PosixHost host;
  return velt::run(velt::command_tail_from_arguments(argc, argv), host);
}
