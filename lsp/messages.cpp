/*
 * Turns message bodies into JSON, JSON params into typed requests, and results back into JSON. A
 * body passes a nesting scan before the parser sees it; its params then go through a `read`
 * overload, which fills a struct by way of the small checked getters. Those getters throw
 * BadParams for a required member that is missing or of the wrong type, while optional members
 * come back unset. The `to_json` overloads build the results, and the response and notification
 * builders put the JSON-RPC envelope around a value. No state is kept between calls.
 */
#include "lsp/messages.h"

#include <algorithm>
#include <utility>

namespace velt::lsp {
namespace {

/// Where the string that `at` is inside of ends: at its closing quote, or at the end of `body`.
std::size_t end_of_string(std::string_view body, std::size_t at) {
  // Strings are most of a message (a document's text): the quotes are found a block at a time.
  for (std::size_t quote = body.find('"', at); quote != std::string_view::npos;
       quote = body.find('"', quote + 1)) {
    // A quote is escaped when an odd number of backslashes stands right before it: `\"` goes on,
    // `\\"` ends the string. The count stops at `at`, so nothing before the string's own start is
    // taken into it.
    std::size_t backslashes = 0;
    while (backslashes < quote - at && body[quote - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
  }
  // An unterminated string swallows the rest of the body, which also ends the caller's scan.
  return body.size();
}

/// Whether the arrays and objects of `body` nest deeper than `deepest_nesting`. Brackets in
/// strings do not count; a body that is no JSON may be misjudged, but its parse fails anyway.
bool nested_too_deep(std::string_view body) {
  // One pass with a counter and no recursion, so the scan itself costs no stack however deep the
  // body nests.
  std::size_t depth = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"') {
      // Lands on the closing quote; the loop's own increment then steps past it, so it is not
      // taken for the start of another string.
      i = end_of_string(body, i + 1);
    } else if (c == '[' || c == '{') {
      // With a limit of 100, the 100th open bracket passes and the 101st ends the scan at once.
      if (++depth > deepest_nesting) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth is unsigned: without the `depth > 0` test a stray closing bracket would wrap it
      // to a huge value.
      --depth;
    }
  }
  return false;
}

// The result refers into `object` and lives no longer than it. The check has to come first,
// because `[]` on a const Json does not insert and requires the key to exist.
const Json& member(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) {
    throw BadParams(std::string("no \"") + name + "\"");
  }
  return object[name];
}

std::string string_member(const Json& object, const char* name) {
  const Json& value = member(object, name);
  if (!value.is_string()) throw BadParams(std::string("\"") + name + "\" is no string");
  return value.get<std::string>();
}

std::size_t count_member(const Json& object, const char* name) {
  const Json& value = member(object, name);
  // The parser stores non-negative integers as unsigned, so 3 passes, while -1, 1.0 and "1" are
  // refused.
  if (!value.is_number_unsigned()) throw BadParams(std::string("\"") + name + "\" is no count");
  return value.get<std::size_t>();
}

/// The member `name` of `object` where it is there and an integer; else none.
std::optional<std::int64_t> optional_integer(const Json& object, const char* name) {
  // An integer of either sign passes here; a null, a fraction or a string counts as absent instead
  // of failing the request.
  if (!object.is_object() || !object.contains(name) || !object[name].is_number_integer()) {
    return std::nullopt;
  }
  return object[name].get<std::int64_t>();
}

/// The member `name` of `object` where it is there, whatever it holds.
std::optional<Json> optional_value(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) return std::nullopt;
  return object[name];
}

// Both members are required; a value that is no object fails at "line".
Position position_from(const Json& position) {
  return Position{count_member(position, "line"), count_member(position, "character")};
}

Range range_from(const Json& range) {
  return Range{position_from(member(range, "start")), position_from(member(range, "end"))};
}

std::string document_uri(const Json& params) {
  return string_member(member(params, "textDocument"), "uri");
}

