/*
 * Drives the server as a client would, with JSON messages handed straight to it and a host in
 * memory in place of files and streams. Most tests initialize, open one document and compare the
 * messages returned with the exact edits, ranges or error codes expected; tables of rows cover
 * formatting, diagnostics, typing and bad messages. Positions are counted in UTF-16 units unless a
 * test offers UTF-8. The last tests run the whole loop, with its message framing, over the host's
 * standard input and output.
 */
#include "lsp/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_host.h"

namespace velt::lsp {
namespace {

constexpr const char* uri = "untitled:A.BAS";

/// A client that talks to a server in memory.
class Client {
 public:
  std::vector<Json> send(const Json& message) { return send_body(message.dump()); }
  // The body goes in without a Content-Length header, and what comes back is everything the server
  // sends because of it, in order. Tests that count notifications use this result directly.
  std::vector<Json> send_body(std::string body) { return server.take(Frame{std::move(body)}); }
  /// The answer to a request, the notifications before it left out.
  Json request(int id, const std::string& method, Json params = Json::object()) {
    const std::vector<Json> messages =
        send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    EXPECT_FALSE(messages.empty());
    // The answer is taken to be the last message. With no messages at all, back() would be
    // undefined, so a null value is returned after the failed check.
    return messages.empty() ? Json() : messages.back();
  }
  std::vector<Json> notify(const std::string& method, Json params = Json::object()) {
    return send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  Json initialize(Json options = nullptr, Json encodings = Json::array()) {
    Json params = {{"capabilities", {{"general", {{"positionEncodings", encodings}}}}}};
    // A null means that the client sends no options, which is not the same message as one with an
    // empty object.
    if (!options.is_null()) params["initializationOptions"] = options;
    const Json answer = request(1, "initialize", params);
    // The handshake is completed here, so a test can go on with requests and notifications at
    // once.
    notify("initialized");
    return answer;
  }
  /// Opens `text` and returns the diagnostics published for it.
  Json open(const std::string& text) {
    const std::vector<Json> messages =
        notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", uri}, {"languageId", "qbasic"}, {"version", 1}, {"text", text}}}});
    // One message is expected, the published diagnostics. A message about .editorconfig would make
    // it two, so this helper suits only the untitled document.
    EXPECT_EQ(messages.size(), 1u);
    return messages.empty() ? Json() : messages[0]["params"]["diagnostics"];
  }
  // These options ask for steps of 2 blanks. They count only where neither the settings nor the
  // document's own indentation decide.
  Json format(Json options = {{"tabSize", 2}, {"insertSpaces", true}}) {
    return request(2, "textDocument/formatting",
                   {{"textDocument", {{"uri", uri}}}, {"options", options}})["result"];
  }
  /// The answer to laying out whole lines `first` to `end` (left out) in steps of 2.
  Json format_lines(std::size_t first, std::size_t end) {
    const Json range = {{"start", {{"line", first}, {"character", 0}}},
                        {"end", {{"line", end}, {"character", 0}}}};
    return request(
        3, "textDocument/rangeFormatting",
        {{"textDocument", {{"uri", uri}}}, {"range", range}, {"options", {{"tabSize", 2}}}});
  }
  const std::string& text() const { return server.documents().at(uri).text; }

  // The host has to be declared before the server: members are initialized in this order, and the
  // server is constructed from the host and destroyed before it.
  MemoryHost host;
  Server server{host};
};

// An edit as the protocol writes it. Tests that need only a range pass an empty text and take the
// "range" member.
Json edit(std::size_t line, std::size_t character, std::size_t end_line, std::size_t end_character,
          const std::string& text) {
  return {{"range",
           {{"start", {{"line", line}, {"character", character}}},
            {"end", {{"line", end_line}, {"character", end_character}}}}},
          {"newText", text}};
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

TEST(Server, InitializeTellsWhatItServesInUtf16Positions) {
  Client client;
  const Json answer = client.initialize();
  const Json& capabilities = answer["result"]["capabilities"];
  EXPECT_EQ(answer["id"], 1);
  // No encodings were offered, and UTF-16 is what the protocol falls back on.
  EXPECT_EQ(capabilities["positionEncoding"], "utf-16");
  // In the protocol 2 stands for incremental changes: the client may send ranges instead of the
  // whole text.
  EXPECT_EQ(capabilities["textDocumentSync"]["change"], 2);
  EXPECT_EQ(capabilities["documentFormattingProvider"], true);
  EXPECT_EQ(capabilities["documentRangeFormattingProvider"], true);
  EXPECT_EQ(capabilities["documentOnTypeFormattingProvider"]["firstTriggerCharacter"], "\n");
  EXPECT_EQ(capabilities["documentSymbolProvider"], true);
  EXPECT_EQ(capabilities["foldingRangeProvider"], true);
  EXPECT_EQ(answer["result"]["serverInfo"]["name"], "veltfmt");
}

TEST(Server, TakesUtf8PositionsWhereTheClientOffersThem) {
  Client client;
  // The client lists utf-16 first, so the choice of utf-8 does not depend on the order of the
  // offer.
  const Json answer = client.initialize(nullptr, {"utf-16", "utf-8"});
  EXPECT_EQ(answer["result"]["capabilities"]["positionEncoding"], "utf-8");
}

TEST(Server, ShutdownThenExitEndsWithStatusZero) {
  Client client;
  client.initialize();
  EXPECT_EQ(client.request(9, "shutdown")["result"], nullptr);
  // After shutdown a request is refused as invalid, but the server has not ended: only the exit
  // notification ends it. The status is 0 because shutdown came before.
  EXPECT_EQ(client.request(10, "textDocument/formatting")["error"]["code"], -32600);
  EXPECT_FALSE(client.server.ended());
  EXPECT_TRUE(client.notify("exit").empty());
  EXPECT_TRUE(client.server.ended());
  EXPECT_EQ(client.server.exit_status(), 0);
}

TEST(Server, ExitWithoutShutdownEndsWithStatusOne) {
  Client client;
  client.initialize();
  // The same exit notification without a shutdown before it gives status 1, which tells the parent
  // process that the session was not closed in order.
  client.notify("exit");
  EXPECT_TRUE(client.server.ended());
  EXPECT_EQ(client.server.exit_status(), 1);
}

// ---------------------------------------------------------------------------------------------
// Messages that are wrong get the protocol's errors, and the server goes on.

struct BadRow {
  const char* name;
  std::string body;
  int code;
  // The id the error has to carry. It stays null where none could be read from the message, as
  // JSON-RPC asks.
  Json id = nullptr;
};

class BadMessages : public ::testing::TestWithParam<BadRow> {};

TEST_P(BadMessages, GetTheirErrorAndTheServerGoesOn) {
  const BadRow& row = GetParam();
  Client client;
  client.initialize();
  // The body is sent as raw text because some rows are not valid JSON and could not be built as a
  // Json value.
  const std::vector<Json> answers = client.send_body(row.body);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["error"]["code"], row.code);
  EXPECT_EQ(answers[0]["id"], row.id);
  EXPECT_EQ(client.request(5, "shutdown")["result"], nullptr);
}

// The code tells how far a message got: -32700 for text that does not parse, -32600 for JSON that
// is no valid request or comes at the wrong time, -32601 for an unknown method, -32602 for
// parameters that do not fit. Once a usable id has been read the error carries it, a number or a
// string alike. An id that is an object is of no allowed kind, so that row expects null.
INSTANTIATE_TEST_SUITE_P(
    Server, BadMessages,
    ::testing::Values(
        BadRow{"NotJson", "{\"id\": 1,", -32700}, BadRow{"NoObject", "[1, 2]", -32600},
        BadRow{"IdOfNoKind", R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})", -32600},
        BadRow{"NoMethod", R"({"jsonrpc":"2.0","id":3})", -32600, 3},
        BadRow{"MethodNoString", R"({"jsonrpc":"2.0","id":3,"method":7})", -32600, 3},
        BadRow{"UnknownMethod", R"({"jsonrpc":"2.0","id":"x","method":"foo/bar"})", -32601, "x"},
        BadRow{"NoDocument",
               R"({"jsonrpc":"2.0","id":4,"method":"textDocument/formatting","params":{}})", -32602,
               4},
        BadRow{"DocumentNotOpen",
               R"({"jsonrpc":"2.0","id":4,"method":"textDocument/formatting",)"
               R"("params":{"textDocument":{"uri":"file:///none.bas"}}})",
               -32602, 4},
        BadRow{"RangeOfNoNumbers",
               R"({"jsonrpc":"2.0","id":4,"method":"textDocument/rangeFormatting",)"
               R"("params":{"textDocument":{"uri":"x"},"range":{"start":1}}})",
               -32602, 4},
        BadRow{"InitializeTwice", R"({"jsonrpc":"2.0","id":6,"method":"initialize","params":{}})",
               -32600, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Server, ARequestBeforeInitializeIsRefused) {
  Client client;
  const Json answer = client.request(1, "textDocument/formatting");
  // The protocol has a code of its own, -32002, for a request that comes before initialize. A
  // notification that comes too early is dropped without a word, since it has no id to answer.
  EXPECT_EQ(answer["error"]["code"], -32002);
  EXPECT_TRUE(client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}}}}).empty());
}

