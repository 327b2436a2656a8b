#pragma once

#include <unistd.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_operations.h"

namespace velt {

/// The host services of a POSIX system. It keeps no state between calls but what it found at
/// start: one serves every thread of a process.
class PosixHost final : public Host {
 public:
  static constexpr int diagnostic_descriptor = 2;

  /// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they were closed), so that
  /// no file opened later becomes standard output and receives console text. A standard output
  /// closed so stays closed for `write_standard_output`.
  PosixHost();

  /// The arguments after the program name, each after one blank, as DOS's command line.
  static std::string command_line_after_program(int argc, const char* const* argv);
  /// Raises the process's limit of open files to the most the system allows (a tree is walked
  /// and rewritten by open directories, a batch of files holding each of theirs open); returns
  /// how many files the process may now hold open.
  static std::size_t allow_all_open_files();
  /// Keeps memory freed for the next file instead of giving it back to the system, which would
  /// give it back as fresh pages, each cleared again when it is first touched; only blocks of
  /// many megabytes (a large file's text) come from the system and go back to it. Each file
  /// needs buffers of about the sizes the one before freed.
  static void keep_freed_memory();
  /// Faults a buffer's pages in without touching its bytes, as advice: a thread of its own does
  /// it for a buffer about to be filled, where the filling thread would otherwise stop at every
  /// page it first touches.
  static void fault_in_pages(std::span<char> buffer);

  // Every file operation, and standard input and output, from the one list.
  VELT_HOST_OPERATIONS(VELT_DECLARE_HOST_OPERATION)
  std::string failure_text(int error) override;
  std::string standard_output_failure() override;
  void write_console(std::string_view bytes) override;
  void write_diagnostic(std::string_view text) override;
  bool console_is_terminal() override;
  bool diagnostics_are_terminal() override { return isatty(diagnostic_descriptor) == 1; }
  bool standard_input_is_terminal() override { return isatty(STDIN_FILENO) == 1; }
  std::uint64_t milliseconds() override;

 private:
  /// Takes a descriptor just opened for reading where it is a regular file; closes it and
  /// refuses (5) anything else.
  static int take_if_regular(int descriptor, Handle& handle);
  /// Keeps the system's `error` for `standard_output_failure`; the host's number for it.
  int refuse_output(int error);

  bool console_is_terminal_;
  /// Why the last write to standard output failed: only the thread that writes standard
  /// output touches it.
  int output_errno_ = 0;
};

}  // namespace velt
