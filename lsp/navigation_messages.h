#pragma once
// The params and answers of the requests about a program's names, as JSON.

#include <optional>
#include <string>
#include <vector>

#include "lsp/messages.h"
#include "lsp/navigation.h"

namespace velt::lsp {

/// definition, hover, documentHighlight: a place in a document.
struct PositionParams {
  std::string uri;
  Position position;
};

struct ReferenceParams {
  std::string uri;
  Position position;
  bool with_declaration = false;
};

struct WorkspaceSymbolParams {
  std::string query;
};

/// workspace/didChangeWatchedFiles: the files changed on disk.
struct WatchedFilesParams {
  std::vector<std::string> uris;
};

void read(const Json& params, PositionParams& into);
void read(const Json& params, ReferenceParams& into);
void read(const Json& params, WorkspaceSymbolParams& into);
void read(const Json& params, WatchedFilesParams& into);

/// Where nothing is found, the answer is null.
Json to_json(const std::optional<Location>& location);
Json to_json(const std::vector<Location>& locations);
/// documentHighlight's answer.
Json to_json(const std::vector<Range>& ranges);
Json to_json(const std::optional<Hover>& hover);
Json to_json(const std::vector<WorkspaceSymbol>& symbols);

}  // namespace velt::lsp