/// The request's FormattingOptions; what is of no use in them is left unset.
std::optional<FormattingOptions> formatting_options(const Json& params) {
  // None means that no "options" were sent. Options that are sent but unusable still give a set
  // value with its fields unset.
  if (!params.is_object() || !params.contains("options")) return std::nullopt;
  const Json& given = params["options"];
  FormattingOptions options;
  if (given.is_object() && given.contains("tabSize") && given["tabSize"].is_number_unsigned()) {
    // Zero is unsigned too and is handed on as it came.
    options.tab_size = given["tabSize"].get<std::uint64_t>();
  }
  if (given.is_object() && given.contains("insertSpaces") && given["insertSpaces"].is_boolean()) {
    options.insert_spaces = given["insertSpaces"].get<bool>();
  }
  return options;
}

/// Whether the client offers UTF-8 positions among its capabilities.
bool offers_utf8(const Json& params) {
  // A pointer, since it is moved one level down per name: from params to "capabilities", "general"
  // and then "positionEncodings". A level that is missing or no object means no offer.
  const Json* at = &params;
  for (const char* name : {"capabilities", "general", "positionEncodings"}) {
    if (!at->is_object() || !at->contains(name)) return false;
    at = &(*at)[name];
  }
  // Entries that are no strings merely compare unequal, so a mixed list does not throw.
  return at->is_array() && std::find(at->begin(), at->end(), "utf-8") != at->end();
}

Json position_json(Position position) {
  return Json{{"line", position.line}, {"character", position.character}};
}

Json range_json(const Range& range) {
  return Json{{"start", position_json(range.start)}, {"end", position_json(range.end)}};
}

// Recurses through to_json(symbol.children), which calls back here for each child, so the JSON
// nests as deep as the symbol tree.
Json symbol_json(const DocumentSymbol& symbol) {
  Json written = {{"name", symbol.name},
                  {"kind", static_cast<int>(symbol.kind)},
                  {"range", range_json(symbol.range)},
                  {"selectionRange", range_json(symbol.selection)}};
  if (!symbol.detail.empty()) written["detail"] = symbol.detail;
  // A label holds nothing: it has no children to list.
  if (symbol.kind != SymbolKind::key) written["children"] = to_json(symbol.children);
  return written;
}

}  // namespace

Json parse_message(std::string_view body) {
  // Scanned before parsing, so that a value nested too deep never comes into being. Callers see
  // the same discarded value as for bad JSON.
  if (nested_too_deep(body)) return Json(Json::value_t::discarded);
  // The null is the absent parser callback; the false turns parse exceptions off, so a failure
  // comes back as a discarded value.
  return Json::parse(body, nullptr, false);
}

Json error_response(const Json& id, int code, std::string_view message) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// A null result is still written as a member, which JSON-RPC needs to tell success from an error.
Json result_response(const Json& id, Json result) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// Carries no "id", which is what marks it as a message that expects no answer.
Json notification(std::string_view method, Json params) {
  return Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

void read(const Json& /*params*/, NoParams& /*into*/) {}

void read(const Json& params, InitializeParams& into) {
  if (!params.is_object()) throw BadParams("no params");
  into.utf8_offered = offers_utf8(params);
  into.settings = optional_value(params, "initializationOptions");
  // Missing folders become a null, which fails the is_array() test below. The reference keeps the
  // conditional's temporary alive to the end of the function.
  const Json& folders = params.contains("workspaceFolders") ? params["workspaceFolders"] : Json();
  // Just the first folder is looked at. If it is missing or has no string "uri", "rootUri" is
  // tried, and if that is no string either, the root stays unset.
  if (folders.is_array() && !folders.empty() && folders[0].is_object() &&
      folders[0].contains("uri") && folders[0]["uri"].is_string()) {
    into.root_uri = folders[0]["uri"].get<std::string>();
  } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
    into.root_uri = params["rootUri"].get<std::string>();
  }
}

void read(const Json& params, ConfigurationParams& into) {
  into.settings = optional_value(params, "settings");
}

void read(const Json& params, DocumentParams& into) { into.uri = document_uri(params); }

