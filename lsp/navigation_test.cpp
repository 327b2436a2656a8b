/*
 * Drives the whole server in memory, from framed JSON requests to JSON answers, with files held by
 * a MemoryHost. Each test makes its own Client, whose constructor performs the initialize
 * handshake; it then puts files on the host, opens documents and compares answers with ranges
 * counted by hand. Lines and characters start at 0 and a range's end is exclusive. The last test
 * calls comment_lines_above directly.
 */
#include "lsp/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/server.h"
#include "testing/memory_host.h"

namespace velt::lsp {
namespace {

/// A client of a server in memory, whose workspace is /p.
class Client {
 public:
  // The handshake comes first in the protocol. The empty capabilities offer no UTF-8, so positions
  // in these tests are UTF-16 units.
  Client() {
    server.take(
        Frame{Json({{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "initialize"},
                    {"params", {{"capabilities", Json::object()}, {"rootUri", "file:///p"}}}})
                  .dump()});
    notify("initialized");
  }
  Json request(const std::string& method, Json params) {
    // The same id serves each request, since one is answered before the next is sent. The last
    // message returned is taken as the answer, and those ahead of it are ignored.
    const std::vector<Json> messages = server.take(Frame{
        Json({{"jsonrpc", "2.0"}, {"id", 2}, {"method", method}, {"params", params}}).dump()});
    EXPECT_FALSE(messages.empty());
    return messages.empty() ? Json() : messages.back()["result"];
  }
  void notify(const std::string& method, Json params = Json::object()) {
    server.take(Frame{Json({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}).dump()});
  }
  void open(const std::string& uri, const std::string& text) {
    notify("textDocument/didOpen",
           {{"textDocument",
             {{"uri", uri}, {"languageId", "qbasic"}, {"version", 1}, {"text", text}}}});
  }
  Json at(const std::string& method, const std::string& uri, std::size_t line,
          std::size_t character, Json extra = Json::object()) {
    Json params = {{"textDocument", {{"uri", uri}}},
                   {"position", {{"line", line}, {"character", character}}}};
    // Merges at the top level, which is how the references tests add their "context".
    params.update(extra);
    return request(method, params);
  }

