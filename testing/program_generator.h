#pragma once
// Generated BASIC programs for the property tests and for comparing builds: programs right in
// structure with the layout the rules must give them, and token soups, right or wrong.

#include <cstddef>
#include <string>
#include <vector>

#include "format/format_source.h"

namespace velt {

/// A generated program as a careless editor may have left it, and as it must come out.
struct GeneratedProgram {
  std::string input;
  std::string expected;
};

/// The program of `seed`, written for `options`: its separators, labels, continued lines and
/// procedure bodies are laid out by them in `expected`.
GeneratedProgram generated_program(unsigned seed, const FormatOptions& options);

/// Random lines of block keywords, separators, strings, comments, continuations and line ends,
/// right or wrong in structure.
std::string token_soup(unsigned seed);

/// Every combination of indents 0, 2, 3 and 16, tabs, separators, flat procedures, label and
/// continuation placements: the program of a seed is written for the set at seed modulo their
/// count.
std::vector<FormatOptions> every_option_set();

/// An apostrophe and `dashes` dashes.
std::string separator_of(std::size_t dashes);

}  // namespace velt
