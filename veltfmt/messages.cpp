#include "veltfmt/messages.h"

#include "host/dos_errors.h"

namespace velt {

std::string describe_error(int error) {
  constexpr int windows_disk_full = 112;
  switch (error) {
    case file_not_found:
    case path_not_found: return "no such file or directory";
    case too_many_open: return "too many open files";
    case access_denied: return "permission denied";
    case invalid_handle: return "bad file handle";
    case out_of_memory: return "out of memory";
    case not_same_device: return "not on the same file system";
    case write_protected: return "read-only file system";
    case write_fault: return "write error";
    case read_fault: return "read error";
    case sharing_violation: return "in use by another program";
    case broken_pipe: return "broken pipe";
    case disk_full:
    case windows_disk_full: return "no space left on the device";
    default: return "error " + std::to_string(error);
  }
}

std::string shown_name(std::string_view name) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string standard_output_failure(Host& host, int error) {
  if (error == broken_pipe) return {};
  std::string words = host.standard_output_failure();
  if (words.empty()) words = describe_error(error);
  return "veltfmt: standard output: " + words + "\n";
}

}  // namespace velt
