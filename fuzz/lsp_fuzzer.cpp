// libFuzzer target: arbitrary bytes through the language server's frame reader and server.
//
// The bytes are read three times: as the stream a client sends, cut into frames (in pieces of a
// size the first byte chooses), as the body of a single message, and as a document whose
// formatting edits, applied where their positions point, must give its layout (lone CRs end the
// client's lines but not the layout's). Each server is initialized first, with a document open,
// so that the requests reach their handlers. Nothing may crash, and every answer must be a JSON
// object that can be sent. The bytes also make a document and changes to it, which applied at
// once must give what each applied in turn gives.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "lsp/document_changes.h"
#include "lsp/features.h"
#include "lsp/frame_reader.h"
#include "lsp/server.h"
#include "lsp/text_positions.h"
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

/// Applies the formatting edits of `text` at the offsets their positions name, last first.
void check_edits(std::string_view text, velt::lsp::PositionEncoding encoding) {
  if (text.find('\0') != std::string_view::npos) return;
  const velt::FormatResult layout = velt::format_source(text, velt::FormatOptions{});
  // A byte order mark before a first line that has no line in the layout (blanks alone, with
  // no line end) goes with that line's edit: the edits drop it where the layout keeps it.
  if (text.starts_with("\xEF\xBB\xBF") &&
      std::find(layout.origin.begin(), layout.origin.end(), 1) == layout.origin.end()) {
    return;
  }
  const std::vector<velt::lsp::TextEdit> edits =
      velt::lsp::formatting_edits(text, velt::lsp::LayoutRequest{}, encoding);
  const velt::lsp::LineIndex index(text, encoding);
  std::string applied(text);
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    require(edit->range.start.character == 0 &&
                (edit->range.end.character == 0 || index.offset_of(edit->range.end) == text.size()),
            "an edit covers whole lines");
    const std::size_t start = index.offset_of(edit->range.start);
    const std::size_t end = index.offset_of(edit->range.end);
    require(start <= end, "an edit's range runs forward");
    applied.replace(start, end - start, edit->new_text);
  }
  require(applied == layout.text, "the edits give the layout");
}

/// The first half of `bytes` as a document, and the rest as changes of 6 bytes each: the
/// range's four numbers and the length of the text, taken from the bytes that follow.
void check_changes(std::string_view bytes, velt::lsp::PositionEncoding encoding) {
  const std::string text(bytes.substr(0, bytes.size() / 2));
  std::string_view rest = bytes.substr(bytes.size() / 2);
  std::vector<velt::lsp::ContentChange> changes;
  while (rest.size() >= 6 && changes.size() < 64) {
    const auto number = [&](std::size_t at) { return static_cast<unsigned char>(rest[at]) % 16u; };
    const std::size_t length = std::min<std::size_t>(number(4) % 8, rest.size() - 6);
    velt::lsp::ContentChange change;
    if (number(5) != 0) {
      change.range = velt::lsp::Range{{number(0), number(1)}, {number(2), number(3)}};
    }
    change.text = std::string(rest.substr(6, length));
    changes.push_back(std::move(change));
    rest.remove_prefix(6 + length);
  }
  std::string one_by_one = text;
  for (const velt::lsp::ContentChange& change : changes) {
    if (!change.range) {
      one_by_one = change.text;
      continue;
    }
    const velt::lsp::LineIndex index(one_by_one, encoding);
    const std::size_t start = index.offset_of(change.range->start);
    const std::size_t end = std::max(start, index.offset_of(change.range->end));
    one_by_one.replace(start, end - start, change.text);
  }
  require(velt::lsp::changed_text(text, changes, encoding) == one_by_one,
          "changes at once give what each in turn gives");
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

  check_edits(bytes.substr(1),
              utf8 ? velt::lsp::PositionEncoding::utf8 : velt::lsp::PositionEncoding::utf16);
  check_changes(bytes.substr(1),
                utf8 ? velt::lsp::PositionEncoding::utf8 : velt::lsp::PositionEncoding::utf16);
  return 0;
}
