#pragma once
// The layout a program's own text keeps to, read from its lines: how far a block's body stands
// right of its opening line, and whether procedure bodies are indented. Bytes in, no I/O.

#include <cstddef>
#include <optional>
#include <string_view>

namespace velt {

/// One indentation level as a file writes it: a tab, or a number of blanks.
struct IndentStep {
  bool tab = false;
  int blanks = 0;  ///< without `tab`: 1 to largest_indent

  friend bool operator==(const IndentStep&, const IndentStep&) = default;
};

/// What a file's text shows of its layout; none where it shows nothing clear.
struct FileConvention {
  std::optional<IndentStep> step;
  std::optional<bool> flat_procedures;

  friend bool operator==(const FileConvention&, const FileConvention&) = default;
};

/// How much of a text its convention is read from: the lines in its first MB, up to its
/// 2,000th block opener. So a file streamed needs only its first part held.
inline constexpr std::size_t convention_bytes = std::size_t{1} << 20;
inline constexpr std::size_t convention_openers = 2000;
/// How many bodies must show a convention, and the share of them that must agree on it.
inline constexpr std::size_t least_blocks = 3;
inline constexpr std::size_t least_procedures = 2;
inline constexpr std::size_t agreeing_percent = 80;

/// The convention of `text`, from the first line of each block's body against the line that
/// opens it. The step is the most common difference over the blocks but procedures and SELECT
/// (whose CASE lines many styles write at its own level); procedures are flat or indented by
/// their bodies. Lines that begin with a label or line number, comments, continued lines and
/// lines between $FORMAT:OFF and $FORMAT:ON are neither openers nor bodies here: the layout
/// may leave them as written. A text with a NUL byte shows nothing.
FileConvention read_convention(std::string_view text);

}  // namespace velt
