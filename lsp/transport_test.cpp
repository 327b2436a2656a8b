/*
 * Runs whole byte streams through serve_language_client on an in-memory host, then checks its
 * return value, the ids in the framed output and the diagnostics. Broken messages are set between
 * a valid initialize and a valid shutdown, so the answers 1 and 9 show that reading went on past
 * the damage. Two more tests cut the input off without an exit, once inside a message and once
 * between messages.
 */
#include "lsp/transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/server.h"
#include "testing/memory_host.h"

namespace velt::lsp {
namespace {

std::string message(int id, const std::string& method) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", Json::object()}}
      .dump();
}

// Content-Length counts bytes, which is what size() gives, not characters.
std::string length_of(const std::string& body) { return std::to_string(body.size()); }

/// The ids of the answers in `output`, in order: "null" for an error that answers no request.
std::vector<std::string> answered_ids(const std::string& output) {
  FrameReader reader;
  reader.feed(output);
  std::vector<std::string> ids;
  // The output is read back with the server's own FrameReader, so an answer shows up here only if
  // it was framed correctly.
  while (const auto frame = reader.next()) {
    const Json answer = Json::parse(frame->body);
    // Messages without an id, such as notifications, are left out. The id is dumped as JSON, so
    // the number 5 becomes "5" and a null id becomes "null".
    if (answer.contains("id")) ids.push_back(answer["id"].dump());
  }
  return ids;
}

struct StreamRow {
  const char* name;
  std::string broken;  ///< between the initialize (1) and the shutdown (9), then exit
  std::vector<std::string> ids;
  const char* logged;  ///< what standard error says, or nothing
};

class BrokenStreams : public ::testing::TestWithParam<StreamRow> {};

TEST_P(BrokenStreams, AreAnsweredAndTheServerGoesOn) {
  const StreamRow& row = GetParam();
  const std::string stream = framed(message(1, "initialize")) + row.broken +
                             framed(message(9, "shutdown")) +
                             framed(R"({"jsonrpc":"2.0","method":"exit"})");
  // Pieces of 1 and 5 bytes split headers, line ends and bodies between reads; the last size
  // allows the stream in one piece. The outcome must not depend on where the splits fall.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, stream.size()}) {
    MemoryHost host;
    host.set_standard_input(stream);
    host.limit_standard_input_pieces_to(piece);
    EXPECT_EQ(serve_language_client(host), 0) << piece;
    EXPECT_EQ(answered_ids(host.console()), row.ids) << piece;
    // A row without a logged text demands that nothing at all was written, while the others only
    // look for their text somewhere in the diagnostics.
    if (row.logged[0] == '\0') {
      EXPECT_EQ(host.diagnostics(), "") << piece;
    } else {
      EXPECT_NE(host.diagnostics().find(row.logged), std::string::npos)
          << piece << ": " << host.diagnostics();
    }
  }
}

// A well-formed request that the rows wrap in good or bad headers: "5" among the ids means it was
// read as a message, and "null" in its place means it was skipped.
const std::string body = message(5, "textDocument/unknown");

// A skipped stretch is answered once, however many broken pieces it holds: the last row has a
// misspelt header, another header without a length, a bare body and garbage, yet yields a single
// "null". A good header ends the stretch, so in NulBeforeAHeader the "null" is followed by "5". A
// repeated length is accepted if the values agree, even with the name in lower case.
INSTANTIATE_TEST_SUITE_P(
    Transport, BrokenStreams,
    ::testing::Values(
        StreamRow{"Whole", framed(body), {"1", "5", "9"}, ""},
        StreamRow{"LengthMisspelt",
                  "Content-Lenght: " + length_of(body) + "\r\n\r\n" + body,
                  {"1", "null", "9"},
                  "skipped a message from the client: a header without a Content-Length"},
        StreamRow{"NoColon",
                  "Content-Length " + length_of(body) + "\r\n\r\n" + body,
                  {"1", "null", "9"},
                  "a header line that is no \"Name: value\""},
        StreamRow{"LineFeedsAlone",
                  "Content-Length: " + length_of(body) + "\n\n" + body,
                  {"1", "5", "9"},
                  ""},
        StreamRow{"NoLength",
                  "Content-Type: application/vscode-jsonrpc\r\n\r\n" + body,
                  {"1", "null", "9"},
                  "a header without a Content-Length"},
        StreamRow{"TwoLengths",
                  "Content-Length: " + length_of(body) + "\r\nContent-Length: 3\r\n\r\n" + body,
                  {"1", "null", "9"},
                  "two different Content-Lengths"},
        StreamRow{"TwoEqualLengths",
                  "Content-Length: " + length_of(body) + "\r\ncontent-length: " + length_of(body) +
                      "\r\n\r\n" + body,
                  {"1", "5", "9"},
                  ""},
        StreamRow{"NulInTheLength",
                  "Content-Length: " + length_of(body) + std::string(1, '\0') + "\r\n\r\n" + body,
                  {"1", "null", "9"},
                  "a NUL byte in the header"},
        StreamRow{"NulBeforeAHeader",
                  std::string(1, '\0') + framed(body),
                  {"1", "null", "5", "9"},
                  "a NUL byte in the header"},
        StreamRow{"BodyWithoutHeader", body, {"1", "null", "9"}, "no \"Name: value\""},
        StreamRow{"LengthNoNumber",
                  "Content-Length: twelve\r\n\r\n" + body,
                  {"1", "null", "9"},
                  "a Content-Length that is no number"},
        StreamRow{"SeveralBrokenInARow",
                  "Content-Lenght: 3\r\n\r\nabcX: y\r\n\r\n" + body + "garbage",
                  {"1", "null", "9"},
                  "a header without a Content-Length"}),
    [](const auto& info) { return std::string(info.param.name); });

// The header promises 99 bytes and only one arrives. The request before it is still answered, and
// the return value is 1 because the input ended without an exit, where the complete streams above
// give 0.
TEST(Transport, SaysSoWhenTheClientLeavesInsideAMessage) {
  MemoryHost host;
  host.set_standard_input(framed(message(1, "initialize")) + "Content-Length: 99\r\n\r\n{");
  EXPECT_EQ(serve_language_client(host), 1);
  EXPECT_EQ(answered_ids(host.console()), std::vector<std::string>{"1"});
  EXPECT_EQ(host.diagnostics(),
            "veltfmt: the client's messages ended inside a message, which was not read\n");
}

// The return value is 1 here too, but with no partial message left in the reader there is nothing
// to report.
TEST(Transport, SaysNothingWhenTheClientLeavesBetweenMessages) {
  MemoryHost host;
  host.set_standard_input(framed(message(1, "initialize")));
  EXPECT_EQ(serve_language_client(host), 1);
  EXPECT_EQ(host.diagnostics(), "");
}

}  // namespace
}  // namespace velt::lsp
