#pragma once
// The settings a run hands from the command line to the reformatter.

#include <cstdint>

#include "common/short_text.h"

namespace velt {

struct RunOptions {
  std::uint16_t indent_step = 2;  ///< blanks per block level, 0 to 9
  bool separators_on = false;     ///< frame SUB and FUNCTION headers with comment lines
  ShortText base_name;            ///< at most 8 characters; the files are base_name.BAS and .LST
};

}  // namespace velt
