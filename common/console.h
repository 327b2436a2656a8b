#pragma once
// The text screen: what the tool shows the user, written at the cursor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"

namespace velt {

/// Buffers console text and hands it to the terminal. On a terminal the text shows up at least
/// every `terminal_delay_ms` of `clock`, so progress marks keep moving during a long run.
class Console {
 public:
  static constexpr std::uint64_t terminal_delay_ms = 50;

  Console(Terminal& terminal, Clock& clock)
      : terminal_(terminal), clock_(clock), on_terminal_(terminal.console_is_terminal()) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  /// Queues `bytes` exactly as they are, then paces the output.
  void put(std::string_view bytes);
  /// The same for one byte; inline, for the progress marks, which come with every few lines.
  void put(char byte) {
    if (!on_terminal_ && pending_length_ < pending_.size()) {
      pending_[pending_length_++] = byte;
      return;
    }
    put(std::string_view(&byte, 1));
  }
  /// Hands everything queued to the terminal.
  void flush();

 private:
  Terminal& terminal_;
  Clock& clock_;
  const bool on_terminal_;  ///< the terminal's answer, which holds for the whole run
  std::array<char, 4096> pending_;
  std::size_t pending_length_ = 0;
  std::uint64_t last_flush_ms_ = 0;
  bool flushed_once_ = false;
};

/// `text` as the screen shows it, in UTF-8: a NUL ends the text; BEL, TAB, LF and CR stay as
/// themselves, and so do the UTF-8 characters from U+00A0 on; every other control byte and
/// every other byte from 0x80 on becomes its code page 437 glyph. So nothing in a name can send
/// a control sequence to the terminal.
std::string printable(std::string_view text);
/// Writes `printable(text)` at the cursor, no line end.
void console_print(Console& console, std::string_view text);
/// Moves to the start of the next row: CR LF.
void console_new_line(Console& console);

}  // namespace velt
