#pragma once
// What veltfmt --help prints.

#include <string>

namespace velt {

/// The help text: usage, options, whether .editorconfig files are read, exit status.
std::string veltfmt_help();

}  // namespace velt
