/*
 * Keeps the open blocks of a program as a stack and tells for a block event the level its line is
 * placed at, adding warnings where blocks do not match. apply stores the event's line and column,
 * then calls the method for its operation; blocks are opened through push and closed through
 * truncate. loop_variables_ runs beside blocks_ with one entry for each FOR, so both must change
 * together. An open $IF records the blocks its branch closes, so that the next branch starts from
 * the same blocks as the first.
 */
#include "format/block_stack.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "ascii/ascii.h"
#include "format/names.h"

namespace velt {
namespace {

/// The keyword a block is named by in warnings.
std::string_view block_name(BlockKind kind) {
  switch (kind) {
    case BlockKind::for_loop: return "FOR";
    case BlockKind::while_loop: return "WHILE";
    case BlockKind::do_loop: return "DO";
    case BlockKind::if_block: return "IF";
    case BlockKind::select_block:
    // A clause carries the line of its SELECT, so a warning that meets it names the SELECT.
    case BlockKind::case_clause: return "SELECT";
    case BlockKind::type_block: return "TYPE";
    case BlockKind::sub_procedure: return "SUB";
    case BlockKind::function_procedure: return "FUNCTION";
    case BlockKind::def_fn: return "DEF FN";
    case BlockKind::library: return "DECLARE LIBRARY";
  }
  return "";
}

bool is_procedure(BlockKind kind) {
  return kind == BlockKind::sub_procedure || kind == BlockKind::function_procedure ||
         kind == BlockKind::def_fn;
}

/// FNV-1a over the name in capitals.
std::uint64_t hash_of_name(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(ascii::to_upper(c))) * 0x100000001B3;
  }
  return hash;
}

std::string joined(std::string_view first, std::string_view second) {
  std::string text(first);
  text += second;
  return text;
}

}  // namespace

/// A size or column as kept: from 4 GiB on they are one (sizes are told apart by the hash).
std::uint32_t kept_size(std::size_t size) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

BlockStack::LoopVariable::LoopVariable(std::string_view written)
    : written_size_(kept_size(written.size())) {
  const std::string_view name = without_type_suffixes(written);
  name_size_ = kept_size(name.size());
  // Shorter names are compared whole from the bytes kept.
  if (name.size() > kept_bytes) hash_ = hash_of_name(name);
  written.copy(kept_, kept_bytes);
}

// An empty name on either side matches, so a NEXT without a name closes a FOR of whatever
// variable. Otherwise the sizes must agree, then the hashes of names longer than the bytes kept,
// then the kept bytes.
bool BlockStack::LoopVariable::matches(std::string_view written) const {
  if (written_size_ == 0 || written.empty()) return true;
  const std::string_view name = without_type_suffixes(written);
  if (kept_size(name.size()) != name_size_) return false;
  if (name.size() > kept_bytes && hash_of_name(name) != hash_) return false;
  const std::size_t compared = std::min(name.size(), kept_bytes);
  return ascii::equal_ignoring_case(name.substr(0, compared), std::string_view(kept_, compared));
}

std::string BlockStack::LoopVariable::shown() const {
  if (written_size_ <= kept_bytes) return std::string(kept_, written_size_);
  return std::string(kept_, kept_bytes) + "...";
}

BlockStack::BlockStack(bool flat_procedures, std::vector<FormatWarning>& warnings)
    : flat_procedures_(flat_procedures), warnings_(warnings) {}

// The level is taken before the push: the opening line stands outside the block it opens, and the
// lines after it inside.
std::size_t BlockStack::open(BlockKind kind, std::size_t line, std::string_view variable) {
  const std::size_t before = level();
  push(kind, line, column_, variable);
  return before;
}

// Closes the innermost block of the kind with all above it, and gives the level left, where the
// block was opened. With nothing to close, the stack stays as it was.
std::size_t BlockStack::close(BlockKind kind, std::string_view keyword, std::size_t line) {
  std::size_t found = innermost(kind, kind);
  if (found == none) found = other_procedure_closed(kind, keyword, line);
  if (found == none) {
    warn_unopened(line, joined(keyword, joined(" without ", block_name(kind))));
    return level();
  }
  std::size_t inside = found + 1;
  // END SELECT closes the CASE it ends as well as its SELECT.
  if (kind == BlockKind::select_block && inside < blocks_.size() &&
      blocks_[inside].kind == BlockKind::case_clause) {
    // With just a SELECT and its CASE open, found is 0 and inside becomes 2, the size of the
    // stack, so no inner block is reported.
    ++inside;
  }
  if (blocks_.size() > inside) warn_closes(keyword, line);
  truncate(found);
  return level();
}

