#pragma once
// Line-oriented access to DOS text files: CR LF line ends (CR alone ends a line), Ctrl-Z ends the
// data, at most 255 bytes a line. An LF that follows no CR, and a NUL byte, stop the run: such a
// file is a Unix text file or no text at all, and its lines cannot be told apart the DOS way.
// Written lines are preceded by their line end, so a written file begins with CR LF and its last
// line has none.

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "common/fatal_stop.h"
#include "common/short_text.h"
#include "host/host.h"

namespace velt {

class TextFiles;

/// The bytes the rules act on.
inline constexpr char carriage_return = '\r';
inline constexpr char line_feed = '\n';
inline constexpr char end_of_data = '\x1A';  // Ctrl-Z
inline constexpr char nul_byte = '\0';

enum class FileMode : std::uint16_t { closed = 0, read = 1, create = 2 };

/// One open file. A record that was never opened (or whose open failed) has no valid mark.
struct TextFile {
  static constexpr std::uint16_t opened_mark = 0xBEEF;
  static constexpr std::size_t buffer_size = 1024;
  /// Room behind the buffer for one block: the loops that scan and fill it a block at a time
  /// may touch up to 64 bytes past its end, but never use them.
  static constexpr std::size_t buffer_room = buffer_size + block_size;
  /// The buffer is written out once this many bytes wait, so it never holds more than 1023.
  static constexpr std::uint16_t write_threshold = 1022;

  std::uint16_t mark = 0;
  FileMode mode = FileMode::closed;
  Handle handle = no_handle;
  bool at_end = false;
  std::uint16_t next = 0;  ///< reading: the next byte to take
  std::uint16_t end = 0;   ///< reading: past the last valid byte; writing: where the next goes
  std::uint16_t slot = 0;  ///< the entry in the open-file register
  /// Reading: the last line delivered is the first 255 bytes of a longer one.
  bool line_cut = false;
  /// Why the host refused the open that failed; `ok` otherwise.
  int refusal = ok;
  TextFiles* files = nullptr;
  ShortText host_name;     ///< the name the file was opened under, as it stands on the host
  /// The file as it was when opened, for the check that it is still that file when replaced.
  FileIdentity identity;
  std::array<char, buffer_room> buffer;
  /// Reading: bit i of word i / 64 is set where buffer byte i is CR, LF, Ctrl-Z or NUL, as found when
  /// the buffer was filled. Two words more, always clear: the 64 places from any `next` up to
  /// the end of the buffer itself are taken from two words.
  std::array<std::uint64_t, buffer_size / block_size + 2> stop_bits{};
};

/// The text-file services over one host, with the register of open files. The register closes,
/// at the end of the process, every file still open, so pending output reaches its file.
class TextFiles {
 public:
  static constexpr std::size_t register_size = 100;

  explicit TextFiles(Host& host) : host_(host) {}
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  /// Opens `file` on the DOS name `name`: `read` an existing regular file, for this run alone;
  /// `create` a new, empty one. Where no entry matches the name of a file to create, it is made
  /// beside `beside`, in the letter case of that file's name; it gets the permissions, owner,
  /// group and extended attributes of `beside`, plus owner write, and `beside`'s status time is
  /// taken again (removing an old entry of the new name may have been removing a link to it).
  /// False when the host refuses, with its reason in `file.refusal`; nothing is registered or
  /// reported then. Stops when the attributes of `beside` cannot be given to the new file.
  bool open_text_file(TextFile& file, std::string_view name, FileMode mode,
                      TextFile* beside = nullptr);
  /// True when an ordinary file of that DOS name exists. A name with "*" or "?" never does.
  bool file_exists(std::string_view name);
  /// Puts the closed, complete `work` file in the place of `source`, still open, in one step.
  /// Stops with 5 when this user may not replace the source, and with 32 when the source's name
  /// no longer leads to the unchanged file that was read or the work file's name to the file
  /// that was written: another process has been at work. On every stop both files stay.
  void replace_source(const TextFile& source, const TextFile& work);

  /// After a fatal stop: stores the output still held back for files being written, and
  /// returns the number of that failure, or `number` when it succeeds.
  int store_held_back_output(int number);
  /// Closes every registered file, in register order: the end of the process.
  void close_all_registered();
  /// The same after a fatal stop: failures while closing are then ignored.
  void close_all_after_stop();

 private:
  friend bool read_line_by_the_rules(TextFile& file, ShortText& line);
  friend void write_line(TextFile& file, std::size_t blanks, std::string_view text);
  friend void close_text_file(TextFile& file);

  /// Stops with `error` unless it is `ok`, or a stop is already under way.
  void check(int error);
  bool data_used_up(TextFile& file);
  /// Whether a byte follows the buffer's last one taken, without setting `at_end`.
  bool more_data_follows(TextFile& file);
  FileIdentity identity_of(Handle handle);
  void flush_buffer(TextFile& file);
  void enter_in_register(TextFile& file);

