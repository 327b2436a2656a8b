/*
 * Turns text into what a screen can show and paces its way to the terminal. printable maps single
 * bytes and well-formed UTF-8 characters to their output, and console_print queues that result
 * through Console::put. put fills a fixed buffer, which goes out when more text meets it full,
 * when the delay has passed on a terminal, or when flush is called. Console has no destructor that
 * flushes, so the last text stays queued until its owner calls flush.
 */
#include "common/console.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace velt {
namespace {

// clang-format off: the glyph tables keep eight to a row.
/// UTF-8 forms of the code page 437 glyphs of bytes 0x00 to 0x1F.
constexpr std::string_view control_glyphs[32] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};
constexpr std::string_view delete_glyph = "\u2302";
/// UTF-8 forms of the code page 437 glyphs of bytes 0x80 to 0xFF.
constexpr std::string_view high_glyphs[128] = {
    "\u00C7", "\u00FC", "\u00E9", "\u00E2", "\u00E4", "\u00E0", "\u00E5", "\u00E7", "\u00EA",
    "\u00EB", "\u00E8", "\u00EF", "\u00EE", "\u00EC", "\u00C4", "\u00C5", "\u00C9", "\u00E6",
    "\u00C6", "\u00F4", "\u00F6", "\u00F2", "\u00FB", "\u00F9", "\u00FF", "\u00D6", "\u00DC",
    "\u00A2", "\u00A3", "\u00A5", "\u20A7", "\u0192", "\u00E1", "\u00ED", "\u00F3", "\u00FA",
    "\u00F1", "\u00D1", "\u00AA", "\u00BA", "\u00BF", "\u2310", "\u00AC", "\u00BD", "\u00BC",
    "\u00A1", "\u00AB", "\u00BB", "\u2591", "\u2592", "\u2593", "\u2502", "\u2524", "\u2561",
    "\u2562", "\u2556", "\u2555", "\u2563", "\u2551", "\u2557", "\u255D", "\u255C", "\u255B",
    "\u2510", "\u2514", "\u2534", "\u252C", "\u251C", "\u2500", "\u253C", "\u255E", "\u255F",
    "\u255A", "\u2554", "\u2569", "\u2566", "\u2560", "\u2550", "\u256C", "\u2567", "\u2568",
    "\u2564", "\u2565", "\u2559", "\u2558", "\u2552", "\u2553", "\u256B", "\u256A", "\u2518",
    "\u250C", "\u2588", "\u2584", "\u258C", "\u2590", "\u2580", "\u03B1", "\u00DF", "\u0393",
    "\u03C0", "\u03A3", "\u03C3", "\u00B5", "\u03C4", "\u03A6", "\u0398", "\u03A9", "\u03B4",
    "\u221E", "\u03C6", "\u03B5", "\u2229", "\u2261", "\u00B1", "\u2265", "\u2264", "\u2320",
    "\u2321", "\u00F7", "\u2248", "\u00B0", "\u2219", "\u00B7", "\u221A", "\u207F", "\u00B2",
    "\u25A0", "\u00A0"};
// clang-format on

bool acts_as_itself(unsigned char byte) {
  // ESC and backspace are not among these, so they turn into glyphs: ESC, 0x1B, shows as
  // control_glyphs[27], a left arrow.
  return byte == '\a' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// The length of the UTF-8 character that starts `text`, where it is a well-formed one at
/// U+00A0 or above (a printing character); 0 for anything else, C1 controls among them.
std::size_t printing_utf8_length(std::string_view text) {
  // The first byte is read without a length check, so `text` must not be empty. The cast keeps
  // bytes from 0x80 up from comparing as negative where char is signed.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (byte(0) >= 0xC2 && byte(0) <= 0xDF) {
    length = 2;
    code = byte(0) & 0x1F;
  } else if (byte(0) >= 0xE0 && byte(0) <= 0xEF) {
    length = 3;
    code = byte(0) & 0x0F;
  } else if (byte(0) >= 0xF0 && byte(0) <= 0xF4) {
    length = 4;
    code = byte(0) & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Indexed by length, so entries 0 and 1 are never used. For two bytes the limit shuts out the C1
  // controls: C2 9B decodes to 0x9B and is refused, while C3 A9 gives 0xE9 and passes. For three
  // and four bytes it shuts out overlong forms.
  constexpr std::uint32_t least_for_length[5] = {0, 0, 0xA0, 0x800, 0x10000};
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < least_for_length[length] || code > 0x10FFFF || surrogate) return 0;
  return length;
}

/// The glyph a byte that cannot be written as it is shows as; empty for one that can.
std::string_view glyph_of(unsigned char byte) {
  if (byte < 0x20) return acts_as_itself(byte) ? std::string_view{} : control_glyphs[byte];
  if (byte == 0x7F) return delete_glyph;
  if (byte >= 0x80) return high_glyphs[byte - 0x80];
  return {};
}

}  // namespace

void Console::put(std::string_view bytes) {
  while (!bytes.empty()) {
    // Tested only while bytes are still waiting, so a buffer filled exactly to its end stays
    // queued, and each pass has room to copy at least one byte.
    if (pending_length_ == pending_.size()) flush();
    const std::size_t count = std::min(bytes.size(), pending_.size() - pending_length_);
    std::memcpy(pending_.data() + pending_length_, bytes.data(), count);
    pending_length_ += count;
    bytes.remove_prefix(count);
  }
  if (on_terminal_) {
    const std::uint64_t now = clock_.milliseconds();
    // The first put shows at once, whatever the clock says. Flushes made for a full buffer or by
    // the caller leave last_flush_ms_ alone, so the delay runs from the last paced one.
    if (!flushed_once_ || now - last_flush_ms_ >= terminal_delay_ms) {
      flush();
      last_flush_ms_ = now;
      flushed_once_ = true;
    }
  }
}

void Console::flush() {
  if (pending_length_ == 0) return;
  terminal_.write_console(std::string_view(pending_.data(), pending_length_));
  pending_length_ = 0;
}

std::string printable(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      // On a length of 0 only this one byte becomes a glyph, and the next byte is tested afresh: a
      // cut-short E2 82 gives two glyphs.
      if (const std::size_t length = printing_utf8_length(text.substr(i))) {
        shown += text.substr(i, length);
        i += length;
        continue;
      }
    }
    const std::string_view glyph = glyph_of(byte);
    if (glyph.empty()) {
      shown += text[i];
    } else {
      shown += glyph;
    }
    ++i;
  }
  return shown;
}

void console_print(Console& console, std::string_view text) { console.put(printable(text)); }

void console_new_line(Console& console) { console.put("\r\n"); }

}  // namespace velt
