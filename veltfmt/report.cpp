/*
 * Both functions leave the report at status_error, whatever it held before, and fail() keeps the
 * messages already there.
 */
#include "veltfmt/report.h"

#include "veltfmt/messages.h"

namespace velt {

void fail(Report& report, std::string_view name, std::string_view why) {
  report.messages += shown_name(name) + ": " + std::string(why) + "\n";
  report.status = status_error;
}

void found_no_memory(Report& report) {
  report.status = status_error;
  report.out_of_memory = true;
}

}  // namespace velt