// The end of a SUB may close a FUNCTION and the reverse, with a warning. This gives the place of
// that block and leaves the closing to close.
std::size_t BlockStack::other_procedure_closed(BlockKind kind, std::string_view keyword,
                                               std::size_t line) {
  BlockKind other;
  if (kind == BlockKind::sub_procedure) {
    other = BlockKind::function_procedure;
  } else if (kind == BlockKind::function_procedure) {
    other = BlockKind::sub_procedure;
  } else {
    return none;
  }
  const std::size_t found = innermost(other, other);
  if (found == none) return none;
  std::string message(keyword);
  message += " closes the ";
  message += block_name(other);
  message += " of line ";
  message += std::to_string(blocks_[found].line);
  warn(line, column_, WarningKind::other_procedure, std::move(message));
  return found;
}

// Takes one name of a NEXT at a time, place 0 starting a new one. With one FOR open, NEXT k, j, i
// closes it for k, warns for j, and passes over i because next_failed_ is set.
std::size_t BlockStack::close_loop(std::size_t place, std::string_view name, std::size_t line) {
  if (place == 0) next_failed_ = false;
  if (next_failed_) return level();
  const std::size_t found = innermost(BlockKind::for_loop, BlockKind::for_loop);
  if (found == none) {
    warn_unopened(line, "NEXT without FOR");
    next_failed_ = true;
    return level();
  }
  // Where the NEXT closes other blocks on the way, that is the warning.
  if (found + 1 == blocks_.size() && !loop_variables_.back().matches(name)) {
    warn_other_variable(name, blocks_[found], loop_variables_.back(), line);
  }
  return close(BlockKind::for_loop, "NEXT", line);
}

std::size_t BlockStack::middle_of_if(std::string_view keyword, std::size_t line) {
  const std::size_t found = innermost(BlockKind::if_block, BlockKind::if_block);
  if (found == none) {
    warn_unopened(line, joined(keyword, " without IF"));
    return level();
  }
  if (blocks_.size() > found + 1) warn_closes(keyword, line);
  truncate(found + 1);
  // The stack now ends with the IF, so one level less is where the IF itself stands.
  return level() - 1;
}

std::size_t BlockStack::case_clause(std::size_t line) {
  // Whichever is nearer the top decides: a clause already open is reused for the next CASE, a
  // SELECT without one gets its first. With the SELECT at level 0, the first CASE stands at 1 and
  // its lines at 2; the next CASE gives 2 - 1 = 1 again.
  const std::size_t found = innermost(BlockKind::case_clause, BlockKind::select_block);
  if (found == none) {
    warn_unopened(line, "CASE without SELECT");
    return level();
  }
  if (blocks_.size() > found + 1) warn_closes("CASE", line);
  truncate(found + 1);
  if (blocks_[found].kind == BlockKind::case_clause) return level() - 1;
  const std::size_t before = level();
  push(BlockKind::case_clause, blocks_[found].line, blocks_[found].column);
  return before;
}

std::size_t BlockStack::procedure_header(BlockKind kind, std::string_view keyword,
                                         std::size_t line) {
  // A header does not nest: it closes whatever is still open before its own block is pushed.
  if (!blocks_.empty()) {
    warn_closes(keyword, line);
    truncate(0);
  }
  return open(kind, line);
}

std::size_t BlockStack::open_meta_if(std::size_t line) {
  const std::size_t before = level();
  // floor and low both begin at the present size: floor stays for the later branches, while low
  // sinks as a branch closes blocks from before the $IF.
  meta_ifs_.push_back(MetaIf{line, column_, before, blocks_.size(), blocks_.size(), {}, {}});
  return before;
}

std::size_t BlockStack::meta_branch(std::string_view keyword, std::size_t line) {
  if (meta_ifs_.empty()) {
    warn_unopened(line, joined(keyword, " without $IF"));
    return level();
  }
  MetaIf& meta_if = meta_ifs_.back();
  // Drops what the branch opened, then puts back what it closed, in reverse because the list was
  // filled from the top down. With a FOR outside and a NEXT in the first branch, low fell from 1
  // to 0; the FOR returns and low is 1 again, so a NEXT in the second branch finds it too.
  truncate(meta_if.low);
  blocks_.insert(blocks_.end(), meta_if.closed.rbegin(), meta_if.closed.rend());
  loop_variables_.insert(loop_variables_.end(), meta_if.closed_variables.rbegin(),
                         meta_if.closed_variables.rend());
  meta_if.closed.clear();
  meta_if.closed_variables.clear();
  meta_if.low = meta_if.floor;
  return meta_if.level;
}

std::size_t BlockStack::close_meta_if(std::string_view keyword, std::size_t line) {
  if (meta_ifs_.empty()) {
    warn_unopened(line, joined(keyword, " without $IF"));
    return level();
  }
  const std::size_t written_at = meta_ifs_.back().level;
  // The blocks stay as the last branch left them; an outer $IF has its own record of those closed.
  meta_ifs_.pop_back();
  return written_at;
}