TEST(Server, AnUnknownNotificationOrAResponseGetsNoAnswer) {
  Client client;
  client.initialize();
  EXPECT_TRUE(client.notify("$/setTrace", {{"value", "off"}}).empty());
  // A message with an id and a result but no method is a response, and is passed over. The row
  // NoMethod above has an id but no result, and gets an error.
  EXPECT_TRUE(client.send({{"jsonrpc", "2.0"}, {"id", 99}, {"result", nullptr}}).empty());
}

TEST(Server, ABadNotificationIsLoggedNotAnswered) {
  Client client;
  client.initialize();
  // The parameters lack the document. Without an id there is nothing to answer, so the problem
  // reaches the client as a log message instead.
  const std::vector<Json> messages = client.notify("textDocument/didOpen", {{"x", 1}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["method"], "window/logMessage");
  EXPECT_FALSE(messages[0].contains("id"));
}

// ---------------------------------------------------------------------------------------------
// Documents and their changes

TEST(Server, ChangesReplaceTheWholeTextOrARange) {
  Client client;
  client.initialize();
  client.open("PRINT 1\r\nPRINT 2\r\n");
  const Json full = {{"text", "A\nB\n"}};
  const Json incremental = {
      {"range",
       {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 1}}}}},
      {"text", "CC"}};
  const std::vector<Json> messages = client.notify(
      "textDocument/didChange",
      {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", {full, incremental}}});
  EXPECT_EQ(client.text(), "A\nCC\n");
  // Two changes in one notification publish diagnostics once, for the text after both, with the
  // version the client gave.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(messages[0]["params"]["version"], 2);
}

TEST(Server, AnIncrementalChangeCountsUtf16UnitsOnANonAsciiLine) {
  Client client;
  client.initialize();
  // PRINT, the blank and the opening quote take units 0 to 6, é is 7, the emoji 8 and 9, and the
  // closing quote 10. The range 11 to 13 is therefore the blank and the colon. Counted in bytes,
  // it would fall inside the string.
  client.open("PRINT \"\xC3\xA9\xF0\x9F\x98\x80\" : X = 1\n");
  // Character 11 is after the quote that closes the string: é is 1 unit, 😀 two.
  const Json change = {
      {"range",
       {{"start", {{"line", 0}, {"character", 11}}}, {"end", {{"line", 0}, {"character", 13}}}}},
      {"text", ";"}};
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", {change}}});
  EXPECT_EQ(client.text(), "PRINT \"\xC3\xA9\xF0\x9F\x98\x80\"; X = 1\n");
}

TEST(Server, CloseClearsTheDiagnostics) {
  Client client;
  client.initialize();
  // A lone NEXT has a warning, so there is something to clear.
  client.open("NEXT\n");
  const std::vector<Json> messages =
      client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
  ASSERT_EQ(messages.size(), 1u);
  // A client keeps the last list published for a document, so closing has to publish an empty one
  // or the marks would stay.
  EXPECT_EQ(messages[0]["params"]["diagnostics"], Json::array());
  EXPECT_TRUE(client.server.documents().empty());
}

// ---------------------------------------------------------------------------------------------
// Formatting

struct FormatRow {
  const char* name;
  std::string text;
  Json edits;
  // Null sends no settings. Other values go in as the initialization options, bare or under the
  // section name.
  Json settings = nullptr;
  Json options = {{"tabSize", 2}, {"insertSpaces", true}};
};

class Formatting : public ::testing::TestWithParam<FormatRow> {};

TEST_P(Formatting, EditsOnlyTheLinesThatChange) {
  const FormatRow& row = GetParam();
  Client client;
  // The settings have to be sent before the document is opened, since they are part of initialize.
  client.initialize(row.settings);
  client.open(row.text);
  EXPECT_EQ(client.format(row.options), row.edits);
}

// An edit covers whole lines with their line ends, so it runs from character 0 to character 0 of
// the next line and keeps a CRLF. Three lines show too little indentation to go by, so the request
// decides; the longer texts repeat a step and outweigh it. An indent of 3 in the settings means
// blanks even where the request wants tabs. In strict mode a text with a warning gets no edits.
// The text with a NUL byte is given its length, 11, since a string made from the literal alone
// would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Server, Formatting,
    ::testing::Values(
        FormatRow{"Lf", "IF A THEN\nB\nEND IF\n", Json::array({edit(1, 0, 2, 0, "  B\n")})},
        FormatRow{"CrLf", "IF A THEN\r\nB\r\nEND IF\r\n",
                  Json::array({edit(1, 0, 2, 0, "  B\r\n")})},
        FormatRow{"NothingToDo", "IF A THEN\n  B\nEND IF\n", Json::array()},
        FormatRow{"RequestTabSize",
                  "DO\nB\nLOOP",
                  Json::array({edit(1, 0, 2, 0, "    B\n")}),
                  nullptr,
                  {{"tabSize", 4}, {"insertSpaces", true}}},
        FormatRow{"RequestTabs",
                  "DO\nB\nLOOP",
                  Json::array({edit(1, 0, 2, 0, "\tB\n")}),
                  nullptr,
                  {{"tabSize", 4}, {"insertSpaces", false}}},
        FormatRow{"SettingsBeforeRequest",
                  "DO\nB\nLOOP",
                  Json::array({edit(1, 0, 2, 0, "   B\n")}),
                  {{"indent", 3}},
                  {{"tabSize", 4}, {"insertSpaces", false}}},
        FormatRow{"SettingsInASection",
                  "SUB A\n  B\nEND SUB\n",
                  Json::array({edit(1, 0, 2, 0, "B\n")}),
                  {{"veltfmt", {{"flatProcedures", true}}}}},
        FormatRow{"StrictLeavesWarnedAlone", "DO\nB\nNEXT\n", Json::array(), {{"strict", true}}},
        FormatRow{"BinaryHasNoEdits", std::string("DO\nB\0\nLOOP\n", 11), Json::array()},
        FormatRow{
            "TheDocumentsStepOverTheRequest",
            "DO\n    A\nLOOP\nDO\n    B\nLOOP\nDO\n    C\nLOOP\nDO\n    D\nLOOP\nDO\nE\nLOOP\n",
            Json::array({edit(13, 0, 14, 0, "    E\n")}),
            nullptr,
            {{"tabSize", 8}, {"insertSpaces", false}}},
        FormatRow{"TheDocumentsTabsOverTheRequest", "DO\n\tA\nLOOP\nDO\n\tB\nLOOP\nDO\n\tC\nLOOP\n",
                  Json::array()},
        FormatRow{"SettingsOverTheDocumentsStep",
                  "DO\n    A\nLOOP\nDO\n    B\nLOOP\nDO\n    C\nLOOP\n",
                  // A third of the lines change: one edit over their span.
                  Json::array({edit(1, 0, 8, 0, "  A\nLOOP\nDO\n  B\nLOOP\nDO\n  C\n")}),
                  {{"indent", 2}}},
        FormatRow{"ANullSettingLeavesTheStepToTheDocument",
                  "DO\n    A\nLOOP\nDO\n    B\nLOOP\nDO\n    C\nLOOP\n",
                  Json::array(),
                  {{"indent", nullptr}, {"tabs", nullptr}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Server, EditorConfigIsReadAgainOnceChangedAndItsProblemsToldOnce) {
  Client client;
  client.initialize();
  // The second line sets the step to 4, and the third is no property, which is the problem to be
  // told.
  client.host.put_file("/p/.editorconfig", "[*.bas]\nindent_size = 4\nnot a property\n");
  const std::string file = "file:///p/a.bas";
  // Opening it publishes its diagnostics, for which its layout is looked up: told then.
  std::vector<Json> messages = client.notify(
      "textDocument/didOpen",
      {{"textDocument",
        {{"uri", file}, {"languageId", "qbasic"}, {"version", 1}, {"text", "DO\nB\nLOOP\n"}}}});
  // This sends the request directly and keeps all the messages, because the test counts the
  // notifications as well as the answer.
  const auto format = [&](int id) {
    const Json options = {{"tabSize", 2}, {"insertSpaces", true}};
    const Json params = {{"textDocument", {{"uri", file}}}, {"options", options}};
    return client.send({{"jsonrpc", "2.0"},
                        {"id", id},
                        {"method", "textDocument/formatting"},
                        {"params", params}});
  };
  // The message about the problem comes before the diagnostics, both caused by the one
  // notification.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["method"], "window/showMessage");
  EXPECT_EQ(messages[0]["params"]["message"],
            "veltfmt: /p/.editorconfig:3: not a section, a property or a comment; left out");
  EXPECT_EQ(messages[1]["method"], "textDocument/publishDiagnostics");
  messages = format(2);  // told once
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["result"], Json::array({edit(1, 0, 2, 0, "    B\n")}));
  // No notification about watched files is sent here, so formatting itself has to notice that the
  // file has changed.
  client.host.put_file("/p/.editorconfig", "[*.bas]\nindent_size = 3\n");
  messages = format(4);
  ASSERT_EQ(messages.size(), 1u);
  // The step is now 3, and the corrected file has no problem to tell.
  EXPECT_EQ(messages[0]["result"], Json::array({edit(1, 0, 2, 0, "   B\n")}));
}

TEST(Server, ABadEditorConfigValueIsShownOnceWhereItCountsAndTheSettingsWin) {
  Client client;
  // The user's settings decide the separators, so the bad veltfmt_separators value in the file
  // does not count and is not reported. The bad indent_style is, because nothing stronger settles
  // it.
  client.initialize({{"separators", false}});
  client.host.put_file("/p/.editorconfig",
                       "[*.bas]\nindent_style = tabs\nveltfmt_separators = yes\n");
  const std::string file = "file:///p/a.bas";
  std::vector<Json> messages = client.notify(
      "textDocument/didOpen",
      {{"textDocument",
        {{"uri", file}, {"languageId", "qbasic"}, {"version", 1}, {"text", "DO\nB\nLOOP\n"}}}});
  // The request's tab size is what is used instead; the separators are the user's.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["method"], "window/showMessage");
  // Opening has no request options, so blanks are what remains, and the message says so.
  EXPECT_EQ(messages[0]["params"]["message"],
            "veltfmt: /p/.editorconfig:2: indent_style = tabs is not tab or space; space used");
  // Now the request wants tabs. The message names what is used instead of the bad value, so its
  // text differs from the first one.
  const Json options = {{"tabSize", 4}, {"insertSpaces", false}};
  messages = client.send({{"jsonrpc", "2.0"},
                          {"id", 2},
                          {"method", "textDocument/formatting"},
                          {"params", {{"textDocument", {{"uri", file}}}, {"options", options}}}});
  // Told again: the tabs the request asks for are used instead now.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["params"]["message"],
            "veltfmt: /p/.editorconfig:2: indent_style = tabs is not tab or space; tab used");
  EXPECT_EQ(messages[1]["result"], Json::array({edit(1, 0, 2, 0, "\tB\n")}));
  // The same request again would give the same message text, so only the answer comes.
  messages = client.send({{"jsonrpc", "2.0"},
                          {"id", 3},
                          {"method", "textDocument/formatting"},
                          {"params", {{"textDocument", {{"uri", file}}}, {"options", options}}}});
  EXPECT_EQ(messages.size(), 1u);  // told once
}

TEST(Server, ConfigurationChangesTheLayout) {
  Client client;
  client.initialize();
  client.open("DO\nB\nLOOP\n");
  // The section is found inside the notification's "settings" member. The document is already
  // open, and the new step applies to its next formatting.
  client.notify("workspace/didChangeConfiguration", {{"settings", {{"veltfmt", {{"indent", 5}}}}}});
  // format() asks for 2, so the 5 blanks show that the settings are stronger than the request.
  EXPECT_EQ(client.format(), Json::array({edit(1, 0, 2, 0, "     B\n")}));
}

TEST(Server, ASettingOfTheWrongKindIsLogged) {
  Client client;
  client.initialize();
  // The value is a string, as the option wants, but not one of its words. It is refused by the
  // option and not by the check of its kind.
  const std::vector<Json> messages =
      client.notify("workspace/didChangeConfiguration", {{"settings", {{"labels", "up"}}}});
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0]["method"], "window/logMessage");
}