  Host& host_;
  std::array<TextFile*, register_size> register_{};
  bool stop_under_way_ = false;
};

/// `read_line` by the general rules, a piece at a time: for any line of a file.
bool read_line_by_the_rules(TextFile& file, ShortText& line);

/// The stop bits of the 64 places from `from` on, from the two words that hold them.
inline std::uint64_t stop_bits_from(const TextFile& file, std::size_t from) {
  const std::size_t word = from / block_size;
  const std::size_t shift = from % block_size;
  // Shifted in two steps, so that a shift of 0 takes nothing from the second word.
  return file.stop_bits[word] >> shift |
         (file.stop_bits[word + 1] << 1) << (block_size - 1 - shift);
}

/// Whether the bytes at `place` are CR, LF and one more that is neither LF nor Ctrl-Z: a line
/// ends there, and the next begins at that byte, as the general rules would find them.
inline bool plain_line_end_at(const TextFile& file, std::size_t place) {
  const char* bytes = file.buffer.data() + place;
  return place + 3 <= static_cast<std::size_t>(file.end) && bytes[0] == carriage_return &&
         bytes[1] == line_feed && bytes[2] != line_feed && bytes[2] != end_of_data;
}

/// Most lines are shorter than a block and end in CR LF, with a byte of the next line behind
/// them in the buffer: such a line is taken whole from one block, its end found from the stop
/// bits in a few steps, with no byte of it compared. Any other line is left to the general
/// rules, which would find the same end.
inline bool take_short_line(TextFile& file, ShortText& line) {
  const char* from = file.buffer.data() + file.next;
  // Both the buffer and the line have room for a block behind them; what is stored past the
  // line's end does not count, and the general rules store it again where they take over.
  ByteBlock::load(from).store(line.data());
  // Bits past the data are stale, but an end found there fails the test below; with no end
  // among the 64 places, the line is the whole block where a CR LF follows it.
  const auto length = static_cast<std::size_t>(std::countr_zero(stop_bits_from(file, file.next)));
  if (!plain_line_end_at(file, file.next + length)) return false;
  line.set_length(length);
  file.next = static_cast<std::uint16_t>(file.next + length + 2);
  return true;
}

/// Puts the next line, without its line end, in `line`. False, with `line` empty, when no line
/// could be read: at the end of the data, or on a file not open for reading. Inline: the
/// common path runs for most lines.
/// Stops with 13 at an LF that follows no CR or at a NUL byte; a line of 255 bytes that goes on
/// is delivered cut, with `line_cut` set.
inline bool read_line(TextFile& file, ShortText& line) {
  if (file.mark == TextFile::opened_mark && file.mode == FileMode::read && !file.at_end &&
      take_short_line(file, line)) {
    file.line_cut = false;
    return true;
  }
  return read_line_by_the_rules(file, line);
}
/// Writes CR LF and `text` (through the buffer). Does nothing on a file not open for writing.
void write_line(TextFile& file, std::string_view text);
/// The same with `blanks` blanks in front of `text`, without joining the two first.
void write_line(TextFile& file, std::size_t blanks, std::string_view text);
/// The same for a part of a `ShortText`. Inline: this runs for every line, and most lines go
/// into the buffer without writing it out, copied a block at a time.
inline void write_line(TextFile& file, std::size_t blanks, const TextPart& text) {
  const std::size_t length = 2 + blanks + text.size();
  if (file.mark != TextFile::opened_mark || file.mode != FileMode::create ||
      file.end + length >= TextFile::write_threshold) {
    write_line(file, blanks, text.view());  // refuses, or writes the buffer out on the way
    return;
  }
  // Whole blocks: what goes past the blanks is overwritten by the text, and what goes past the
  // text lies past the data in the buffer, in the room behind it at most.
  char* to = file.buffer.data() + file.end;
  to[0] = carriage_return;
  to[1] = line_feed;
  fill_by_blocks(to + 2, ' ', blanks);
  copy_by_blocks(to + 2 + blanks, text.data(), text.size());
  file.end = static_cast<std::uint16_t>(file.end + length);
}
/// True once the end of the data has been met while reading.
inline bool at_end(const TextFile& file) {
  if (file.mark != TextFile::opened_mark) fatal_stop(file_never_opened);
  return file.at_end;
}
/// Writes what is pending, syncs a written file, closes it. Closing twice does nothing.
void close_text_file(TextFile& file);

/// The name of a new file beside `existing` (a host name): its directory and stem, and
/// `extension` with each letter in the case of the letter at its place in the extension of
/// `existing`.
ShortText name_beside(std::string_view existing, std::string_view extension);

}  // namespace velt
