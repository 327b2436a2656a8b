#pragma once
// How keywords are spelled, apart from the keywords themselves: the layout's options name it.

#include <cstdint>

namespace velt {

/// How keywords are spelled: as written, in capitals, in small letters, or as listed.
enum class KeywordCase : std::uint8_t { keep, upper, lower, camel };

}  // namespace velt
