// libFuzzer target: arbitrary bytes through the language server's frame reader and server.
//
// The bytes are read twice: once as the stream a client sends, cut into frames (in pieces of a
// size the first byte chooses), and once as the body of a single message. Each server is
// initialized first, with a document open, so that the requests reach their handlers. Nothing
// may crash, and every answer must be a JSON object that can be sent.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lsp/frame_reader.h"
#include "lsp/server.h"
#include "testing/memory_host.h"

namespace {

using velt::lsp::Json;

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "lsp property violated: %s\n", what);
    std::abort();
  }
}

void send(velt::lsp::Server& server, const velt::lsp::Frame& frame) {
  for (const Json& message : server.take(frame)) {
    require(message.is_object(), "an answer is an object");
    (void)message.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void start(velt::lsp::Server& server, bool utf8) {
  Json initialize = {{"jsonrpc", "2.0"},
                     {"id", 0},
                     {"method", "initialize"},
                     {"params", {{"capabilities", Json::object()}}}};
  if (utf8) {
    initialize["params"]["capabilities"]["general"]["positionEncodings"] = {"utf-8"};
  }
  send(server, {initialize.dump()});
  const Json open = {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params",
       {{"textDocument",
         {{"uri", "untitled:A"}, {"version", 1}, {"text", "SUB A\n\xC3\xA9\nEND SUB\n"}}}}}};
  send(server, {open.dump()});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t piece = 1 + static_cast<std::size_t>(data[0] & 0x3F);
  const bool utf8 = (data[0] & 0x40) != 0;
  velt::MemoryHost host;

  velt::lsp::Server stream_server(host);
  start(stream_server, utf8);
  velt::lsp::FrameReader reader;
  for (std::size_t at = 1; at < size && !stream_server.ended(); at += piece) {
    reader.feed(bytes.substr(at, piece));
    while (const auto frame = reader.next()) send(stream_server, *frame);
  }

  velt::lsp::Server body_server(host);
  start(body_server, utf8);
  send(body_server, {std::string(bytes.substr(1))});
  return 0;
}
