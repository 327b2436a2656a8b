#pragma once
// Formatting standard input, as an editor's filter does: what cannot be formatted comes back
// as it was.

#include <string>

#include "host/host.h"
#include "veltfmt/layout_settings_merge.h"
#include "veltfmt/options.h"
#include "veltfmt/report.h"

namespace velt {

/// The name of standard input in messages: --stdin-filename's, else "<standard input>".
std::string standard_input_shown(const Options& options);

/// Reads standard input whole and formats it into `report` as `options` ask, with the layout
/// options `settings` gives for --stdin-filename. Where the result is printed, a text that
/// cannot be laid out (binary, unreadable .editorconfig, warnings under --strict, no memory)
/// is printed as it was read.
void format_standard_input(const Options& options, LayoutSettingsMerge& settings, Host& host,
                           Report& report);

}  // namespace velt
