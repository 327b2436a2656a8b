#pragma once
// The state a run hands from the command line to the reformatter.

#include <cstdint>

#include "common/short_text.h"

namespace velt {

struct RunOptions {
  std::uint16_t indent_step = 2;  ///< blanks per block level, 0 to 9
  bool separators_on = false;     ///< frame SUB and FUNCTION headers with comment lines
  ShortText base_name;            ///< at most 8 characters; the files are base_name.BAS and .LST
};

struct ReformatState {
  std::uint16_t level = 0;  ///< blanks in front of the next line
  ShortText previous_head;  ///< first four characters of the previous trimmed line
};

}  // namespace velt
