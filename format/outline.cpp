#include "format/outline.h"

#include "ascii/ascii.h"
#include "format/names.h"
#include "format/source_lines.h"
#include "format/statement_scanner.h"

namespace velt {
namespace {

std::string_view core_of(std::string_view content) {
  const std::size_t first = content.find_first_not_of(" \t");
  if (first == std::string_view::npos) return content.substr(content.size());
  return content.substr(first, content.find_last_not_of(" \t") - first + 1);
}

/// A line's bytes without its line end.
std::string_view content_of(const SourceLine& line) {
  return {line.begin, static_cast<std::size_t>(line.content_end - line.begin)};
}

/// A line without its line end and the blanks and tabs at its ends.
std::string_view core_of(const SourceLine& line) { return core_of(content_of(line)); }

/// The name after the keyword at `column` of `line`: "Draw" of "SUB Draw (X)". In a line that
/// `continues`, a "_" that ends it is the continuation mark, no byte of the name.
std::string name_after_keyword(std::string_view line, std::size_t column, bool continues) {
  const std::size_t mark = line.find_last_not_of(" \t");
  if (continues && mark != std::string_view::npos) line = line.substr(0, mark);
  std::size_t p = column;
  while (p < line.size() && is_shown_name_byte(line[p])) ++p;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  const std::size_t start = p;
  while (p < line.size() && is_shown_name_byte(line[p])) ++p;
  while (p < line.size() && is_type_suffix(line[p])) ++p;
  return std::string(line.substr(start, p - start));
}

bool is_named(BlockKind kind) {
  return kind == BlockKind::sub_procedure || kind == BlockKind::function_procedure ||
         kind == BlockKind::def_fn || kind == BlockKind::type_block;
}

/// The label a labelled logical line begins with, or empty for a line number.
std::string label_of(std::string_view core) {
  if (core.empty() || !ascii::is_letter(core[0])) {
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
  std::vector<FormatWarning> warnings;  // format_source reports them
  std::vector<BlockSpan> spans;
  BlockStack blocks(false, warnings);
  blocks.keep_spans(spans);
  std::vector<std::string> names;  // of the spans, taken while their lines are read
  std::size_t named = 0;
  std::size_t line_count = 0;
  LineReader reader;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  read_in_parts(reader, begin, end, begin, end, true, [&](LineReader& part) {
    LogicalLines lines(part, line_count);
    LogicalLine line;
    while (lines.next(line)) {
      const SourceLine& first = line.first();
      if (line.labelled()) {
        std::string name = label_of(core_of(first));
        if (!name.empty()) outline.labels.push_back(OutlineLabel{first.number, std::move(name)});
      }
      for (const BlockEvent* event = line.events; event < line.events_end; ++event) {
        std::size_t level = 0;
        apply_event(blocks, *event, line.line_base, level);
      }
      // A block opens on a line of the logical line that opens it.
      for (; named < spans.size(); ++named) {
        const BlockSpan& span = spans[named];
        const std::size_t at = span.first - first.number;
        if (!is_named(span.kind) || span.first < first.number || at >= line.count) continue;
        names.resize(named + 1);
        names[named] =
            name_after_keyword(content_of(line.lines[at]), span.column, line.lines[at].continues);
      }
    }
    line_count += part.lines().size();
  });
  names.resize(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const BlockSpan& span = spans[i];
    outline.blocks.push_back(OutlineBlock{span.kind, span.first, span.column,
                                          span.last == 0 ? line_count : span.last, span.last != 0,
                                          std::move(names[i])});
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
