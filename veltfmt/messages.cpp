/*
 * Turns error numbers into words and file names into text that fits on one line. The name
 * functions all go through quoted_name(), which first scans for a byte that calls for quotes and
 * returns the name unchanged if there is none. The error functions prefer the host's own words and
 * fall back on the fixed table when those are empty.
 */
#include "veltfmt/messages.h"

#include "host/dos_errors.h"

namespace velt {
namespace {

// The parameter is unsigned because bytes from 0x80 on are negative in a signed char: they would
// count as below 0x20, and UTF-8 names would be quoted.
bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

bool needs_quotes(std::string_view name, NameQuoting quoting) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_control(byte) || c == '"' || (c == '\\' && !quoting.backslash_separates)) return true;
    if ((c == ' ' || c == '\t') && quoting.blanks) return true;
  }
  return false;
}

/// The C escape of a byte inside a quoted name; empty for a byte that stands as it is.
std::string escape_of(unsigned char byte) {
  switch (byte) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: break;
  }
  if (!is_control(byte)) return {};
  // Three digits every time, so that a digit following in the name is not read as part of the
  // escape: 0x1B gives 033, 0x7F gives 177.
  return {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
          static_cast<char>('0' + (byte & 7))};
}

}  // namespace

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

std::string describe_error(FileSystem& host, int error) {
  std::string words = host.failure_text(error);
  return words.empty() ? describe_error(error) : words;
}

std::string quoted_name(std::string_view name, NameQuoting quoting) {
  if (!needs_quotes(name, quoting)) return std::string(name);
  std::string quoted = "\"";
  for (const char c : name) {
    // Once a name is quoted, its backslashes are doubled even where they separate directories, as
    // a single one would read as the start of an escape.
    const std::string escape = escape_of(static_cast<unsigned char>(c));
    if (escape.empty()) {
      quoted += c;
    } else {
      quoted += escape;
    }
  }
  return quoted + "\"";
}

std::string shown_name(std::string_view name) { return quoted_name(name); }

std::string diff_header_name(std::string_view name) {
  NameQuoting quoting;
  quoting.blanks = true;
  return quoted_name(name, quoting);
}

std::string listed_name(std::string_view name, bool null_ended) {
  // The NUL is added as a char: a "\0" literal would count as an empty string and add nothing.
  return null_ended ? std::string(name) + '\0' : shown_name(name) + '\n';
}

std::string standard_output_failure(Terminal& terminal, int error) {
  // Tested before the host is asked for words, so that a closed pipe stays silent whatever the
  // host would say.
  if (error == broken_pipe) return {};
  std::string words = terminal.standard_output_failure();
  if (words.empty()) words = describe_error(error);
  return "veltfmt: standard output: " + words + "\n";
}

std::string typed_input_note(std::string_view end_keys) {
  return "veltfmt: reading a program from standard input, the terminal; end it with " +
         std::string(end_keys) +
         " at the start of a line, or name the files to format: " + "veltfmt FILE...\n";
}

}  // namespace velt
