/*
 * Reads the params of the navigation requests and writes their answers. The `read` overloads here
 * use `at` and `get`, which throw the JSON library's exceptions on a missing member or a wrong
 * type; they are meant to run under read_params, which turns those into BadParams. Single answers
 * that may be absent are written as null, lists as arrays.
 */
#include "lsp/navigation_messages.h"

namespace velt::lsp {
namespace {

Position position_in(const Json& params) {
  const Json& position = params.at("position");
  return Position{position.at("line").get<std::size_t>(),
                  position.at("character").get<std::size_t>()};
}

std::string uri_in(const Json& params) {
  return params.at("textDocument").at("uri").get<std::string>();
}

Json range_json(const Range& range) {
  // The library makes an object of a braced list whose elements are all pairs led by a string.
  return {{"start", {{"line", range.start.line}, {"character", range.start.character}}},
          {"end", {{"line", range.end.line}, {"character", range.end.character}}}};
}

Json location_json(const Location& location) {
  return {{"uri", location.uri}, {"range", range_json(location.range)}};
}

}  // namespace

void read(const Json& params, PositionParams& into) {
  into.uri = uri_in(params);
  into.position = position_in(params);
}

void read(const Json& params, ReferenceParams& into) {
  into.uri = uri_in(params);
  into.position = position_in(params);
  // The context is optional: without it, or where it is no object, `with_declaration` keeps its
  // default of false.
  if (params.contains("context") && params["context"].is_object()) {
    const Json& context = params["context"];
    // Compared with true and not converted, so a value such as 1 or "yes" means false and does not
    // throw.
    into.with_declaration =
        context.contains("includeDeclaration") && context["includeDeclaration"] == true;
  }
}

void read(const Json& params, WorkspaceSymbolParams& into) {
  into.query = params.at("query").get<std::string>();
}

void read(const Json& params, WatchedFilesParams& into) {
  // Just the URI is kept; whether the file was created, changed or deleted is not passed on.
  for (const Json& change : params.at("changes")) {
    into.uris.push_back(change.at("uri").get<std::string>());
  }
}

Json to_json(const std::optional<Location>& location) {
  if (!location) return nullptr;
  return location_json(*location);
}

Json to_json(const std::vector<Location>& locations) {
  // Starting from an array makes an empty result `[]`, not null.
  Json written = Json::array();
  for (const Location& location : locations) written.push_back(location_json(location));
  return written;
}

Json to_json(const std::vector<Range>& ranges) {
  Json written = Json::array();
  // The inner braces make one object with a "range" member, as documentHighlight wants, where a
  // bare range would not do.
  for (const Range& range : ranges) written.push_back({{"range", range_json(range)}});
  return written;
}

Json to_json(const std::optional<Hover>& hover) {
  if (!hover) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", hover->markdown}}},
          {"range", range_json(hover->range)}};
}

Json to_json(const std::vector<WorkspaceSymbol>& symbols) {
  Json written = Json::array();
  for (const WorkspaceSymbol& symbol : symbols) {
    Json item = {{"name", symbol.name},
                 {"kind", static_cast<int>(symbol.kind)},
                 {"location", location_json(symbol.location)}};
    // The protocol's "containerName" is optional, so module-level symbols go without it.
    if (!symbol.container.empty()) item["containerName"] = symbol.container;
    written.push_back(std::move(item));
  }
  return written;
}

}  // namespace velt::lsp
