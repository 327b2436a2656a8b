#pragma once
// The words of veltfmt's messages.

#include <string>
#include <string_view>

#include "host/host.h"

namespace velt {

/// What a host's error number means, in a few words: "no such file or directory".
std::string describe_error(int error);

/// A name as a message shows it: control bytes, which would break the line or reach the
/// terminal, written as \xNN; every other byte as it is.
std::string shown_name(std::string_view name);

/// The line to print when standard output refused what `write_standard_output` gave it with
/// `error`, in the host's words where it has them; none for a pipe whose reader has gone, as
/// when the output is cut short on purpose (`| head`).
std::string standard_output_failure(Host& host, int error);

}  // namespace velt