std::size_t BlockStack::apply(const BlockEvent& event, std::size_t line_base) {
  const std::size_t line = line_base + event.line;
  // Both are set before the dispatch: push and the warnings read column_, and truncate writes
  // line_ as the last line of a span.
  column_ = event.column;
  line_ = line;
  switch (event.op) {
    case BlockEvent::Op::open: return open(event.kind, line, event.name);
    case BlockEvent::Op::close: return close(event.kind, event.keyword, line);
    case BlockEvent::Op::close_loop: return close_loop(event.count, event.name, line);
    case BlockEvent::Op::middle_of_if: return middle_of_if(event.keyword, line);
    case BlockEvent::Op::case_clause: return case_clause(line);
    case BlockEvent::Op::procedure_header: return procedure_header(event.kind, event.keyword, line);
    case BlockEvent::Op::open_meta_if: return open_meta_if(line);
    case BlockEvent::Op::meta_branch: return meta_branch(event.keyword, line);
    case BlockEvent::Op::close_meta_if: return close_meta_if(event.keyword, line);
  }
  return level();
}

void BlockStack::report_unclosed() {
  for (const Block& block : blocks_) {
    if (block.kind != BlockKind::case_clause) {
      warn(block.line, block.column, WarningKind::unclosed,
           joined(block_name(block.kind), " is never closed"));
    }
  }
  for (const MetaIf& meta_if : meta_ifs_) {
    warn(meta_if.line, meta_if.column, WarningKind::unclosed, "$IF is never closed");
  }
}

void BlockStack::push(BlockKind kind, std::size_t line, std::size_t column,
                      std::string_view variable) {
  const std::size_t width = flat_procedures_ && is_procedure(kind) ? 0 : 1;
  std::size_t span = none;
  if (spans_ != nullptr && kind != BlockKind::case_clause) {
    span = spans_->size();
    spans_->push_back(BlockSpan{kind, line, column, 0});
  }
  blocks_.push_back(Block{code_level() + width, line, span, kept_size(column), kind});
  if (kind == BlockKind::for_loop) loop_variables_.emplace_back(variable);
}

void BlockStack::truncate(std::size_t count) {
  // The `$IF`s nearer the top began their branches later, so their `low` is no smaller: the
  // first one that keeps every block from `count` ends the walk.
  for (auto meta_if = meta_ifs_.rbegin(); meta_if != meta_ifs_.rend() && meta_if->low > count;
       ++meta_if) {
    // The count of FORs below low, which is one past the last variable to save. With IF, FOR, FOR
    // on the stack, low 3 and count 1, it starts at 2, and the walk down saves variables 1 and 0.
    std::size_t variable = loop_variables_.size() - loops_from(meta_if->low);
    for (std::size_t i = meta_if->low; i-- > count;) {
      meta_if->closed.push_back(blocks_[i]);
      if (blocks_[i].kind == BlockKind::for_loop) {
        meta_if->closed_variables.push_back(loop_variables_[--variable]);
      }
    }
    meta_if->low = count;
  }
  if (count >= blocks_.size()) return;
  if (spans_ != nullptr) {
    for (std::size_t i = count; i < blocks_.size(); ++i) {
      // A block put back for a later $IF branch keeps its span, so closing it again overwrites
      // last.
      if (blocks_[i].span != none) (*spans_)[blocks_[i].span].last = line_;
    }
  }
  // Must precede the resize of blocks_, from which loops_from counts.
  loop_variables_.resize(loop_variables_.size() - loops_from(count));
  blocks_.resize(count);
}

std::size_t BlockStack::loops_from(std::size_t first) const {
  return static_cast<std::size_t>(
      std::count_if(blocks_.begin() + static_cast<std::ptrdiff_t>(first), blocks_.end(),
                    [](const Block& block) { return block.kind == BlockKind::for_loop; }));
}

std::size_t BlockStack::innermost(BlockKind kind, BlockKind other) const {
  for (std::size_t i = blocks_.size(); i-- > 0;) {
    if (blocks_[i].kind == kind || blocks_[i].kind == other) return i;
  }
  return none;
}

void BlockStack::warn_closes(std::string_view keyword, std::size_t line) {
  // Callers warn before they truncate, while the block is still there. The innermost alone is
  // named, so one warning stands for however many close.
  const Block& inner = blocks_.back();
  std::string message(keyword);
  message += " closes the ";
  message += block_name(inner.kind);
  message += " of line ";
  message += std::to_string(inner.line);
  warn(line, column_, WarningKind::closes_inner, std::move(message));
}

void BlockStack::warn_other_variable(std::string_view name, const Block& loop,
                                     const LoopVariable& variable, std::size_t line) {
  std::string message = "NEXT ";
  message += name;
  message += " closes the FOR ";
  message += variable.shown();
  message += " of line ";
  message += std::to_string(loop.line);
  warn(line, column_, WarningKind::other_variable, std::move(message));
}

void BlockStack::warn(std::size_t line, std::size_t column, WarningKind kind, std::string message) {
  warnings_.push_back(FormatWarning{line, std::move(message), kind, column});
}

}  // namespace velt
