/*
 * Passes bytes from standard input through a FrameReader to the handler and writes each answer
 * back as a frame. A failed read or the end of the input stops the loop but still returns true;
 * only a failed write returns false.
 */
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
    if (const int error = terminal.read_standard_input_some(buffer, got); error != ok) {
      terminal.write_diagnostic("veltfmt: cannot read the client's messages (error " +
                                std::to_string(error) + "); the server ends\n");
      break;
    }
    if (got == 0) {  // the client left
      if (reader.inside_message()) {
        terminal.write_diagnostic(
            "veltfmt: the client's messages ended inside a message, which was not read\n");
      }
      break;
    }
    reader.feed(std::string_view(buffer.data(), got));
    // One read may complete several frames or none. The handler is asked again before each, so
    // frames buffered after it has ended are not taken.
    while (!handler.ended()) {
      const std::optional<Frame> frame = reader.next();
      if (!frame) break;
      // A malformed frame is logged and still handed on, so the handler can answer it.
      if (frame->malformed) {
        terminal.write_diagnostic("veltfmt: skipped a message from the client: " + frame->problem +
                                  "\n");
      }
      for (const Json& message : handler.take(*frame)) {
        // With the replace handler, invalid UTF-8 in an answer becomes U+FFFD; the default handler
        // would throw.
        const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (terminal.write_standard_output(framed(body)) != ok) return false;
      }
    }
  }
  return true;
}

}  // namespace velt::lsp
