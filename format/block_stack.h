#pragma once
// The blocks open at a point of a program, and the structure warnings that opening and closing
// them gives.
//
// Code blocks (FOR, IF, SUB, ...) and metacommand `$IF` blocks are kept apart: a `$IF` chooses
// between alternative lines, so each of its branches starts from the code blocks that were open
// at the `$IF`, and a branch may close a block opened before it without a warning. After
// `$END IF` the blocks stay as the last branch left them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/format_source.h"

namespace velt {

enum class BlockKind : std::uint8_t {
  for_loop,
  while_loop,
  do_loop,
  if_block,
  select_block,
  case_clause,  ///< the body of a CASE, inside its SELECT; named by the SELECT in warnings
  type_block,
  sub_procedure,
  function_procedure,
  def_fn,
  library,  ///< DECLARE LIBRARY
};

/// What a statement does to the blocks, kept to be applied to a BlockStack later: lines can be
/// read apart from the blocks, all at once, and their statements applied in order after.
struct BlockEvent {
  enum class Op : std::uint8_t {
    open,              ///< BlockStack::open
    close,             ///< BlockStack::close
    close_loop,        ///< BlockStack::close_loop, for the variable at place `count` of a NEXT
    middle_of_if,      ///< BlockStack::middle_of_if
    case_clause,       ///< BlockStack::case_clause
    procedure_header,  ///< BlockStack::procedure_header, but for a declaration in a library
    open_meta_if,      ///< BlockStack::open_meta_if
    meta_branch,       ///< BlockStack::meta_branch
    close_meta_if,     ///< BlockStack::close_meta_if
  };
  Op op;
  BlockKind kind;            ///< for open, close and procedure_header
  std::uint32_t statement;   ///< the statement of its logical line it comes from, from 1
  std::uint32_t column;      ///< the byte column of its statement's keyword in its line
  std::string_view keyword;  ///< for warnings: "NEXT", "END IF", ...
  std::size_t line;          ///< the input line, counted from a base given when it is applied
  std::size_t count;         ///< for close_loop
  std::string_view name;     ///< for a FOR's open and close_loop: the variable, or empty
};

/// What a statement's first event is when it begins with a middle or closing keyword.
inline bool is_middle_or_end(BlockEvent::Op op) {
  switch (op) {
    case BlockEvent::Op::close:
    case BlockEvent::Op::close_loop:
    case BlockEvent::Op::middle_of_if:
    case BlockEvent::Op::case_clause:
    case BlockEvent::Op::meta_branch:
    case BlockEvent::Op::close_meta_if: return true;
    default: return false;
  }
}

/// A block from the line that opens it to the line that closes it (or the last line where none
/// does), for an outline of the program.
struct BlockSpan {
  BlockKind kind;
  std::size_t first;   ///< the line of its opening keyword
  std::size_t column;  ///< of its opening keyword
  std::size_t last;    ///< the line of the statement that closes it; 0 while it is open
};

class BlockStack {
 public:
  /// Warnings go to `warnings`, which must outlive the stack.
  BlockStack(bool flat_procedures, std::vector<FormatWarning>& warnings);

  /// The indentation level inside every open block: one per block and per `$IF`, none for a
  /// procedure when procedures are flat.
  std::size_t level() const { return code_level() + meta_ifs_.size(); }

  /// Whether the innermost code block is a DECLARE LIBRARY, where SUB and FUNCTION lines are
  /// declarations.
  bool in_library() const { return !blocks_.empty() && blocks_.back().kind == BlockKind::library; }
  /// Whether the innermost block is a TYPE, whose lines declare fields.
  bool in_type() const { return !blocks_.empty() && blocks_.back().kind == BlockKind::type_block; }

  // Each call below applies one statement at input line `line`, warning where the structure is
  // wrong, and returns the level a line whose first statement it is is written at.

  /// Opens a block of `kind` (not a CASE, not a procedure header); a FOR with its `variable`
  /// as written, or empty where it is not a plain name.
  std::size_t open(BlockKind kind, std::size_t line, std::string_view variable = {});
  /// A closing keyword, such as `keyword` "NEXT" for `kind` FOR. It closes the innermost block
  /// of its kind and every block inside it (warned about, but for the CASE of an END SELECT);
  /// END SUB and END FUNCTION close the other procedure where theirs is not open (warned
  /// about); without such a block it is warned about and ignored.
  std::size_t close(BlockKind kind, std::string_view keyword, std::size_t line);
  /// The loop variable at `place` (from 0) of a NEXT, `name` as written or empty: closes a FOR
  /// block as close() does, warning where the FOR it closes alone is of another variable. The
  /// first variable without a FOR left is warned about, and the rest of the list is ignored.
  /// Variables are told apart letter case and type suffixes aside: exactly up to
  /// LoopVariable::kept_bytes, by length, hash and first bytes beyond.
  std::size_t close_loop(std::size_t place, std::string_view name, std::size_t line);
  /// ELSE or ELSEIF: closes the blocks inside the innermost IF (warned about).
  std::size_t middle_of_if(std::string_view keyword, std::size_t line);
  /// CASE: opens the first clause of the innermost SELECT, or follows the clause before.
  std::size_t case_clause(std::size_t line);
  /// A SUB or FUNCTION header: closes every open code block (one warning, naming the innermost)
  /// and opens the procedure. `$IF` blocks stay open.
  std::size_t procedure_header(BlockKind kind, std::string_view keyword, std::size_t line);

