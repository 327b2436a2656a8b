#pragma once
// Unified diffs of a file and its formatted text. The formatter says which lines change, so the
// hunks are built straight from its edits, with no diff algorithm.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"  // split_lines

namespace velt {

/// A unified diff that turns `before` into `after`, for `patch -p0`: "--- NAME" and "+++ NAME"
/// headers, hunks with `context` lines of context around the changes, and "\ No newline at end
/// of file" after a last line without a line end. Empty when the texts are equal. NAME is
/// quoted where patch would misread it (`diff_header_name`).
/// `origin` holds, for each line of `after`, the 1-based line of `before` it came from, or 0
/// for a new line; a line of `before` that no line comes from was removed. Where `origin` is no
/// such alignment (another length, lines out of order), every line counts as changed.
std::string unified_diff(std::string_view name, std::string_view before, std::string_view after,
                         std::span<const std::size_t> origin, std::size_t context = 3);

/// As above, from the layout's `edits`, which turn `before` into `after`.
std::string unified_diff_of_edits(std::string_view name, std::string_view before,
                                  std::string_view after, std::span<const LineEdit> edits,
                                  std::size_t context = 3);

}  // namespace velt
