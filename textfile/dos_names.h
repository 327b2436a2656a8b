#pragma once
// DOS names on a host whose file system tells letter case apart, matched against the listings
// of its directories.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace velt {

/// Lists the entries of a host directory ("" is the current one); empty when it cannot be read.
using ListDirectory = std::function<std::vector<std::string>(const std::string& directory)>;

/// Maps a DOS name onto the host: `\` separates directories (a leading one is the root), blanks
/// at the end of a part's name or extension are dropped, and each part is looked up in its
/// directory: the entry equal byte for byte wins, else the only one equal without regard to ASCII
/// letter case. Where none or several match, the part stands as given; several that match are
/// kept in `case_twins`.
HostName map_dos_name(std::string_view dos_name, const ListDirectory& list);

/// A part of a DOS name without the blanks at the end of its name and of its extension.
std::string drop_trailing_blanks(std::string_view part);

/// The DOS name with the blanks at the end of each part dropped, `\` between the parts.
std::string without_part_blanks(std::string_view dos_name);

}  // namespace velt
