/*
 * Raises the stop as an exception and formats its number for the report.
 */
#include "common/fatal_stop.h"

namespace velt {

void fatal_stop(int number, StopCause cause) { throw FatalStop{number, cause}; }

ShortText fatal_report_line(int number) {
  ShortText line("Run stopped: Error #");
  char digits[6];
  unsigned value = static_cast<unsigned>(number) % 1000000;
  // Filled from the right, so 303 becomes 000303 with its leading zeros.
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  line.append(std::string_view(digits, sizeof digits));
  return line;
}

}  // namespace velt
