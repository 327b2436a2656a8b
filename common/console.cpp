#include "common/console.h"

#include <algorithm>
#include <cstring>

namespace velt {
namespace {

/// UTF-8 forms of the code page 437 glyphs of bytes 0x00 to 0x1F.
constexpr std::string_view control_glyphs[32] = {
    " ", "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};
constexpr std::string_view delete_glyph = "\u2302";

bool acts_as_itself(unsigned char byte) {
  return byte == '\a' || byte == '\t' || byte == '\n' || byte == '\r';
}

}  // namespace

void Console::put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (pending_length_ == pending_.size()) flush();
    const std::size_t count = std::min(bytes.size(), pending_.size() - pending_length_);
    std::memcpy(pending_.data() + pending_length_, bytes.data(), count);
    pending_length_ += count;
    bytes.remove_prefix(count);
  }
  if (terminal_) {
    const std::uint64_t now = host_.milliseconds();
    if (!flushed_once_ || now - last_flush_ms_ >= terminal_delay_ms) {
      flush();
      last_flush_ms_ = now;
      flushed_once_ = true;
    }
  }
}

void Console::flush() {
  if (pending_length_ == 0) return;
  host_.write_console(std::string_view(pending_.data(), pending_length_));
  pending_length_ = 0;
}

void console_print(Console& console, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool shown_as_glyph = (byte < 0x20 && !acts_as_itself(byte)) || byte == 0x7F;
    if (!shown_as_glyph) continue;
    console.put(text.substr(plain_from, i - plain_from));
    console.put(byte == 0x7F ? delete_glyph : control_glyphs[byte]);
    plain_from = i + 1;
  }
  console.put(text.substr(plain_from));
}

void console_new_line(Console& console) { console.put("\r\n"); }

}  // namespace velt
