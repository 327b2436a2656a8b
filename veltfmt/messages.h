#pragma once
// The words of veltfmt's messages.

#include <string>
#include <string_view>

namespace velt {

/// What a host's error number means, in a few words: "no such file or directory".
std::string describe_error(int error);

/// A name as a message shows it: control bytes, which would break the line or reach the
/// terminal, written as \xNN; every other byte as it is.
std::string shown_name(std::string_view name);

}  // namespace velt
