#pragma once
// What the server does with a document, as plain values in and out: its layout as edits, the
// edits that indent a line just typed, its outline, and its warnings. No JSON, no I/O.

#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "lsp/protocol.h"
#include "lsp/text_positions.h"

namespace velt::lsp {

/// How the layout is asked for: its options, and whether warnings are errors (then a document
/// with any is not formatted, and they are told as errors).
struct LayoutRequest {
  FormatOptions options;
  bool strict = false;
};

/// The edits that lay out all of `text`: whole lines, where they change.
std::vector<TextEdit> formatting_edits(std::string_view text, const LayoutRequest& layout,
                                       PositionEncoding encoding);
/// The edits that lay out the lines `range` touches; a range that ends at the start of a line
/// leaves that line out.
std::vector<TextEdit> range_formatting_edits(std::string_view text, const LayoutRequest& layout,
                                             Range range, PositionEncoding encoding);
/// The edits that indent the line at `position` after `typed` (a line end) made it, and the
/// line before it where that one begins with a middle or closing keyword.
std::vector<TextEdit> on_type_edits(std::string_view text, const LayoutRequest& layout,
                                    Position position, std::string_view typed,
                                    PositionEncoding encoding);
/// The procedures and types of `text`, with the labels in each as its children, then the labels
/// outside them.
std::vector<DocumentSymbol> document_symbols(std::string_view text, PositionEncoding encoding);
/// A range for every block, but for the line that closes it.
std::vector<FoldingRange> folding_ranges(std::string_view text);
/// A diagnostic for each warning of the layout, over the keyword it is about.
std::vector<Diagnostic> layout_diagnostics(std::string_view text, const LayoutRequest& layout,
                                           PositionEncoding encoding);

}  // namespace velt::lsp