  /// `$IF`: opens a metacommand block.
  std::size_t open_meta_if(std::size_t line);
  /// `$ELSEIF` or `$ELSE`: the code blocks go back to those open at the innermost `$IF`, whose
  /// level the line is written at. Without a `$IF` it is warned about and ignored.
  std::size_t meta_branch(std::string_view keyword, std::size_t line);
  /// `$END IF`: closes the innermost `$IF`, and is written at its level even where a branch
  /// left other code blocks open. Without a `$IF` it is warned about and ignored.
  std::size_t close_meta_if(std::string_view keyword, std::size_t line);

  /// Applies `event`, whose line is counted from `line_base`, as the call it stands for; returns
  /// what that call returns. Its warnings, and the block it opens, are at the event's column;
  /// the calls made directly are at column 0.
  std::size_t apply(const BlockEvent& event, std::size_t line_base);

  /// Warns about every block still open, at its opening line: for the end of the program.
  void report_unclosed();

  /// From now on, each block opened (but for CASE clauses) is noted in `spans`, which must
  /// outlive the stack, and its last line set where it closes.
  void keep_spans(std::vector<BlockSpan>& spans) { spans_ = &spans; }

  /// A FOR's variable in a few dozen bytes, however long it is: the length of its name (type
  /// suffixes aside), a hash of that name in capitals, and its first bytes as written.
  class LoopVariable {
   public:
    static constexpr std::size_t kept_bytes = 32;

    LoopVariable() = default;  ///< none: the FOR's variable is no plain name
    explicit LoopVariable(std::string_view written);
    /// Whether `written` names this variable; none is taken as any.
    bool matches(std::string_view written) const;
    /// The variable as written, for warnings: past kept_bytes, those bytes and "...".
    std::string shown() const;

   private:
    std::uint64_t hash_ = 0;          ///< only of a name longer than kept_bytes
    std::uint32_t written_size_ = 0;  ///< 0: none
    std::uint32_t name_size_ = 0;     ///< without its type suffixes
    char kept_[kept_bytes] = {};
  };

 private:
  struct Block {
    std::size_t level;     ///< the code level inside this block
    std::size_t line;      ///< the line it opened at (for a CASE, its SELECT's)
    std::size_t span;      ///< its place in `spans_`, or `none`
    std::uint32_t column;  ///< of the keyword that opened it
    BlockKind kind;
  };
  /// A `$IF` and what its branch needs to start the next branch from the same code blocks.
  struct MetaIf {
    std::size_t line;
    std::size_t column;
    std::size_t level;  ///< the level the `$IF` line is written at, and its `$ELSE` and `$END IF`
    std::size_t floor;  ///< how many code blocks were open at the `$IF`
    std::size_t low;    ///< the fewest open since the branch began: blocks below are as then
    std::vector<Block> closed;  ///< the blocks at `low` up to `floor`, the highest first
    std::vector<LoopVariable> closed_variables;  ///< of the FORs in `closed`, in its order
  };
  // An open block costs a few dozen bytes, whatever its shape.
  static_assert(sizeof(Block) <= 32 && sizeof(LoopVariable) <= 48);
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  std::size_t code_level() const { return blocks_.empty() ? 0 : blocks_.back().level; }
  void push(BlockKind kind, std::size_t line, std::size_t column, std::string_view variable = {});
  /// Closes the code blocks from `count` up, keeping for each `$IF` those open at its start.
  void truncate(std::size_t count);
  /// How many FOR blocks there are from `first` up: their variables are the last as many.
  std::size_t loops_from(std::size_t first) const;
  /// For END SUB or END FUNCTION (`kind`) without its own procedure open: the index of the
  /// other procedure, which it closes (warned about), or `none`.
  std::size_t other_procedure_closed(BlockKind kind, std::string_view keyword, std::size_t line);
  /// The index of the innermost block of `kind` or of `other`, or `none`.
  std::size_t innermost(BlockKind kind, BlockKind other) const;
  /// Warns that `keyword` closes the innermost block.
  void warn_closes(std::string_view keyword, std::size_t line);
  void warn(std::size_t line, std::size_t column, WarningKind kind, std::string message);
  void warn_unopened(std::size_t line, std::string message) {
    warn(line, column_, WarningKind::unopened, std::move(message));
  }
  void warn_other_variable(std::string_view name, const Block& loop, const LoopVariable& variable,
                           std::size_t line);

  bool flat_procedures_;
  std::vector<FormatWarning>& warnings_;
  std::vector<Block> blocks_;
  std::vector<LoopVariable> loop_variables_;  ///< one for each FOR in `blocks_`, in its order
  std::vector<MetaIf> meta_ifs_;
  bool next_failed_ = false;  ///< a variable of the NEXT being applied found no FOR
  std::size_t column_ = 0;    ///< of the keyword of the statement being applied
  std::size_t line_ = 0;      ///< of the statement being applied
  std::vector<BlockSpan>* spans_ = nullptr;
};

}  // namespace velt
