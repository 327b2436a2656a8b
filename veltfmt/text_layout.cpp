/*
 * Formats a text held in memory and turns the outcome into output, messages and a status in a
 * Report. `format_text` fills the FormatResult that `describe_change` later reads; a diff is built
 * from the edits in it, so both need the same options.
 */
#include "veltfmt/text_layout.h"

#include <algorithm>
#include <string>

#include "veltfmt/messages.h"
#include "veltfmt/unified_diff.h"

namespace velt {

bool format_text(const Options& options, std::string_view name, std::string_view text,
                 const FormatOptions& format, FormatResult& result, Report& report) {
  // Only the diff needs the edits (--lines gives them anyway).
  result = !options.lines.empty() ? format_lines(text, format, options.lines)
           : options.diff         ? format_source_with_edits(text, format)
                                  : format_source(text, format);
  if (result.binary) return false;
  // A refusal under --strict ends here, so the notes of a layout that is not used are not
  // reported.
  if (!report_warnings(options, name, result.warnings, report)) return false;
  report_notes(name, result.notes, report);
  return true;
}

void pass_over_binary(std::string_view name, Report& report) {
  // Output gathered so far is dropped, while earlier messages and the status stay.
  report.output.clear();
  report.messages +=
      shown_name(name) + ": binary file, skipped: " + std::string(binary_file_likely) + "\n";
}

bool report_warnings(const Options& options, std::string_view name,
                     const std::vector<FormatWarning>& warnings, Report& report) {
  for (const FormatWarning& warning : warnings) {
    report.messages +=
        shown_name(name) + ":" + std::to_string(warning.line) + ": " + warning.message + "\n";
  }
  // Tested after the loop, so every warning is listed before the refusal that it causes.
  if (layout_of(options.layout).strict && !warnings.empty()) {
    fail(report, name, "not changed: its structure warnings are errors under --strict");
    return false;
  }
  return true;
}

void report_notes(std::string_view name, const std::vector<FormatNote>& notes, Report& report) {
  for (const FormatNote& note : notes) {
    report.messages +=
        shown_name(name) + ":" + std::to_string(note.line) + ": note: " + note.message + "\n";
  }
}

void describe_change(const Options& options, std::string_view name, std::string_view text,
                     const FormatResult& result, Report& report) {
  const bool changes = result.text != text;
  // Comes before the return for unchanged texts: the default prints the whole result even where it
  // equals the input.
  if (!options.write && !options.list && !options.diff) report.output += result.text;
  if (!changes) return;
  if (options.list && !options.write) report.output += listed_name(name, options.null);
  // The maximum keeps a higher status that is already set.
  if (options.check) report.status = std::max(report.status, status_changes);
  if (options.diff) {
    report.output += unified_diff_of_edits(name, text, result.text, result.edits);
  }
}

}  // namespace velt
