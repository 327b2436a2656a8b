#pragma once
// The outline of a program for an editor: its blocks, from the line each opens at to the line
// it closes at, the names of its procedures and types, and its labels. Bytes in, no I/O.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/block_stack.h"

namespace velt {

struct OutlineBlock {
  BlockKind kind;
  std::size_t first;   ///< 1-based line of its opening keyword
  std::size_t column;  ///< 0-based byte column of that keyword
  std::size_t last;    ///< the line that closes it, or the last line where none does
  bool closed;         ///< a statement closes it at `last`
  std::string name;    ///< of a SUB, FUNCTION, DEF FN or TYPE, as written; else empty
};

struct OutlineLabel {
  std::size_t line;  ///< 1-based
  std::string name;  ///< as written, without its colon
};

struct SourceOutline {
  std::vector<OutlineBlock> blocks;  ///< in the order they open
  std::vector<OutlineLabel> labels;  ///< in line order; line numbers are none
  bool binary = false;               ///< the text holds a NUL byte: nothing else is set
};

/// The outline of `text`, with its blocks as format_source sees them.
SourceOutline outline_source(std::string_view text);

/// Whether the statement `line` begins with is a middle or closing keyword (ELSE, CASE, NEXT,
/// END IF, ...), which stands a level left of the body before it.
bool begins_with_middle_or_closing_keyword(std::string_view line);

}  // namespace velt
