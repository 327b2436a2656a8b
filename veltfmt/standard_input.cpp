#include "veltfmt/standard_input.h"

#include <new>
#include <string_view>
#include <utility>

#include "veltfmt/messages.h"
#include "veltfmt/text_layout.h"

namespace velt {

std::string standard_input_shown(const Options& options) {
  return options.stdin_filename.value_or("<standard input>");
}

void format_standard_input(const Options& options, LayoutSettingsMerge& settings, Host& host,
                           Report& report) {
  const std::string name = standard_input_shown(options);
  std::string text;
  if (const int error = host.read_standard_input(text); error != ok) {
    fail(report, name, "cannot read: " + describe_error(host, error));
    return;
  }
  const bool prints_result = !options.list && !options.diff;
  // An editor's buffer is never emptied: what could not be formatted comes back as it was.
  const auto give_back = [&] {
    if (prints_result) report.output = std::move(text);
  };
  try {
    const FormatOptions format = settings.for_file(host, options.stdin_filename, text, report);
    FormatResult result;
    if (!format_text(options, name, text, format, result, report)) {
      // A filter's caller learns from the status that nothing was laid out.
      if (result.binary) {
        fail(report, name, "binary file, not changed: " + std::string(binary_file_likely));
      }
      give_back();
      return;
    }
    describe_change(options, name, text, result, report);
  } catch (const std::bad_alloc&) {
    report = Report{};
    found_no_memory(report);
    give_back();
  }
}

}  // namespace velt
