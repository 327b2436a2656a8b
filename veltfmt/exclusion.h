#pragma once
// Which paths --exclude leaves out, by patterns written as in a .gitignore file. A pattern is
// matched in time linear in the path times the pattern, whatever its stars: no star backtracks.

#include <span>
#include <string>
#include <string_view>

namespace velt {

/// Whether `text` matches the glob `pattern` whole: `?` is one byte and `*` any bytes, neither a
/// `/`; `**` is any bytes, and `**/` also none, so `a/**/b` matches `a/b` and `a/x/y/b`.
bool glob_matches(std::string_view pattern, std::string_view text);

/// Whether `pattern` excludes `path` (components parted by `/`; `directory`: it names one), or
/// a directory it lies in. A pattern without a `/` is matched against the name of each
/// component; one with a `/` against the whole path from its start (a leading `/` only says
/// so). A pattern ending in `/` matches only directories. Leading `./` components of the path
/// and of the pattern do not count: `./tests` is matched from the start, as `/tests` is.
bool excluded_by(std::string_view pattern, std::string_view path, bool directory);

/// Whether `pattern` can name a path at all: not only `/` and `./` (nor `.`, the top itself).
bool names_a_path(std::string_view pattern);

/// Whether any of `patterns` excludes `path`.
bool excluded_by_any(std::span<const std::string> patterns, std::string_view path, bool directory);

}  // namespace velt
