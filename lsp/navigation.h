#pragma once
// What the server answers from a program's model: where a name is declared, where it is used,
// what it is, and the program's symbols, as plain values in the client's positions. No JSON, no
// I/O.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/protocol.h"
#include "lsp/text_positions.h"
#include "program/program_model.h"

namespace velt::lsp {

struct Location {
  std::string uri;
  Range range;
  friend bool operator==(const Location&, const Location&) = default;
};

struct Hover {
  std::string markdown;
  Range range;
};

// The protocol's kinds of workspace symbols.
enum class WorkspaceSymbolKind {
  field = 8,
  function = 12,
  variable = 13,
  constant = 14,
  array = 18,
  key = 20,
  structure = 23,
};

struct WorkspaceSymbol {
  std::string name;
  WorkspaceSymbolKind kind = WorkspaceSymbolKind::variable;
  Location location;
  std::string container;  ///< the procedure or TYPE it belongs to, if any
};

/// A program's model with the means to name its files to the client.
class ProgramView {
 public:
  /// `uri_of` gives the URI of one of the model's paths.
  ProgramView(const program::ProgramModel& model, PositionEncoding encoding,
              std::function<std::string(const std::string&)> uri_of);

  /// The occurrence of a name at `position` of the file `path`, if any.
  const program::Occurrence* occurrence_at(const std::string& path, Position position) const;

  std::optional<Location> definition(const program::Occurrence& at) const;
  std::vector<Location> references(const program::Occurrence& at, bool with_declaration) const;
  /// The ranges of the symbol's occurrences in the file of `at`.
  std::vector<Range> highlights(const program::Occurrence& at) const;
  Hover hover(const program::Occurrence& at) const;
  /// The declared symbols whose names hold `query`, without regard to letter case.
  std::vector<WorkspaceSymbol> symbols(std::string_view query) const;

 private:
  Location location_of(const program::Place& place) const;
  const LineIndex& index_of(std::uint32_t file) const;

  const program::ProgramModel& model_;
  PositionEncoding encoding_;
  std::function<std::string(const std::string&)> uri_of_;
  mutable std::vector<std::optional<LineIndex>> indexes_;
};

/// The comment lines just above the line that begins at byte `line_begin` of `text`, without
/// their "'" or REM, and without the lines of dashes that only set them apart.
std::vector<std::string> comment_lines_above(std::string_view text, std::size_t line_begin);

}  // namespace velt::lsp
