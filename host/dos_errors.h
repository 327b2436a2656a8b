#pragma once
// The error numbers a run reports: DOS's own for what the host refuses, and the tool's.

namespace velt {

/// DOS error numbers, as DOS gave them for the same failures; `ok` for none.
inline constexpr int ok = 0;
inline constexpr int file_not_found = 2;
inline constexpr int path_not_found = 3;
inline constexpr int too_many_open = 4;
inline constexpr int access_denied = 5;
inline constexpr int invalid_handle = 6;
inline constexpr int out_of_memory = 8;
inline constexpr int invalid_data = 13;
inline constexpr int not_same_device = 17;
inline constexpr int write_protected = 19;
inline constexpr int write_fault = 29;
inline constexpr int read_fault = 30;
inline constexpr int general_failure = 31;
inline constexpr int sharing_violation = 32;
inline constexpr int disk_full = 39;
inline constexpr int not_supported = 50;
/// A pipe whose reader has gone, as Windows numbers it.
inline constexpr int broken_pipe = 109;
// The tool's own numbers.
inline constexpr int too_many_open_files = 263;
inline constexpr int text_too_long = 303;
inline constexpr int file_never_opened = 304;

}  // namespace velt
