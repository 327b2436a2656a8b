#include "lsp/features.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "format/names.h"
#include "format/outline.h"
#include "lsp/layout_edits.h"

namespace velt::lsp {
namespace {

Range range_of(const LineIndex& index, std::size_t start, std::size_t end) {
  return Range{index.position_of(start), index.position_of(end)};
}

/// The bytes of the keyword that begins at `column` of `line`, as a diagnostic's range covers it.
std::size_t keyword_size(std::string_view line, std::size_t column) {
  const std::size_t begin = std::min(column, line.size());
  std::size_t end = begin;
  while (end < line.size() && is_keyword_range_byte(line[end])) ++end;
  return end - begin;
}

/// Where layout line `line` ends: after the last byte of its content but the CRs at its end,
/// which end protocol lines of their own.
std::size_t content_end(const LayoutLines& lines, std::size_t line) {
  const std::string_view content = lines.content(line);
  const std::size_t last = content.find_last_not_of('\r');
  return lines.start(line) + (last == std::string_view::npos ? 0 : last + 1);
}

std::string_view leading_blanks(std::string_view line) {
  return line.substr(0, std::min(line.find_first_not_of(" \t"), line.size()));
}

/// Line `line` (0-based) of `text` as its layout has it.
std::string laid_out_line(std::string_view text, const FormatOptions& options, std::size_t line) {
  const LineRange range{line + 1, line + 1};
  const FormatResult layout = format_lines(text, options, std::span(&range, 1));
  for (const velt::LineEdit& edit : layout.edits) {
    if (line + 1 < edit.first || line + 1 >= edit.first + edit.count) continue;
    // Replaced by its layout, or (a last line of blanks) removed.
    const std::vector<std::string_view> lines = split_lines(edit.lines);
    if (lines.size() != edit.count) return {};
    return std::string(lines[line + 1 - edit.first]);
  }
  // Laid out as it is.
  const std::vector<std::string_view> lines = split_lines(text);
  return line < lines.size() ? std::string(lines[line]) : std::string();
}

/// The blanks and tabs that line `line` (0-based) of `text` begins with in its layout.
std::string laid_out_indentation(std::string_view text, const FormatOptions& options,
                                 std::size_t line) {
  return std::string(leading_blanks(laid_out_line(text, options, line)));
}

/// The edits that turn `index`'s text into `layout`, unless the layout is not to be used.
std::vector<TextEdit> edits_to(const LineIndex& index, const LayoutLines& lines,
                               FormatResult layout, bool strict) {
  std::vector<TextEdit> edits;
  if (layout.binary || (strict && !layout.warnings.empty())) return edits;
  std::string().swap(layout.text);  // the edits say it all, and the document may be large
  // Each edit covers whole layout lines: it begins and ends where protocol lines do too.
  for (LineEdit& edit : fewer_edits(layout_edits(std::move(layout)), index.text(), lines)) {
    edits.push_back(
        {range_of(index, lines.start(edit.first), lines.start(edit.end)), std::move(edit.text)});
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
    case WarningKind::other_procedure: return "other-procedure";
  }
  return "";
}

}  // namespace

std::vector<TextEdit> formatting_edits(std::string_view text, const LayoutRequest& layout,
                                       PositionEncoding encoding) {
  const LineIndex index(text, encoding);
  const LayoutLines lines(index);
  return edits_to(index, lines, format_source_with_edits(text, layout.options), layout.strict);
}

std::vector<TextEdit> range_formatting_edits(std::string_view text, const LayoutRequest& layout,
                                             Range range, PositionEncoding encoding) {
  const LineIndex index(text, encoding);
  const LayoutLines lines(index);
  std::size_t end_line = range.end.line;
  if (range.end.character == 0 && end_line > range.start.line) --end_line;
  const std::size_t first = layout_line_of(index, lines, range.start.line);
  const std::size_t last = std::max(first, layout_line_of(index, lines, end_line));
  const LineRange laid_out{first + 1, last + 1};
  return edits_to(index, lines, format_lines(text, layout.options, std::span(&laid_out, 1)),
                  layout.strict);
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
  // After a lone CR the layout sees no new line: there is none to indent.
  const LayoutLines lines(index);
  const std::size_t typed_line = lines.line_at(index.line_start(position.line));
  if (lines.start(typed_line) != index.line_start(position.line)) return edits;
  FormatOptions format = layout.options;
  // Typing indents and cases; separators and the blanks between tokens wait for a formatting.
  format.separators = false;
  format.spacing = Spacing::keep;
  const auto reindent = [&](std::size_t line, const std::string& indentation) {
    const std::string_view blanks = leading_blanks(lines.content(line));
    if (blanks == indentation) return;
    const std::size_t start = lines.start(line);
    edits.push_back({range_of(index, start, start + blanks.size()), indentation});
  };
  const std::size_t finished = typed_line - 1;
  if (begins_with_middle_or_closing_keyword(lines.content(finished))) {
    reindent(finished, laid_out_indentation(text, format, finished));
  }
  if (format.keyword_case != KeywordCase::keep) {
    // The line just finished takes the keywords' case: the letters change, never the length.
    const std::string laid_out = laid_out_line(text, format, finished);
    const std::string_view content = lines.content(finished);
    const std::size_t code_at = leading_blanks(content).size();
    const std::string_view code = content.substr(code_at);
    const std::string_view cased =
        std::string_view(laid_out).substr(leading_blanks(laid_out).size());
    const std::size_t size = std::min(code.size(), cased.size());
    std::size_t first = 0;
    while (first < size && code[first] == cased[first]) ++first;
    std::size_t end = size;
    while (end > first && code[end - 1] == cased[end - 1]) --end;
    if (first < end) {
      const std::size_t start = lines.start(finished) + code_at;
      edits.push_back({range_of(index, start + first, start + end),
                       std::string(cased.substr(first, end - first))});
    }
  }
  const std::string_view new_line = lines.content(typed_line);
  if (leading_blanks(new_line).size() < new_line.size()) {
    reindent(typed_line, laid_out_indentation(text, format, typed_line));
  } else {
    // An empty line has no indentation of its own: a statement in its place shows the level,
    // written at the document's base so that it keeps the base the document has.
    const std::string probe = std::string(text.substr(0, lines.start(typed_line))) +
                              base_level(text, format) + "PRINT\n" +
                              std::string(text.substr(lines.start(typed_line + 1)));
    reindent(typed_line, laid_out_indentation(probe, format, typed_line));
  }
  return edits;
}

std::vector<DocumentSymbol> document_symbols(std::string_view text, PositionEncoding encoding) {
  const SourceOutline outline = outline_source(text);
  const LineIndex index(text, encoding);
  const LayoutLines lines(index);
  std::vector<DocumentSymbol> symbols;
  for (const OutlineBlock& block : outline.blocks) {
    if (block.name.empty()) continue;
    const std::string_view line = lines.content(block.first - 1);
    const std::size_t name_at = std::min(line.find(block.name, block.column), line.size());
    const std::size_t start = lines.start(block.first - 1) + name_at;
    const std::size_t end = content_end(lines, block.last - 1);
    // From the start of the keyword's protocol line.
    const Position keyword =
        index.position_of(lines.start(block.first - 1) + std::min(block.column, line.size()));
    symbols.push_back({block.name,
                       symbol_kind(block.kind),
                       "",
                       Range{Position{keyword.line, 0}, index.position_of(end)},
                       range_of(index, start, start + block.name.size()),
                       {}});
  }
  // A label inside a procedure is its child: that of the last procedure opened before it that
  // it lies in. Both come in line order, so one pass finds each label's: the procedures opened
  // so far that may still hold a later label are kept on a stack, the last on top.
  const std::size_t procedures = symbols.size();
  std::size_t next_procedure = 0;
  std::vector<std::size_t> open_procedures;
  for (const OutlineLabel& label : outline.labels) {
    const std::size_t start =
        lines.start(label.line - 1) + leading_blanks(lines.content(label.line - 1)).size();
    const Range selection = range_of(index, start, start + label.name.size());
    const std::size_t line = selection.start.line;
    while (next_procedure < procedures && symbols[next_procedure].range.start.line <= line) {
      open_procedures.push_back(next_procedure++);
    }
    while (!open_procedures.empty() && symbols[open_procedures.back()].range.end.line < line) {
      open_procedures.pop_back();
    }
    std::optional<std::size_t> parent;
    if (!open_procedures.empty()) parent = open_procedures.back();
    DocumentSymbol symbol{label.name, SymbolKind::key, "label", selection, selection, {}};
    (parent ? symbols[*parent].children : symbols).push_back(std::move(symbol));
  }
  return symbols;
}

std::vector<FoldingRange> folding_ranges(std::string_view text) {
  std::vector<FoldingRange> ranges;
  const SourceOutline outline = outline_source(text);
  if (!has_lone_crs(text)) {
    // Protocol lines are layout lines.
    for (const OutlineBlock& block : outline.blocks) {
      const std::size_t start = block.first - 1;
      const std::size_t end = block.closed ? block.last - 2 : block.last - 1;
      if (block.last < 2 || end <= start) continue;
      ranges.push_back({start, end});
    }
    return ranges;
  }
  // Folds count lines alone: any encoding does.
  const LineIndex index(text, PositionEncoding::utf8);
  const LayoutLines lines(index);
  for (const OutlineBlock& block : outline.blocks) {
    const std::string_view opening = lines.content(block.first - 1);
    const std::size_t start =
        index.line_of(lines.start(block.first - 1) + std::min(block.column, opening.size()));
    const std::size_t closing = index.line_of(lines.start(block.last - 1));
    // The line that closes a block stays in sight when it is folded.
    if (block.closed && closing == 0) continue;
    const std::size_t end =
        block.closed ? closing - 1 : index.line_of(content_end(lines, block.last - 1));
    if (end <= start) continue;
    ranges.push_back({start, end});
  }
  return ranges;
}

std::vector<Diagnostic> layout_diagnostics(std::string_view text, const LayoutRequest& layout,
                                           PositionEncoding encoding) {
  const FormatResult result = format_source(text, layout.options);
  const LineIndex index(text, encoding);
  const LayoutLines lines(index);
  std::vector<Diagnostic> diagnostics;
  for (const FormatWarning& warning : result.warnings) {
    const std::size_t line = std::min(warning.line - 1, lines.count() - 1);
    const std::string_view content = lines.content(line);
    const std::size_t column = std::min(warning.column, content.size());
    const std::size_t start = lines.start(line) + column;
    const std::size_t end = start + keyword_size(content, column);
    diagnostics.push_back({range_of(index, start, end),
                           layout.strict ? Severity::error : Severity::warning,
                           std::string(warning_code(warning.kind)), warning.message});
  }
  return diagnostics;
}

}  // namespace velt::lsp
