#pragma once
// The changes of one didChange applied to a document, each to the text the one before left, in
// time linear in the document and logarithmic in it for each change: the lines are kept in a
// balanced tree while the changes come, so that none copies the whole text.

#include <span>
#include <string>

#include "lsp/messages.h"
#include "lsp/text_positions.h"

namespace velt::lsp {

/// `text` after `changes`, in order; a change without a range replaces the whole text.
/// Positions count as LineIndex::offset_of counts them, and a range that ends before it starts
/// is empty.
std::string changed_text(std::string text, std::span<const ContentChange> changes,
                         PositionEncoding encoding);

}  // namespace velt::lsp