  // Must stay above `server`, which is constructed from it: members are initialised in the order
  // of their declaration.
  MemoryHost host;
  Server server{host};
};

// Covers a single line: range(0, 11, 16) is the five characters from 11 to 15.
Json range(std::size_t line, std::size_t character, std::size_t end_character) {
  return {{"start", {{"line", line}, {"character", character}}},
          {"end", {{"line", line}, {"character", end_character}}}};
}

Json location(const std::string& uri, std::size_t line, std::size_t character,
              std::size_t end_character) {
  return {{"uri", uri}, {"range", range(line, character, end_character)}};
}

constexpr const char* main_uri = "file:///p/main.bas";
constexpr const char* lib_uri = "file:///p/lib.bi";

TEST(Navigation, TheRequestsAreAdvertised) {
  MemoryHost host;
  Server server{host};
  const std::vector<Json> answer = server.take(
      Frame{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})"});
  // The answer is expected last among the returned messages, as in Client::request.
  const Json& capabilities = answer.back()["result"]["capabilities"];
  for (const char* provider : {"definitionProvider", "referencesProvider", "hoverProvider",
                               "documentHighlightProvider", "workspaceSymbolProvider"}) {
    EXPECT_EQ(capabilities[provider], true) << provider;
  }
}

TEST(Navigation, DefinitionFindsTheDeclarationInAnIncludeOnDisk) {
  Client client;
  // `DIM SHARED ` is 11 characters long, so `total` spans 11 to 16.
  client.host.put_file("/p/lib.bi", "DIM SHARED total AS LONG\n");
  // The include's name and the variable are both spelled in another case than on disk, so the
  // lookup has to ignore case twice.
  client.open(main_uri, "'$INCLUDE: 'LIB.BI'\nTotal = 1\n");
  EXPECT_EQ(client.at("textDocument/definition", main_uri, 1, 2), location(lib_uri, 0, 11, 16));
  EXPECT_EQ(client.at("textDocument/definition", main_uri, 1, 7), nullptr);  // "="
}

TEST(Navigation, ReferencesWithAndWithoutTheDeclaration) {
  Client client;
  client.open(main_uri, "DIM n AS INTEGER\nn = n + 1\n");
  EXPECT_EQ(client.at("textDocument/references", main_uri, 1, 0,
                      {{"context", {{"includeDeclaration", true}}}}),
            Json::array({location(main_uri, 0, 4, 5), location(main_uri, 1, 0, 1),
                         location(main_uri, 1, 4, 5)}));
  EXPECT_EQ(client.at("textDocument/references", main_uri, 1, 0,
                      {{"context", {{"includeDeclaration", false}}}}),
            Json::array({location(main_uri, 1, 0, 1), location(main_uri, 1, 4, 5)}));
}

TEST(Navigation, HoverTellsTheDeclarationTypeAndCommentsAbove) {
  Client client;
  // The comment block has a line of dashes on either side. Both vanish from the hover, while the
  // two lines of text between them stay in order.
  client.open(main_uri,
              "Area 2\n' ----------\n' Prints the area\n' of a square.\n' ----------\n"
              "SUB Area (side AS SINGLE)\n  PRINT side * side\nEND SUB\n");
  const Json hover = client.at("textDocument/hover", main_uri, 0, 1);
  EXPECT_EQ(hover["contents"]["kind"], "markdown");
  EXPECT_EQ(hover["contents"]["value"],
            "```qbasic\nSUB Area (side AS SINGLE)\n```\nSUB\n\nPrints the area\nof a square.\n");
  EXPECT_EQ(hover["range"], range(0, 0, 4));
  // A parameter shows the statement that declares it, here the SUB line, but not the comments
  // above, which are for procedures.
  EXPECT_EQ(client.at("textDocument/hover", main_uri, 6, 9)["contents"]["value"],
            "```qbasic\nSUB Area (side AS SINGLE)\n```\nparameter AS SINGLE in Area");
  EXPECT_EQ(client.at("textDocument/hover", main_uri, 6, 2), nullptr);  // PRINT
}

TEST(Navigation, HighlightsAreTheSymbolsInTheDocument) {
  Client client;
  client.host.put_file("/p/lib.bi", "x = 1\n");
  // The use of `x` in the include is left out because it lies in another file, and `X$` because
  // its suffix makes it another variable.
  client.open(main_uri, "'$INCLUDE: 'lib.bi'\nPRINT x, X$\nx = x\n");
  EXPECT_EQ(
      client.at("textDocument/documentHighlight", main_uri, 1, 6),
      Json::array(
          {{{"range", range(1, 6, 7)}}, {{"range", range(2, 0, 1)}}, {{"range", range(2, 4, 5)}}}));
}

TEST(Navigation, WorkspaceSymbolsOfTheFolderAndOpenFiles) {
  Client client;
  client.host.put_file("/p/other.bas", "SUB Draw\nEND SUB\n");
  client.open(main_uri, "TYPE Cell\n  v AS LONG\nEND TYPE\nSUB Dream\nEND SUB\nd = 1\n");
  // "dr" matches without regard to case, in the open document as well as in a program that is only
  // on disk. `Cell`, `v` and `d` do not contain it.
  const Json found = client.request("workspace/symbol", {{"query", "dr"}});
  EXPECT_EQ(
      found,
      Json::array({{{"name", "Dream"}, {"kind", 12}, {"location", location(main_uri, 3, 4, 9)}},
                   {{"name", "Draw"},
                    {"kind", 12},
                    {"location", location("file:///p/other.bas", 0, 4, 8)}}}));
  const Json fields = client.request("workspace/symbol", {{"query", "V"}});
  ASSERT_EQ(fields.size(), 1u);
  // A field names its TYPE as the container; 8 is the protocol's kind for a field.
  EXPECT_EQ(fields[0]["containerName"], "Cell");
  EXPECT_EQ(fields[0]["kind"], 8);
}

TEST(Navigation, WorkspaceSymbolsOfProgramsInFoldersBelowButNotThroughLinks) {
  Client client;
  client.host.put_file("/p/games/snake/snake.bas", "SUB DrawSnake\nEND SUB\n");
  // The extension in capitals must still mark a program. DrawBox is reached through its include.
  client.host.put_file("/p/tools/draw.BAS", "'$INCLUDE: 'shapes.bi'\n");
  client.host.put_file("/p/tools/shapes.bi", "SUB DrawBox\nEND SUB\n");
  // Three ways to a name that must not be listed: a folder whose name starts with a dot, a linked
  // folder and a linked file.
  client.host.put_file("/p/.cache/old.bas", "SUB DrawOld\nEND SUB\n");
  client.host.put_file("/elsewhere/far.bas", "SUB DrawFar\nEND SUB\n");
  client.host.put_link("/p/far", "/elsewhere");
  client.host.put_link("/p/far.bas", "/elsewhere/far.bas");
  const Json found = client.request("workspace/symbol", {{"query", "draw"}});
  std::vector<std::string> names;
  for (const Json& symbol : found) names.push_back(symbol["name"]);
  // Comparing the whole list also shows that no name comes twice.
  EXPECT_EQ(names, (std::vector<std::string>{"DrawSnake", "DrawBox"}));
}

TEST(Navigation, AnIncludeOpenedAloneBelongsToTheProgramThatIncludesIt) {
  Client client;
  // lib.bi exists only as the open document, so its text must be joined to the program on disk
  // that includes it. `LIMIT` begins after the six characters of `CONST `.
  client.host.put_file("/p/main.bas", "CONST LIMIT = 3\n'$INCLUDE: 'lib.bi'\n");
  client.open(lib_uri, "PRINT limit\n");
  EXPECT_EQ(client.at("textDocument/definition", lib_uri, 0, 7), location(main_uri, 0, 6, 11));
}

TEST(Navigation, AnUnopenedIncludeIsReadAgainWhenItChanges) {
  Client client;
  client.host.put_file("/p/lib.bi", "DIM SHARED v\n");
  client.open(main_uri, "'$INCLUDE: 'lib.bi'\nv = 1\n");
  EXPECT_EQ(client.at("textDocument/definition", main_uri, 1, 0), location(lib_uri, 0, 11, 12));
  client.host.put_file("/p/lib.bi", "' moved\nDIM SHARED v\n");
  EXPECT_EQ(client.at("textDocument/definition", main_uri, 1, 0), location(lib_uri, 1, 11, 12));
  client.host.put_file("/p/lib.bi", "\n\nDIM SHARED v\n");
  client.notify("workspace/didChangeWatchedFiles",
                {{"changes", {{{"uri", lib_uri}, {"type", 2}}}}});
  EXPECT_EQ(client.at("textDocument/definition", main_uri, 1, 0), location(lib_uri, 2, 11, 12));
}

TEST(Navigation, PositionsAreInTheClientsUnits) {
  Client client;
  // In UTF-16 the quote is at 6, the two characters fill 7 to 9 and `zz` starts at 13. Counted in
  // UTF-8 bytes, it would start at 16.
  client.open(main_uri, "PRINT \"\xC3\xA9\xF0\x9F\x98\x80\": zz = 1\nPRINT zz\n");
  // UTF-16: "é" is one unit, the emoji two.
  EXPECT_EQ(client.at("textDocument/definition", main_uri, 1, 6), location(main_uri, 0, 13, 15));
}

TEST(Navigation, ReferencesOverTwoFilesFollowAnEditedDocument) {
  Client client;
  client.host.put_file("/p/lib.bi", "SUB Beep2\nEND SUB\n");
  // The open document's uses are expected ahead of the include's declaration, although the include
  // line comes first.
  client.open(main_uri, "'$INCLUDE: 'lib.bi'\nBeep2\n");
  const Json with_declaration = {{"context", {{"includeDeclaration", true}}}};
  EXPECT_EQ(client.at("textDocument/references", main_uri, 1, 1, with_declaration),
            Json::array({location(main_uri, 1, 0, 5), location(lib_uri, 0, 4, 9)}));
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", main_uri}, {"version", 2}}},
                 {"contentChanges", {{{"text", "'$INCLUDE: 'lib.bi'\nCALL Beep2\nBeep2\n"}}}}});
  EXPECT_EQ(client.at("textDocument/references", main_uri, 2, 1, with_declaration),
            Json::array({location(main_uri, 1, 5, 10), location(main_uri, 2, 0, 5),
                         location(lib_uri, 0, 4, 9)}));
}