void read(const Json& params, OpenParams& into) {
  const Json& item = member(params, "textDocument");
  into.uri = string_member(item, "uri");
  into.text = string_member(item, "text");
  into.version = optional_integer(item, "version");
}

void read(const Json& params, ChangeParams& into) {
  into.uri = document_uri(params);
  // Indexing unchecked relies on the line above: document_uri has thrown unless "textDocument" is
  // an object with a string "uri".
  into.version = optional_integer(params["textDocument"], "version");
  const Json& changes = member(params, "contentChanges");
  if (!changes.is_array()) throw BadParams("\"contentChanges\" is no array");
  for (const Json& change : changes) {
    ContentChange taken;
    // Also establishes that `change` is an object before "range" is looked for in it.
    taken.text = string_member(change, "text");
    // A range that is present must be complete: `{}` or null throws BadParams and is not read as a
    // change of the whole document.
    if (change.contains("range")) taken.range = range_from(change["range"]);
    into.changes.push_back(std::move(taken));
  }
}

void read(const Json& params, FormattingParams& into) {
  into.uri = document_uri(params);
  into.options = formatting_options(params);
}

void read(const Json& params, RangeFormattingParams& into) {
  into.uri = document_uri(params);
  into.range = range_from(member(params, "range"));
  into.options = formatting_options(params);
}

void read(const Json& params, OnTypeFormattingParams& into) {
  into.uri = document_uri(params);
  into.position = position_from(member(params, "position"));
  into.typed = string_member(params, "ch");
  into.options = formatting_options(params);
}

Json to_json(std::nullptr_t) { return nullptr; }

Json to_json(const InitializeResult& result) {
  // Apart from the position encoding this is fixed, whatever the client supports. Change kind 2 is
  // the protocol's incremental sync, which is why the changes read above may carry a range.
  Json capabilities = {
      {"positionEncoding", result.encoding == PositionEncoding::utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
      {"documentFormattingProvider", true},
      {"documentRangeFormattingProvider", true},
      {"documentOnTypeFormattingProvider", {{"firstTriggerCharacter", "\n"}}},
      {"documentSymbolProvider", true},
      {"foldingRangeProvider", true},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"hoverProvider", true},
      {"documentHighlightProvider", true},
      {"workspaceSymbolProvider", true},
  };
  return Json{{"capabilities", std::move(capabilities)},
              {"serverInfo", {{"name", "veltfmt"}, {"version", VELT_VERSION}}}};
}

// The explicit copy is a temporary and so picks the rvalue overload below, which empties the copy
// and leaves the caller's edits whole.
Json to_json(const std::vector<TextEdit>& edits) { return to_json(std::vector<TextEdit>(edits)); }

Json to_json(std::vector<TextEdit>&& edits) {
  // Starts as an array, so that no edits give `[]`; a default Json would stay null.
  Json written = Json::array();
  for (TextEdit& edit : edits) {
    // Moved, not copied (as a braced list would): one edit may hold the whole document.
    Json item = Json::object();
    item["range"] = range_json(edit.range);
    item["newText"] = std::move(edit.new_text);
    written.push_back(std::move(item));
  }
  return written;
}

Json to_json(const std::vector<DocumentSymbol>& symbols) {
  Json written = Json::array();
  for (const DocumentSymbol& symbol : symbols) written.push_back(symbol_json(symbol));
  return written;
}

Json to_json(const std::vector<FoldingRange>& ranges) {
  Json written = Json::array();
  for (const FoldingRange& range : ranges) {
    written.push_back({{"startLine", range.start}, {"endLine", range.end}});
  }
  return written;
}

Json to_json(const std::vector<Diagnostic>& diagnostics) {
  Json written = Json::array();
  for (const Diagnostic& diagnostic : diagnostics) {
    written.push_back({
        {"range", range_json(diagnostic.range)},
        {"severity", static_cast<int>(diagnostic.severity)},
        {"code", diagnostic.code},
        {"source", "veltfmt"},
        {"message", diagnostic.message},
    });
  }
  return written;
}

}  // namespace velt::lsp
