/*
 * Answers questions about names from a program model, in the URIs and positions the client uses. A
 * caller first turns a path and position into an occurrence with occurrence_at, then passes that
 * occurrence to definition, references, highlights or hover; symbols needs just a query. All of
 * them convert byte offsets through location_of, which shares one lazily built line index per
 * file. The text helpers at the top find the comment lines that hover shows above a procedure.
 */
#include "lsp/navigation.h"

#include <algorithm>
#include <utility>

#include "ascii/ascii.h"

namespace velt::lsp {
namespace {

using program::Occurrence;
using program::Place;
using program::Symbol;

// Several model kinds share one protocol kind: a label becomes a key and an external a function.
// The return after the switch serves values outside the enumerators.
WorkspaceSymbolKind workspace_kind(program::SymbolKind kind) {
  switch (kind) {
    case program::SymbolKind::sub:
    case program::SymbolKind::function:
    case program::SymbolKind::def_fn:
    case program::SymbolKind::external: return WorkspaceSymbolKind::function;
    case program::SymbolKind::type: return WorkspaceSymbolKind::structure;
    case program::SymbolKind::field: return WorkspaceSymbolKind::field;
    case program::SymbolKind::array: return WorkspaceSymbolKind::array;
    case program::SymbolKind::constant: return WorkspaceSymbolKind::constant;
    case program::SymbolKind::label: return WorkspaceSymbolKind::key;
    case program::SymbolKind::variable:
    case program::SymbolKind::parameter: return WorkspaceSymbolKind::variable;
  }
  return WorkspaceSymbolKind::variable;
}

std::string_view trimmed(std::string_view text) {
  // The carriage return is trimmed as well, since lines are split at line feeds alone and CRLF
  // text leaves one at the end.
  const std::size_t begin = text.find_first_not_of(" \t\r");
  // A blank line has to leave here: substr throws for a start of npos.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

/// The text of a comment line, without its "'" or REM; none for a line of code or a blank one.
std::optional<std::string_view> comment_text(std::string_view line) {
  line = trimmed(line);
  if (line.starts_with('\'')) return trimmed(line.substr(1));
  // REM counts only as a whole word: `REM x` and a bare `REM` are comments, `REMARK = 1` is code.
  if (line.size() >= 3 && ascii::equal_ignoring_case(line.substr(0, 3), "REM") &&
      (line.size() == 3 || line[3] == ' ' || line[3] == '\t')) {
    return trimmed(line.substr(3));
  }
  return std::nullopt;
}

/// A line that only sets comments apart: dashes, and the like.
bool is_separator(std::string_view text) {
  // Empty text is no separator, so a lone `'` is kept as an empty line and parts paragraphs in the
  // hover.
  return !text.empty() && text.find_first_not_of("-=*_~#+ ") == std::string_view::npos;
}

bool is_procedure(program::SymbolKind kind) {
  return kind == program::SymbolKind::sub || kind == program::SymbolKind::function ||
         kind == program::SymbolKind::def_fn;
}

}  // namespace

// Walks upward a line at a time until a line is no comment. `line_begin` must be 0 or the byte
// after a line feed. For "'a\nSUB" and 3, the line above is bytes 0 to 2, giving "a"; `end`
// becomes 0 and the walk stops.
std::vector<std::string> comment_lines_above(std::string_view text, std::size_t line_begin) {
  std::vector<std::string> lines;
  std::size_t end = line_begin;
  while (end > 0) {
    const std::size_t content_end = end - 1;  // the line feed that ends the line above
    // Looks for the line feed before the one at `content_end`. When that one is byte 0, rfind
    // finds it again, and the `start >= content_end` test below turns this into an empty first
    // line.
    const std::size_t start = text.rfind('\n', content_end == 0 ? 0 : content_end - 1);
    const std::size_t begin =
        start == std::string_view::npos || start >= content_end ? 0 : start + 1;
    const std::optional<std::string_view> comment =
        comment_text(text.substr(begin, content_end - begin));
    // Blank lines stop the walk too, so a comment set apart from the statement by one is not
    // taken.
    if (!comment) break;
    if (!is_separator(*comment)) lines.emplace_back(*comment);
    end = begin;
  }
  // Collected from the bottom up; turned round to read as written.
  std::reverse(lines.begin(), lines.end());
  return lines;
}

// Keeps a reference to the model, which must outlive the view. The index slots are sized once, to
// the number of files at this moment.
ProgramView::ProgramView(const program::ProgramModel& model, PositionEncoding encoding,
                         std::function<std::string(const std::string&)> uri_of)
    : model_(model),
      encoding_(encoding),
      uri_of_(std::move(uri_of)),
      indexes_(model.files().size()) {}

const LineIndex& ProgramView::index_of(std::uint32_t file) const {
  std::optional<LineIndex>& index = indexes_[file];
  // Built on first use, so files that no answer touches are not indexed. The returned reference
  // stays good because the vector is never resized.
  if (!index) index.emplace(*model_.files()[file].text, encoding_);
  return *index;
}

Location ProgramView::location_of(const Place& place) const {
  const LineIndex& index = index_of(place.file);
  return Location{uri_of_(model_.files()[place.file].path),
                  Range{index.position_of(place.begin), index.position_of(place.end)}};
}

const Occurrence* ProgramView::occurrence_at(const std::string& path, Position position) const {
  const std::optional<std::uint32_t> file = model_.file_index(path);
  // The path is no file of this program: nothing to look up.
  if (!file) return nullptr;
  const std::size_t offset = index_of(*file).offset_of(position);
  return model_.occurrence_at(*file, static_cast<std::uint32_t>(offset));
}

std::optional<Location> ProgramView::definition(const Occurrence& at) const {
  // The place carries its own file, so the declaration may lie in another file than the
  // occurrence. A value comes back for every occurrence.
  return location_of(model_.symbols()[at.symbol].declaration);
}

std::vector<Location> ProgramView::references(const Occurrence& at, bool with_declaration) const {
  std::vector<Location> found;
  for (const Occurrence& occurrence : model_.occurrences_of(at.symbol)) {
    if (occurrence.declares && !with_declaration) continue;
    found.push_back(location_of(occurrence.place));
  }
  return found;
}

std::vector<Range> ProgramView::highlights(const Occurrence& at) const {
  std::vector<Range> found;
  for (const Occurrence& occurrence : model_.occurrences_of(at.symbol)) {
    // `at` itself is among the highlights if the model lists it; uses in other files are left out.
    if (occurrence.place.file == at.place.file)
      found.push_back(location_of(occurrence.place).range);
  }
  return found;
}

Hover ProgramView::hover(const Occurrence& at) const {
  const Symbol& symbol = model_.symbols()[at.symbol];
  // The text of the declaring file, which need not be the file hovered over; the range returned at
  // the end is that of the hovered name.
  const std::string_view text = *model_.files()[symbol.statement.file].text;
  std::string markdown = "```qbasic\n";
  markdown += text.substr(symbol.statement.begin, symbol.statement.end - symbol.statement.begin);
  markdown += "\n```\n";
  markdown += kind_name(symbol.kind);
  if (!symbol.type.empty()) markdown += " AS " + symbol.type;
  // A parameter reads "parameter AS SINGLE in Area". SHARED is mentioned for module-level symbols
  // alone, never beside a procedure.
  if (symbol.scope != program::module_scope) {
    markdown += " in " + model_.symbols()[symbol.scope].name;
  } else if (symbol.shared) {
    markdown += ", SHARED";
  }
  if (is_procedure(symbol.kind)) {
    const std::vector<std::string> comments = comment_lines_above(text, symbol.statement.begin);
    // An empty line in Markdown keeps the comments from running into the kind line.
    if (!comments.empty()) markdown += "\n\n";
    for (const std::string& line : comments) markdown += line + "\n";
  }
  return Hover{markdown, location_of(at.place).range};
}

std::vector<WorkspaceSymbol> ProgramView::symbols(std::string_view query) const {
  std::vector<WorkspaceSymbol> found;
  // Both sides are upper-cased for the comparison. An empty query is found in every name and so
  // lists all symbols not skipped below.
  const std::string wanted = ascii::upper(query);
  for (const Symbol& symbol : model_.symbols()) {
    if (symbol.implicit || symbol.kind == program::SymbolKind::parameter) continue;
    if (ascii::upper(symbol.name).find(wanted) == std::string::npos) continue;
    WorkspaceSymbol listed{
        symbol.name, workspace_kind(symbol.kind), location_of(symbol.declaration), {}};
    if (symbol.scope != program::module_scope)
      listed.container = model_.symbols()[symbol.scope].name;
    // Comes second on purpose: where a symbol has both a scope and a parent, the parent's name
    // wins. module_scope stands for "none" in both.
    if (symbol.parent != program::module_scope)
      listed.container = model_.symbols()[symbol.parent].name;
    found.push_back(std::move(listed));
  }
  return found;
}

}  // namespace velt::lsp
