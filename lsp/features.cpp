#include "lsp/features.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "format/outline.h"
#include "lsp/layout_edits.h"

namespace velt::lsp {
namespace {

/// The byte offset `line` begins at in `index`'s text, or its size past the last line.
std::size_t offset_of_line(const LineIndex& index, std::size_t line, std::size_t size) {
  return line < index.line_count() ? index.line_start(line) : size;
}

Range range_of(const LineIndex& index, std::size_t start, std::size_t end) {
  return Range{index.position_of(start), index.position_of(end)};
}

/// The bytes of the keyword that begins at `column` of `line`: up to the first byte that
/// stands in no name.
std::size_t keyword_size(std::string_view line, std::size_t column) {
  std::size_t end = std::min(column, line.size());
  while (end < line.size()) {
    const char c = line[end];
    const bool name_byte = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '$' || c == '_' || c == '.';
    if (!name_byte) break;
    ++end;
  }
  return end - std::min(column, line.size());
}

std::string_view leading_blanks(std::string_view line) {
  return line.substr(0, std::min(line.find_first_not_of(" \t"), line.size()));
}

/// The blanks and tabs that line `line` (0-based) of `text` begins with in its layout.
std::string laid_out_indentation(std::string_view text, const FormatOptions& options,
                                 std::size_t line) {
  const LineRange range{line + 1, line + 1};
  const FormatResult layout = format_lines(text, options, std::span(&range, 1));
  std::string_view rest = layout.text;
  for (const std::size_t origin : layout.origin) {
    const std::string_view output = rest.substr(0, rest.find('\n'));
    if (origin == line + 1) return std::string(leading_blanks(output));
    rest.remove_prefix(std::min(output.size() + 1, rest.size()));
  }
  return {};
}

/// The edits that turn `text` into `layout`, unless the layout is not to be used.
std::vector<TextEdit> edits_to(std::string_view text, const FormatResult& layout, bool strict,
                               PositionEncoding encoding) {
  std::vector<TextEdit> edits;
  if (layout.binary || (strict && !layout.warnings.empty())) return edits;
  const LineIndex index(text, encoding);
  for (const LineEdit& edit : layout_edits(text, layout)) {
    edits.push_back({range_of(index, offset_of_line(index, edit.first, text.size()),
                              offset_of_line(index, edit.end, text.size())),
                     edit.text});
  }
  return edits;
}

SymbolKind symbol_kind(BlockKind kind) {
  return kind == BlockKind::type_block ? SymbolKind::structure : SymbolKind::function;
}

std::string_view warning_code(WarningKind kind) {
  switch (kind) {
    case WarningKind::unopened: return "unopened";
    case WarningKind::closes_inner: return "closes-inner";
    case WarningKind::other_variable: return "other-variable";
    case WarningKind::unclosed: return "unclosed";
  }
  return "";
}

}  // namespace

std::vector<TextEdit> formatting_edits(std::string_view text, const LayoutRequest& layout,
                                       PositionEncoding encoding) {
  return edits_to(text, format_source(text, layout.options), layout.strict, encoding);
}

std::vector<TextEdit> range_formatting_edits(std::string_view text, const LayoutRequest& layout,
                                             Range range, PositionEncoding encoding) {
  const Position start = range.start;
  Position end = range.end;
  if (end.character == 0 && end.line > start.line) --end.line;
  const LineRange lines{start.line + 1, std::max(start.line, end.line) + 1};
  return edits_to(text, format_lines(text, layout.options, std::span(&lines, 1)), layout.strict,
                  encoding);
}

std::vector<TextEdit> on_type_edits(std::string_view text, const LayoutRequest& layout,
                                    Position position, std::string_view typed,
                                    PositionEncoding encoding) {
  std::vector<TextEdit> edits;
  const LineIndex index(text, encoding);
  if (typed != "\n" || position.line == 0 || position.line >= index.line_count() ||
      text.find('\0') != std::string_view::npos) {
    return edits;
  }
  FormatOptions format = layout.options;
  format.separators = false;  // typing indents; separators wait for a formatting
  const auto reindent = [&](std::size_t line, const std::string& indentation) {
    const std::string_view blanks = leading_blanks(index.line_content(line));
    if (blanks == indentation) return;
    const std::size_t start = index.line_start(line);
    edits.push_back({range_of(index, start, start + blanks.size()), indentation});
  };
  const std::size_t finished = position.line - 1;
  if (begins_with_middle_or_closing_keyword(index.line_content(finished))) {
    reindent(finished, laid_out_indentation(text, format, finished));
  }
  const std::string_view new_line = index.line_content(position.line);
  if (leading_blanks(new_line).size() < new_line.size()) {
    reindent(position.line, laid_out_indentation(text, format, position.line));
  } else {
    // An empty line has no indentation of its own: a statement in its place shows the level.
    const std::string probe =
        std::string(text.substr(0, index.line_start(position.line))) + "PRINT\n";
    reindent(position.line, laid_out_indentation(probe, format, position.line));
  }
  return edits;
}

std::vector<DocumentSymbol> document_symbols(std::string_view text, PositionEncoding encoding) {
  const SourceOutline outline = outline_source(text);
  const LineIndex index(text, encoding);
  std::vector<DocumentSymbol> symbols;
  for (const OutlineBlock& block : outline.blocks) {
    if (block.name.empty()) continue;
    const std::string_view line = index.line_content(block.first - 1);
    const std::size_t name_at = std::min(line.find(block.name, block.column), line.size());
    const std::size_t start = index.line_start(block.first - 1) + name_at;
    const std::size_t end =
        index.line_start(block.last - 1) + index.line_content(block.last - 1).size();
    symbols.push_back({block.name,
                       symbol_kind(block.kind),
                       "",
                       range_of(index, index.line_start(block.first - 1), end),
                       range_of(index, start, start + block.name.size()),
                       {}});
  }
  for (const OutlineLabel& label : outline.labels) {
    const std::size_t start = index.line_start(label.line - 1) +
                              leading_blanks(index.line_content(label.line - 1)).size();
    const Range selection = range_of(index, start, start + label.name.size());
    // A label inside a procedure is its child.
    std::optional<std::size_t> parent;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      const Range& range = symbols[i].range;
      if (symbols[i].kind != SymbolKind::key && selection.start.line >= range.start.line &&
          selection.start.line <= range.end.line) {
        parent = i;
      }
    }
    DocumentSymbol symbol{label.name, SymbolKind::key, "label", selection, selection, {}};
    (parent ? symbols[*parent].children : symbols).push_back(std::move(symbol));
  }
  return symbols;
}

