#include "format/outline.h"

#include "format/statement_scanner.h"

namespace velt {
namespace {

/// A physical line: its bytes without the line end.
struct Line {
  const char* begin;
  std::string_view content;
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view content = text.substr(0, feed);
    if (feed != std::string_view::npos && !content.empty() && content.back() == '\r') {
      content.remove_suffix(1);
    }
    lines.push_back(Line{text.data(), content});
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
  }
  return lines;
}

std::string_view core_of(std::string_view content) {
  const std::size_t first = content.find_first_not_of(" \t");
  if (first == std::string_view::npos) return content.substr(content.size());
  return content.substr(first, content.find_last_not_of(" \t") - first + 1);
}

bool is_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_type_suffix(char c) {
  return c == '$' || c == '%' || c == '&' || c == '!' || c == '#' || c == '~' || c == '`';
}

/// The name after the keyword at `column` of `line`: "Draw" of "SUB Draw (X)".
std::string name_after_keyword(std::string_view line, std::size_t column) {
  std::size_t p = column;
  while (p < line.size() && is_name_byte(line[p])) ++p;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  const std::size_t start = p;
  while (p < line.size() && is_name_byte(line[p])) ++p;
  while (p < line.size() && is_type_suffix(line[p])) ++p;
  return std::string(line.substr(start, p - start));
}

bool is_named(BlockKind kind) {
  return kind == BlockKind::sub_procedure || kind == BlockKind::function_procedure ||
         kind == BlockKind::def_fn || kind == BlockKind::type_block;
}

/// The label a labelled logical line begins with, or empty for a line number.
std::string label_of(std::string_view core) {
  if (core.empty() || core[0] < 'A' || (core[0] > 'Z' && core[0] < 'a') || core[0] > 'z') {
    return {};
  }
  const std::size_t colon = core.find(':');
  return std::string(core.substr(0, colon));
}

}  // namespace

SourceOutline outline_source(std::string_view text) {
  SourceOutline outline;
  if (text.find('\0') != std::string_view::npos) {
    outline.binary = true;
    return outline;
  }
  const std::vector<Line> lines = lines_of(text);
  std::vector<BlockEvent> events;
  std::vector<FormatWarning> warnings;  // format_source reports them
  std::vector<BlockSpan> spans;
  StatementScanner scanner(events);
  BlockStack blocks(false, warnings);
  blocks.keep_spans(spans);
  const char* const text_end = text.data() + text.size();
  bool in_logical_line = false;
  std::size_t logical_first = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!in_logical_line) {
      scanner.begin_logical_line();
      in_logical_line = true;
      logical_first = i;
    }
    if (scanner.scan_line(core_of(lines[i].content), i + 1, lines[i].begin, text_end).continues) {
      continue;
    }
    scanner.end_logical_line();
    in_logical_line = false;
    if (scanner.labelled()) {
      std::string name = label_of(core_of(lines[logical_first].content));
      if (!name.empty()) outline.labels.push_back(OutlineLabel{logical_first + 1, std::move(name)});
    }
    for (const BlockEvent& event : events) {
      if (event.op == BlockEvent::Op::procedure_header && blocks.in_library()) continue;
      blocks.apply(event, 0);
    }
    events.clear();
  }
  for (const BlockSpan& span : spans) {
    const std::string_view line = lines[span.first - 1].content;
    outline.blocks.push_back(
        OutlineBlock{span.kind, span.first, span.column, span.last == 0 ? lines.size() : span.last,
                     span.last != 0,
                     is_named(span.kind) ? name_after_keyword(line, span.column) : std::string()});
  }
  return outline;
}

bool begins_with_middle_or_closing_keyword(std::string_view line) {
  std::vector<BlockEvent> events;
  StatementScanner scanner(events);
  scanner.begin_logical_line();
  const std::string_view core = core_of(line);
  scanner.scan_line(core, 1, line.data(), core.data() + core.size());
  scanner.end_logical_line();
  return !events.empty() && events[0].statement == 1 && is_middle_or_end(events[0].op);
}

}  // namespace velt
