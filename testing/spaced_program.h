#pragma once
// A whole program spaced line by line, as the layout's per-line stage would do it: for the
// tests, the fuzzer and the benchmark of the spacing rule.

#include <string>
#include <string_view>

namespace velt {

/// Whether `word` is a keyword, $NOPREFIX aside.
bool is_listed_keyword(std::string_view word);

/// `program` with each logical line's code spaced; leading blanks and line ends stay.
std::string spaced_program(std::string_view program);

}  // namespace velt
