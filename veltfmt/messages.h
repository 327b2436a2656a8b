#pragma once
// The words of veltfmt's messages, and how names are written in them and in its output.

#include <string>
#include <string_view>

#include "host/host.h"

namespace velt {

/// Whether this host takes a backslash for a separator between directories, which is then
/// an ordinary byte of a name.
#ifdef _WIN32
inline constexpr bool backslash_separates = true;
#else
inline constexpr bool backslash_separates = false;
#endif

/// What a host's error number means, in a few words: "no such file or directory".
std::string describe_error(int error);
/// The same in the system's own words where the host has them for the failure just met on this
/// thread ("File name too long"), else as above.
std::string describe_error(FileSystem& host, int error);

/// How a name is written: as it is, unless it holds a byte that would break a line, reach the
/// terminal or make it ambiguous; then in double quotes with C escapes.
struct NameQuoting {
  bool backslash_separates = velt::backslash_separates;
  /// Blanks and tabs quote it too: a diff's header, which patch would cut at a blank.
  bool blanks = false;
};

/// `name` as a C string literal where it needs one: control bytes (below 0x20 and 0x7F), a
/// double quote and a backslash (not where it separates directories, unless the name is quoted
/// for another reason) are escaped as \a \b \t \n \v \f \r \" \\ or in octal (\033); bytes from
/// 0x80 on stay as they are, so that UTF-8 names read as they are.
std::string quoted_name(std::string_view name, NameQuoting quoting = {});

/// A name as a message or a listing shows it.
std::string shown_name(std::string_view name);

/// A name as a diff's "---" and "+++" lines give it, for `patch -p0`.
std::string diff_header_name(std::string_view name);

/// A name as -l and -c print it: shown and ended by a newline, or with -z written as it is and
/// ended by a NUL.
std::string listed_name(std::string_view name, bool null_ended);

/// The line to print when standard output refused what `write_standard_output` gave it with
/// `error`, in the host's words where it has them; none for a pipe whose reader has gone, as
/// when the output is cut short on purpose (`| head`).
std::string standard_output_failure(Terminal& terminal, int error);

/// The keys that end what is typed at a terminal, on this host's system.
#ifdef _WIN32
inline constexpr std::string_view end_of_typed_input = "Ctrl-Z then Enter";
#else
inline constexpr std::string_view end_of_typed_input = "Ctrl-D";
#endif

/// The line said before a program typed at the terminal is read, so that a run without a file
/// does not look stuck: where the text comes from and how to end it.
std::string typed_input_note(std::string_view end_keys = end_of_typed_input);

/// The note for a binary file: what it likely is, and what to do.
inline constexpr std::string_view binary_file_likely =
    "likely a program saved in QuickBASIC's binary form; save it as text to format it";

}  // namespace velt