TEST(Server, RangeFormattingLaysOutTheLinesInTheRangeAlone) {
  Client client;
  client.initialize();
  client.open("DO\nA\nB\nC\nLOOP\n");
  const Json answer = client.format_lines(2, 3);
  EXPECT_EQ(answer["result"], Json::array({edit(2, 0, 3, 0, "  B\n")}));
}

/// Four loops in steps of 4 blanks, then `rest`: a fifth block may differ.
std::string in_steps_of_four(const std::string& rest) {
  return "DO\n    A\nLOOP\nDO\n    B\nLOOP\nDO\n    C\nLOOP\nDO\n    D\nLOOP\n" + rest;
}

TEST(Server, ARangeAndTypingTakeTheStepOfTheWholeDocument) {
  Client client;
  client.initialize();
  client.open(in_steps_of_four("WHILE D\nE\nWEND\nFOR I = 1 TO 2\n\n"));
  const Json answer = client.format_lines(13, 14);
  EXPECT_EQ(answer["result"], Json::array({edit(13, 0, 14, 0, "    E\n")}));
  const Json typed = client.request(4, "textDocument/onTypeFormatting",
                                    {{"textDocument", {{"uri", uri}}},
                                     {"position", {{"line", 16}, {"character", 0}}},
                                     {"ch", "\n"},
                                     {"options", {{"tabSize", 2}, {"insertSpaces", true}}}});
  // The start and end are equal: blanks are inserted and nothing is replaced.
  EXPECT_EQ(typed["result"], Json::array({edit(16, 0, 16, 0, "    ")}));
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

struct DiagnosticRow {
  const char* name;
  std::string text;
  Json range;  ///< of the one diagnostic
  std::string code;
  Json settings = nullptr;
  // In the protocol 2 is a warning and 1 an error.
  int severity = 2;
};

class Diagnostics : public ::testing::TestWithParam<DiagnosticRow> {};

TEST_P(Diagnostics, MarkTheKeywordOfEachWarning) {
  const DiagnosticRow& row = GetParam();
  Client client;
  client.initialize(row.settings);
  const Json diagnostics = client.open(row.text);
  // Exactly one diagnostic is expected, and the element read next has to exist.
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics;
  EXPECT_EQ(diagnostics[0]["range"], row.range);
  EXPECT_EQ(diagnostics[0]["code"], row.code);
  EXPECT_EQ(diagnostics[0]["severity"], row.severity);
  EXPECT_EQ(diagnostics[0]["source"], "veltfmt");
}

// The range covers the keyword alone, not the blanks before it, and for END FUNCTION only END,
// characters 1 to 4. In the row with é and an emoji the closing quote is unit 10, the colon 11 and
// the blank 12, so WEND is 13 to 17. Only the range of edit() is used here, hence its empty text.
INSTANTIATE_TEST_SUITE_P(
    Server, Diagnostics,
    ::testing::Values(
        DiagnosticRow{"Lf", "PRINT 1\n  NEXT\n", edit(1, 2, 1, 6, "")["range"], "unopened"},
        DiagnosticRow{"CrLf", "PRINT 1\r\n  NEXT\r\n", edit(1, 2, 1, 6, "")["range"], "unopened"},
        DiagnosticRow{"AfterNonAsciiInUtf16", "PRINT \"\xC3\xA9\xF0\x9F\x98\x80\": WEND\n",
                      edit(0, 13, 0, 17, "")["range"], "unopened"},
        DiagnosticRow{"Unclosed", "DO\n", edit(0, 0, 0, 2, "")["range"], "unclosed"},
        DiagnosticRow{"OtherProcedure", "SUB A\n END FUNCTION\n", edit(1, 1, 1, 4, "")["range"],
                      "other-procedure"},
        DiagnosticRow{"StrictMakesErrors",
                      "DO\n",
                      edit(0, 0, 0, 2, "")["range"],
                      "unclosed",
                      {{"strict", true}},
                      1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Server, DiagnosticsFollowTheChanges) {
  Client client;
  client.initialize();
  EXPECT_EQ(client.open("DO\n").size(), 1u);
  // The change closes the loop. The empty list must still be published, or the client would keep
  // the warning it had.
  const std::vector<Json> messages =
      client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                               {"contentChanges", {{{"text", "DO\nLOOP\n"}}}}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["params"]["diagnostics"], Json::array());
}

TEST(Server, DiagnosticsCountUtf8BytesWhereTheClientTakesThem) {
  Client client;
  client.initialize(nullptr, {"utf-8"});
  const Json diagnostics = client.open("PRINT \"\xC3\xA9\": WEND\n");
  ASSERT_EQ(diagnostics.size(), 1u);
  // The opening quote is byte 6, é takes bytes 7 and 8, the closing quote is 9, the colon 10 and
  // the blank 11, so WEND starts at 12. In UTF-16 units it would start at 11.
  EXPECT_EQ(diagnostics[0]["range"], edit(0, 12, 0, 16, "")["range"]);
}

// ---------------------------------------------------------------------------------------------
// Outline and typing

Json range_of(std::size_t line, std::size_t character, std::size_t end_line,
              std::size_t end_character) {
  return edit(line, character, end_line, end_character, "")["range"];
}

TEST(Server, SymbolsAreTheProceduresTypesAndLabels) {
  Client client;
  client.initialize();
  // Top stands before Draw in the text and is expected after it: the labels outside procedures
  // come last. Again lies inside Draw.
  client.open("TYPE Pt\n X AS INTEGER\nEND TYPE\nTop:\nSUB Draw (X)\n Again: X = 1\nEND SUB\n");
  const Json symbols = client.request(4, "textDocument/documentSymbol",
                                      {{"textDocument", {{"uri", uri}}}})["result"];
  ASSERT_EQ(symbols.size(), 3u) << symbols;
  EXPECT_EQ(symbols[0]["name"], "Pt");
  // The kinds are the protocol's: 23 is a struct, 12 a function and 20 a key, which is used for
  // labels.
  EXPECT_EQ(symbols[0]["kind"], 23);
  // The range covers the block to the end of END TYPE, while the selection range below is only the
  // name, characters 5 to 7.
  EXPECT_EQ(symbols[0]["range"], range_of(0, 0, 2, 8));
  EXPECT_EQ(symbols[0]["selectionRange"], range_of(0, 5, 0, 7));
  EXPECT_EQ(symbols[1]["name"], "Draw");
  EXPECT_EQ(symbols[1]["kind"], 12);
  // A label in a procedure is a child of that procedure and not a symbol of its own at the top.
  // Its selection leaves out the colon.
  ASSERT_EQ(symbols[1]["children"].size(), 1u);
  EXPECT_EQ(symbols[1]["children"][0]["name"], "Again");
  EXPECT_EQ(symbols[1]["children"][0]["selectionRange"], range_of(5, 1, 5, 6));
  EXPECT_EQ(symbols[2]["name"], "Top");
  EXPECT_EQ(symbols[2]["kind"], 20);
}

TEST(Server, FoldingRangesCoverEveryBlockButItsClosingLine) {
  Client client;
  client.initialize();
  client.open("SUB A\r\nFOR I = 1 TO 2\r\nPRINT I\r\nNEXT\r\nEND SUB\r\nDO\r\nX\r\n");
  const Json ranges =
      client.request(4, "textDocument/foldingRange", {{"textDocument", {{"uri", uri}}}})["result"];
  EXPECT_EQ(ranges, Json::parse(R"([{"startLine":0,"endLine":3},{"startLine":1,"endLine":2},
                                    {"startLine":5,"endLine":6}])"));
}

struct TypingRow {
  const char* name;
  std::string text;
  // The line before it is the one just finished, which may be corrected along with it.
  std::size_t line;  ///< the new line, where the cursor is
  Json edits;
};

class Typing : public ::testing::TestWithParam<TypingRow> {};

TEST_P(Typing, IndentsTheNewLineAndTheClosingLineBefore) {
  const TypingRow& row = GetParam();
  Client client;
  client.initialize();
  client.open(row.text);
  // The position is given after the line break was inserted, so the document already holds the new
  // line.
  const Json answer = client.request(6, "textDocument/onTypeFormatting",
                                     {{"textDocument", {{"uri", uri}}},
                                      {"position", {{"line", row.line}, {"character", 0}}},
                                      {"ch", "\n"},
                                      {"options", {{"tabSize", 2}, {"insertSpaces", true}}}});
  EXPECT_EQ(answer["result"], row.edits);
}

// An END IF or ELSE typed at the depth of the body moves out when the line is finished, and the
// new line takes the depth that follows from it: 0 blanks after END IF, 2 after ELSE. An ordinary
// line before the cursor keeps its 6 blanks, even though the layout would give it 2. Where text
// follows the cursor, the blanks are inserted before it.
INSTANTIATE_TEST_SUITE_P(
    Server, Typing,
    ::testing::Values(
        TypingRow{"IntoABlock", "FOR I = 1 TO 2\n\n", 1, Json::array({edit(1, 0, 1, 0, "  ")})},
        TypingRow{"AlreadyRight", "DO\n  \n", 1, Json::array()},
        TypingRow{"AfterAClosingLine",
                  "IF A THEN\n  B\n  END IF\n  \n",
                  3,
                  {edit(2, 0, 2, 2, ""), edit(3, 0, 3, 2, "")}},
        TypingRow{"AfterAMiddleLine",
                  "IF A THEN\r\n  B\r\n  ELSE\r\n\r\n",
                  3,
                  {edit(2, 0, 2, 2, ""), edit(3, 0, 3, 0, "  ")}},
        TypingRow{"TextAfterTheCursor", "DO\nPRINT 1\n", 1, Json::array({edit(1, 0, 1, 0, "  ")})},
        TypingRow{"ABodyLineIsLeftAlone", "DO\n      X = 1\n  \n", 2, Json::array()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Documents with lone CRs: each ends a line for the client, none for the layout.

struct EncodingRow {
  const char* name;
  Json offered;
  std::size_t e_acute_units;  ///< of "\xC3\xA9"
};

// Every test here runs once for each encoding, since a lone CR and a character of more than one
// byte can each put a position wrong.
class LoneCrDocuments : public ::testing::TestWithParam<EncodingRow> {};

TEST_P(LoneCrDocuments, IncrementalChangesCountALoneCrAsALineEnd) {
  Client client;
  client.initialize(nullptr, GetParam().offered);
  client.open("\xC3\xA9\rX\xC3\xA9Y\rZ\n");
  // The range starts after X and is as long as é: it ends at 2 in UTF-16 and at 3 in UTF-8.
  const std::size_t after = 1 + GetParam().e_acute_units;
  const Json change = {
      {"range",
       {{"start", {{"line", 1}, {"character", 1}}}, {"end", {{"line", 1}, {"character", after}}}}},
      {"text", "-"}};
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", {change}}});
  EXPECT_EQ(client.text(), "\xC3\xA9\rX-Y\rZ\n");
}

TEST_P(LoneCrDocuments, FormattingEditsWholeLayoutLines) {
  Client client;
  client.initialize(nullptr, GetParam().offered);
  client.open("DO\r\n\xC3\xA9 = 1\rB = 2\nLOOP\n");
  EXPECT_EQ(client.format(), Json::array({edit(1, 0, 3, 0, "  \xC3\xA9 = 1\rB = 2\n")}));
}

TEST_P(LoneCrDocuments, DiagnosticsAndFoldsStandOnTheProtocolLines) {
  Client client;
  client.initialize(nullptr, GetParam().offered);
  EXPECT_EQ(client.open("X\rY\n"), Json::array());
  // Lines: X, Y, DO, A, LOOP, then the WEND after "é: ".
  const std::vector<Json> messages =
      client.notify("textDocument/didChange",
                    {{"textDocument", {{"uri", uri}, {"version", 2}}},
                     {"contentChanges", {{{"text", "X\rY\nDO\rA\nLOOP\n\xC3\xA9: WEND\n"}}}}});
  ASSERT_EQ(messages.size(), 1u);
  // The column is é, the colon and the blank: 1 + 2 = 3 in UTF-16, 2 + 2 = 4 in UTF-8.
  const std::size_t column = GetParam().e_acute_units + 2;
  EXPECT_EQ(messages[0]["params"]["diagnostics"][0]["range"],
            edit(5, column, 5, column + 4, "")["range"]);
  const Json ranges =
      client.request(4, "textDocument/foldingRange", {{"textDocument", {{"uri", uri}}}})["result"];
  EXPECT_EQ(ranges, Json::parse(R"([{"startLine":2,"endLine":3}])"));
}

// An empty offer leaves UTF-16, the default, so the first row has to expect 1 unit for é.
INSTANTIATE_TEST_SUITE_P(Server, LoneCrDocuments,
                         ::testing::Values(EncodingRow{"Utf16", Json::array(), 1},
                                           EncodingRow{"Utf8", Json::array({"utf-8"}), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Server, AMessageNestedTooDeepIsAParseErrorAndTheServerGoesOn) {
  Client client;
  client.initialize();
  // As many brackets are closed as opened, so the text is well-formed JSON. The parse error can
  // come only from the depth, which a parser that calls itself for each level would pay for with
  // its stack.
  const std::string deep(100'000, '[');
  const std::vector<Json> answers =
      client.send_body(R"({"jsonrpc":"2.0","id":3,"method":"shutdown","params":)" + deep +
                       std::string(deep.size(), ']') + "}");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["error"]["code"], -32700);
  EXPECT_EQ(client.request(5, "shutdown")["result"], nullptr);
}

// ---------------------------------------------------------------------------------------------
// The loop over standard input and output

/// The bodies of the messages `output` holds, parsed.
std::vector<Json> messages_in(std::string output) {
  // The reader takes the headers off and gives one frame at a time. The loop ends when no whole
  // frame is left, so an unfinished one at the end is not reported.
  FrameReader reader;
  reader.feed(output);
  std::vector<Json> messages;
  while (const auto frame = reader.next()) messages.push_back(Json::parse(frame->body));
  return messages;
}

// Puts the header before the message, as the loop over standard input needs it. The tests above
// hand over bare bodies instead.
std::string framed_json(const Json& message) { return framed(message.dump()); }

TEST(ServeLanguageClient, AnswersEachMessageReadInPiecesUntilExit) {
  MemoryHost host;
  host.set_standard_input(
      framed_json(
          {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", Json::object()}}) +
      framed_json({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) +
      framed_json({{"jsonrpc", "2.0"}, {"method", "exit"}}) +
      framed_json({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "shutdown"}}));
  // With 5 bytes to a piece, headers and bodies are both split across reads, so the loop has to
  // keep what it has until a message is whole.
  host.limit_standard_input_pieces_to(5);
  // The status is 0, as shutdown came before exit. The request with id 3 stands after exit to show
  // that the loop stops there.
  EXPECT_EQ(serve_language_client(host), 0);
  const std::vector<Json> messages = messages_in(host.console());
  ASSERT_EQ(messages.size(), 2u);  // nothing after exit is read
  EXPECT_EQ(messages[0]["id"], 1);
  EXPECT_EQ(messages[1]["id"], 2);
}

TEST(ServeLanguageClient, EndsWithStatusOneWhenTheClientGoesAway) {
  MemoryHost host;
  // The header promises 99 bytes and the input ends after one, as when a client dies in the middle
  // of a message.
  host.set_standard_input("Content-Length: 99\r\n\r\n{");
  EXPECT_EQ(serve_language_client(host), 1);
  // The unfinished message is neither answered nor reported on the output, where only framed
  // messages may go.
  EXPECT_EQ(host.console(), "");
}

}  // namespace
}  // namespace velt::lsp
