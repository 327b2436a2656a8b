#include "lsp/transport.h"

#include <array>
#include <optional>
#include <string>

namespace velt::lsp {

bool run_transport(Terminal& terminal, MessageHandler& handler) {
  FrameReader reader;
  std::array<char, 64 * 1024> buffer{};
  while (!handler.ended()) {
    std::size_t got = 0;
    if (terminal.read_standard_input_some(buffer, got) != ok || got == 0) break;  // the client left
    reader.feed(std::string_view(buffer.data(), got));
    while (!handler.ended()) {
      const std::optional<Frame> frame = reader.next();
      if (!frame) break;
      for (const Json& message : handler.take(*frame)) {
        const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (terminal.write_standard_output(framed(body)) != ok) return false;
      }
    }
  }
  return true;
}

}  // namespace velt::lsp
