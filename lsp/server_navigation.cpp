// The server's answers about a program's names: each finds the program the document belongs to,
// reads it again where its files changed, and asks the model.

#include <set>
#include <tuple>

#include "ascii/ascii.h"
#include "lsp/server.h"

namespace velt::lsp {
namespace {

/// `path` as a file:// URI, the bytes a URI may not hold escaped.
std::string file_uri(const std::string& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = path.starts_with('/') ? "file://" : "file:///";
  for (const char c : path) {
    // A char may be signed, and a negative value shifted right would index before the start of
    // hex. As an unsigned byte, 0xC3 gives the digits 12 and 3, written %C3.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = ascii::is_letter(c) || ascii::is_digit(c) ||
                       std::string_view("/-._~:").find(c) != std::string_view::npos;
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += hex[byte >> 4];
      uri += hex[byte & 15];
    }
  }
  return uri;
}

}  // namespace

std::string Server::model_path_of(const std::string& uri) const {
  return path_of_file_uri(uri).value_or(uri);
}

std::string Server::uri_of_model_path(const std::string& path) const {
  // An open document is answered with the URI stored for it, not one built anew: file_uri may
  // escape the same path differently, and a client that compares URIs as text would see another
  // document.
  const auto open = open_uris_.find(path);
  if (open != open_uris_.end()) return open->second;
  if (!path.starts_with('/') && !(path.size() >= 2 && path[1] == ':')) return path;
  return file_uri(path);
}

// The main file is looked for once per path and kept in main_files_, while build runs on every
// call. The reference returned is to the entry in programs_.
const program::ProgramModel& Server::program_of(const std::string& path) {
  auto main = main_files_.find(path);
  if (main == main_files_.end()) {
    // A document that is no file (untitled:) is a program of its own.
    const bool in_folder = path.starts_with('/') || (path.size() >= 2 && path[1] == ':');
    const std::string found =
        in_folder ? program::main_file_for(path, workspace_folder_, program_sources_) : path;
    main = main_files_.emplace(path, found).first;
  }
  // The key is the main file and not the document, so documents of one program share a model. The
  // subscript makes an empty model at the first use.
  program::ProgramModel& model = programs_[main->second];
  model.build(main->second, program_sources_);
  return model;
}

// `answer` gets a null occurrence where no name stands at the position, so each caller has to
// check it. The view is a local, so an answer must not point into it. The return type is deduced,
// which is why this definition stands before its callers.
template <typename Answer>
auto Server::answer_at(const std::string& uri, Position position, Answer answer) {
  const std::string path = model_path_of(uri);
  const program::ProgramModel& model = program_of(path);
  const ProgramView view(model, encoding_,
                         [this](const std::string& file) { return uri_of_model_path(file); });
  return answer(view, view.occurrence_at(path, position));
}

std::optional<Location> Server::definition(const PositionParams& params) {
  return answer_at(params.uri, params.position,
                   [](const ProgramView& view, const program::Occurrence* at) {
                     return at ? view.definition(*at) : std::nullopt;
                   });
}

std::vector<Location> Server::references(const ReferenceParams& params) {
  return answer_at(
      params.uri, params.position, [&](const ProgramView& view, const program::Occurrence* at) {
        return at ? view.references(*at, params.with_declaration) : std::vector<Location>();
      });
}

std::optional<Hover> Server::hover(const PositionParams& params) {
  return answer_at(
      params.uri, params.position,
      [](const ProgramView& view, const program::Occurrence* at) -> std::optional<Hover> {
        if (!at) return std::nullopt;
        return view.hover(*at);
      });
}

std::vector<Range> Server::document_highlights(const PositionParams& params) {
  return answer_at(params.uri, params.position,
                   [](const ProgramView& view, const program::Occurrence* at) {
                     return at ? view.highlights(*at) : std::vector<Range>();
                   });
}

// Open documents come before the folder's files, and two sets keep out duplicates: `mains` skips a
// program reached by a second path, `listed` a symbol at a place already given.
std::vector<WorkspaceSymbol> Server::workspace_symbols(const WorkspaceSymbolParams& params) {
  std::vector<std::string> paths;
  for (const auto& [uri, document] : documents_) paths.push_back(model_path_of(uri));
  if (!workspace_folder_.empty()) {
    for (std::string& path : program_sources_.main_files_under(workspace_folder_)) {
      paths.push_back(std::move(path));
    }
  }
  std::vector<WorkspaceSymbol> found;
  std::set<std::tuple<std::string, std::size_t, std::size_t>> listed;
  std::set<std::string> mains;
  for (const std::string& path : paths) {
    const program::ProgramModel& model = program_of(path);
    // The check for no files has to come first, since files()[0] is read next.
    if (model.files().empty() || !mains.insert(model.files()[0].path).second) continue;
    const ProgramView view(model, encoding_,
                           [this](const std::string& file) { return uri_of_model_path(file); });
    for (WorkspaceSymbol& symbol : view.symbols(params.query)) {
      const Position start = symbol.location.range.start;
      // Different programs can hold the same symbol, so its URI and start decide. The URI is
      // copied into the set before the symbol is moved from.
      if (listed.emplace(symbol.location.uri, start.line, start.character).second) {
        found.push_back(std::move(symbol));
      }
    }
  }
  return found;
}

void Server::change_watched_files(const WatchedFilesParams& params) {
  // The URIs are turned into the same form of path that program_of reads by, and are forgotten
  // before programs_changed runs.
  for (const std::string& uri : params.uris) program_sources_.forget(model_path_of(uri));
  programs_changed();
}

}  // namespace velt::lsp