std::vector<FoldingRange> folding_ranges(std::string_view text) {
  std::vector<FoldingRange> ranges;
  for (const OutlineBlock& block : outline_source(text).blocks) {
    // The line that closes a block stays in sight when it is folded.
    const std::size_t start = block.first - 1;
    const std::size_t end = block.closed ? block.last - 2 : block.last - 1;
    if (block.last < 2 || end <= start) continue;
    ranges.push_back({start, end});
  }
  return ranges;
}

std::vector<Diagnostic> layout_diagnostics(std::string_view text, const LayoutRequest& layout,
                                           PositionEncoding encoding) {
  const FormatResult result = format_source(text, layout.options);
  const LineIndex index(text, encoding);
  std::vector<Diagnostic> diagnostics;
  for (const FormatWarning& warning : result.warnings) {
    const std::size_t line = std::min(warning.line - 1, index.line_count() - 1);
    const std::string_view content = index.line_content(line);
    const std::size_t column = std::min(warning.column, content.size());
    const std::size_t start = index.line_start(line) + column;
    const std::size_t end = start + keyword_size(content, column);
    diagnostics.push_back({range_of(index, start, end),
                           layout.strict ? Severity::error : Severity::warning,
                           std::string(warning_code(warning.kind)), warning.message});
  }
  return diagnostics;
}

}  // namespace velt::lsp
