// libFuzzer target: any bytes spaced line by line. The spaced text reads as the same tokens as
// the input (the sanitizers see that nothing is read past either), and spacing it again
// changes nothing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/tokens.h"
#include "testing/spaced_program.h"
#include "testing/token_check.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  const std::string once = velt::spaced_program(code);
  const std::string change =
      velt::token_change(code, once, velt::WordTest(velt::is_listed_keyword));
  if (!change.empty()) std::fprintf(stderr, "%s\n", change.c_str());
  require(change.empty(), "spacing changed the tokens");
  require(velt::spaced_program(once) == once, "spacing its own output changed it");
  return 0;
}
