#pragma once
// Laying out a text held whole, and telling what came of it: for standard input, the diff and
// --lines.

#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "veltfmt/options.h"
#include "veltfmt/report.h"

namespace velt {

/// Formats `text` (the whole of `name`) with `format`, or only --lines' ranges; false when it
/// is left as it is: binary (`result.binary`, for the caller to report), or warnings under
/// --strict, with the reason in `report`.
bool format_text(const Options& options, std::string_view name, std::string_view text,
                 const FormatOptions& format, FormatResult& result, Report& report);

/// A binary file, such as a program saved in QuickBASIC's binary form, is no program: a tree
/// may well hold some, so it is passed over with a note, not taken for an error.
void pass_over_binary(std::string_view name, Report& report);

/// Reports the structure warnings of `name`; false when they are errors (--strict), which
/// leave it as it is.
bool report_warnings(const Options& options, std::string_view name,
                     const std::vector<FormatWarning>& warnings, Report& report);

/// Reports the notes of the layout of `name`: they are no errors, even under --strict.
void report_notes(std::string_view name, const std::vector<FormatNote>& notes, Report& report);

/// What -l, -c and -d print for a text that changes, or for the default, the result.
void describe_change(const Options& options, std::string_view name, std::string_view text,
                     const FormatResult& result, Report& report);

}  // namespace velt