TEST(Navigation, AnUntitledDocumentIsAProgramOfItsOwn) {
  Client client;
  // A file with a bare name, which a careless lookup could take for a neighbour of the untitled
  // document.
  client.host.put_file("other.bas", "SUB Elsewhere\nEND SUB\n");
  client.open("untitled:A.BAS", "GOSUB Here\nHere: Elsewhere\n");
  EXPECT_EQ(client.at("textDocument/definition", "untitled:A.BAS", 0, 7),
            location("untitled:A.BAS", 1, 0, 4));
  // Had other.bas been drawn in, its SUB would be listed as the declaration; the sole entry is the
  // use itself.
  EXPECT_EQ(client.at("textDocument/references", "untitled:A.BAS", 1, 7,
                      {{"context", {{"includeDeclaration", true}}}}),
            Json::array({location("untitled:A.BAS", 1, 6, 15)}));
}

TEST(NavigationComments, SeparatorsAndCodeEndThem) {
  const std::string text = "x = 1\nREM first\n'=====\n'  second\nSUB S\n";
  // The walk goes up from SUB: "second" is kept, the row of `=` is skipped, "first" is kept and `x
  // = 1` ends it. Reversed, that gives the order of the text.
  EXPECT_EQ(comment_lines_above(text, text.find("SUB")),
            (std::vector<std::string>{"first", "second"}));
  // Nothing lies above the first line, so the loop does not run.
  EXPECT_TRUE(comment_lines_above(text, 0).empty());
}

}  // namespace
}  // namespace velt::lsp
