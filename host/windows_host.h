#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_operations.h"

namespace velt {

/// The host services of Windows: its file system's own case-insensitive names and its search
/// that matches short names too, its read-only attribute, and its own error numbers, which are
/// DOS's. One host serves every thread of the process: its table of open files is shared by
/// them under a lock, and the open directories are numbered for the whole process.
class WindowsHost final : public Host {
 public:
  WindowsHost();

  /// The command line after the program name, as the process was given it.
  static std::string command_line_after_program(int argc, const char* const* argv);
  /// How many files the process may hold open: handles, which Windows limits only by memory.
  static std::size_t allow_all_open_files();
  /// Nothing to do: the process heap keeps what is freed for the next file.
  static void keep_freed_memory();

  // Every file operation, and standard input and output, from the one list.
  VELT_HOST_OPERATIONS(VELT_DECLARE_HOST_OPERATION)
  /// Maps `dos_name` with the file system's own search, which matches short names too: always
  /// done here, so the caller never matches it against listings.
  bool find_dos_name(std::string_view dos_name, HostName& name) override;

  // The terminal and the clock.
  std::string failure_text(int error) override;
  std::string standard_output_failure() override;
  void write_console(std::string_view bytes) override;
  void write_diagnostic(std::string_view text) override;
  bool console_is_terminal() override;
  bool diagnostics_are_terminal() override;
  bool standard_input_is_terminal() override;
  std::uint64_t milliseconds() override;

 private:
  /// A Windows HANDLE, kept as an address; the host's numbers index the table of open files.
  using SystemHandle = void*;
  struct OpenFile {
    SystemHandle system = nullptr;  ///< nullptr for a free slot
    int uses = 0;                   ///< the calls using `system` at this moment
  };
  /// The system's handle behind one of the host's numbers, kept open while a call uses it.
  class InUse;

  Handle enter(SystemHandle system_handle);
  /// Closes what this host holds of the file `target` names, on any thread, so that it can be
  /// renamed over; a call that uses such a handle at the moment ends first.
  void let_go_of(const FileIdentity& target);
  /// Keeps `error` for `standard_output_failure`; the number to return for it.
  int refuse_output(int error);

  std::mutex open_mutex_;             ///< guards `open_` and every slot's `uses`
  std::condition_variable released_;  ///< a slot's `uses` went down to 0
  std::vector<OpenFile> open_;
  const bool console_is_terminal_;  ///< set once, before any thread can call the host
  /// Why the last write to standard output failed. Unguarded: only the thread that writes
  /// standard output sets it, and asks for it after its own write.
  int output_error_ = ok;
};

}  // namespace velt
