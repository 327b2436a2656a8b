#pragma once
// Line-oriented access to DOS text files: CR LF line ends (CR alone ends a line), Ctrl-Z ends the
// data, at most 255 bytes a line. An LF that follows no CR, and a NUL byte, stop the run: such a
// file is a Unix text file or no text at all, and its lines cannot be told apart the DOS way.
// Written lines are preceded by their line end, so a written file begins with CR LF and its last
// line has none.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fatal_stop.h"
#include "common/short_text.h"
#include "host/host.h"
#include "replace/paths.h"

namespace velt {

struct TextFile;

enum class FileMode : std::uint16_t { closed = 0, read = 1, create = 2 };

/// The text-file services over one host, with the register of open files. The register closes,
/// at the end of the process, every file still open, so pending output reaches its file.
/// Every call on a record that was never opened, or whose open failed, stops with 304, but
/// `close`, which then does nothing.
class TextFiles {
 public:
  static constexpr std::size_t register_size = 100;

  explicit TextFiles(FileSystem& host) : host_(host) {}
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  /// Opens `file` on the DOS name `name`: `read` an existing regular file, for this run alone;
  /// `create` a new, empty one, readable by this user alone. Where no entry matches the name of a
  /// file to create, it is made beside `beside`, in the letter case of that file's name; made
  /// beside it, in its open directory, readable by this user alone, it then gets the owner, group,
  /// permissions, access list and extended attributes of `beside` (plus owner write only where
  /// this user may not write `beside`, whose place the work file then never takes), and `beside`'s
  /// status time is taken again (removing an old entry of the new name may have been removing a
  /// link to it). False when the host refuses, with its reason in `file.refusal`; nothing is
  /// registered or reported then. Stops with 263 when 100 files are open. Where the new file cannot
  /// be given what `beside` has (the owner or the group cannot be kept), it stays readable by this
  /// user alone, and `replace_source` refuses it.
  bool open_text_file(TextFile& file, std::string_view name, FileMode mode,
                      TextFile* beside = nullptr);
  /// Puts the next line, without its line end, in `line`, and sets `file.line_cut` when the
  /// line is the first 255 bytes of a longer one. False, with `line` empty, when no line could
  /// be read: at the end of the data, or on a file not open for reading. Stops with 13 at an
  /// LF that follows no CR or at a NUL byte, and with the host's number when a read fails.
  bool read_line(TextFile& file, ShortText& line);
  /// True once the end of the data has been met while reading.
  bool at_end(const TextFile& file) const;
  /// Writes CR LF, `blanks` blanks and `text` through the file's buffer, which goes to the
  /// host 1022 bytes at a time (1023 where a line end would be split). Does nothing on a file
  /// not open for writing; stops with the host's number when a write fails.
  void write_line(TextFile& file, std::string_view text, std::size_t blanks = 0);
  /// Writes what is pending, syncs a written file, closes it. Closing twice does nothing.
  void close(TextFile& file);

  /// True when an ordinary file of that DOS name exists. A name with "*" or "?" never does.
  bool file_exists(std::string_view name);
  /// Maps a DOS name (`\` between directories, letter case not significant) onto the host:
  /// with the file system's own search where it has one, else against the listings of the
  /// directories on the way (see `map_dos_name`), each listed once while no file is created.
  HostName find_name(std::string_view dos_name);
  /// The file name as the user typed it, in its own letter case: where a directory cannot be
  /// listed, a name is looked for as DOS gives it, in lower case, then in this spelling.
  void set_typed_spelling(std::string name) { typed_spelling_ = std::move(name); }
  /// True for an ordinary file at the host path `path`: a regular one (links followed) that is
  /// not hidden.
  bool is_ordinary_file(std::string_view path);
  /// Puts the closed, complete `work` file, made beside `source`, in the place of `source`,
  /// still open, in one step, sets `source.replaced` (and `old_text_left`), and makes that durable.
  /// Stops with 5
  /// (`not_replaceable`) when this user may not replace the source, with the host's number (5,
  /// `owner_not_kept`) when the work file could not be given the source's owner, group or access
  /// list, and with 32 (`changed_meanwhile`) when the source's name no longer leads to the
  /// unchanged file that was read or the work file's name to the file that was written: another
  /// process has been at work, and what it left under the source's name stays there. On every stop
  /// before the source is replaced the work file keeps its name.
  void replace_source(TextFile& source, const TextFile& work);

  /// After a fatal stop: stores the output still held back for files being written, and
  /// returns the number of that failure, or `number` when it succeeds.
  int store_held_back_output(int number);
  /// Closes every registered file, in register order: the end of the process.
  void close_all_registered();
  /// The same after a fatal stop: failures while closing are then ignored.
  void close_all_after_stop();

  /// For the fast path (below): writes out the first 1022 bytes of a buffer that holds at
  /// least that many (1023 where the 1022nd and 1023rd are a line end), as `write_line` would
  /// have, and keeps the rest for the next write. Stops as `write_line` does, with nothing kept.
  void write_out_full_buffer(TextFile& file);
  /// For the fast path: where the next line begins in the buffer and goes on past its end, with
  /// no byte on the way that the general rules stop at first, moves that line's bytes in front
  /// of the buffer and reads the next piece behind them, as the general rules would read it
  /// for this line. False, with nothing read, where the line does not fit in front (it has 257
  /// bytes or more) or the general rules would not read now.
  bool read_on(TextFile& file);

 private:
  /// Stops with `error` unless it is `ok`, or a stop is already under way.
  void check(int error, StopCause cause = StopCause::unspecified);
  /// Keeps why the host refused `file`'s open, in its words where it has them.
  void note_refusal(TextFile& file, int error);
  /// Reads the next piece into the buffer where it is used up; true at the end of the data
  /// (a Ctrl-Z next, or nothing left), which it then records in `at_end`.
  bool data_used_up(TextFile& file);
  /// Whether a byte follows the buffer's last one taken, without setting `at_end`.
  bool more_data_follows(TextFile& file);
  /// Reads the next piece to `TextFile::read_at`; false when the file has no more.
  bool read_piece(TextFile& file);
  FileIdentity identity_of(Handle handle);
  /// Opens the directory of `path` as `file`'s own, then does `open` on the name in it; the
  /// directory is closed again where that fails.
  using OpenInDirectory = std::function<int(Handle directory, const std::string& name)>;
  int open_in_own_directory(TextFile& file, const std::string& path, const OpenInDirectory& open);
  /// Opens the directory of `path`, then the file in it, for this run alone.
  int open_for_reading(TextFile& file, const std::string& path, Handle& handle);
  /// Opens the directory of `path`, then creates the file in it.
  int open_for_writing(TextFile& file, const std::string& path, Handle& handle);
  /// Gives the new `file` what `beside` has (see `open_text_file`).
  void give_what_beside_has(TextFile& file, TextFile& beside);
  void flush_buffer(TextFile& file, std::size_t count);
  void enter_in_register(TextFile& file);

  /// The entries of the directory `directory` (a host path, "" for the current one), listed at
  /// its first look; empty where it cannot be listed.
  const std::vector<DirectoryEntry>& entries_of(const std::string& directory);

  struct Listing {
    std::string directory;
    std::vector<DirectoryEntry> entries;
    bool listed = false;  ///< the host gave the listing: it may be empty
  };
  /// Where the last directory of `name` cannot be listed, looks for the file by its name there.
  void look_up_unlisted(HostName& name);
  /// The key of the listing of the directory `parts` (of `path`) stands in.
  static std::string listing_key(std::string_view path, const PathParts& parts);
  /// Whether the host lists the directory `directory` (a listing's key).
  bool listed(const std::string& directory);
  std::string typed_spelling_;

  FileSystem& host_;
  std::vector<Listing> listings_;
  std::array<TextFile*, register_size> register_{};
  bool stop_under_way_ = false;
};

/// The name of a new file beside `existing` (a host name): its directory and stem, and
/// `extension` with each letter in the case of the letter at its place in the extension of
/// `existing`.
ShortText name_beside(std::string_view existing, std::string_view extension);

// ---- The record, and what the fast path may rely on in it --------------------------------
//
// The fast path takes the plain lines straight from the source's buffer and writes them
// straight into the work file's, as the general rules above would read and write them. Places
// are counted from the start of `buffer`.

/// The bytes the rules act on.
inline constexpr char carriage_return = '\r';
inline constexpr char line_feed = '\n';
inline constexpr char end_of_data = '\x1A';  // Ctrl-Z
inline constexpr char nul_byte = '\0';

/// One open file. A record that was never opened (or whose open failed) has no valid mark.
struct TextFile {
  static constexpr std::uint16_t opened_mark = 0xBEEF;
  /// The most one read asks the host for.
  static constexpr std::size_t piece_size = 1024;
  /// Reading: each piece goes here; in front of it lies room for a line that `read_on` moves
  /// there, and a block before that line.
  static constexpr std::size_t read_at = 384;
  /// Writing: the buffer is written out once this many bytes wait.
  static constexpr std::uint16_t write_threshold = 1022;
  /// Room behind a piece for a block, and behind the threshold for a whole indented line
  /// (CR LF, at most 254 characters) and a block.
  static constexpr std::size_t buffer_size = read_at + piece_size + 320;
  static constexpr std::size_t bit_words = buffer_size / 64 + 1;

  std::uint16_t mark = 0;
  FileMode mode = FileMode::closed;
  Handle handle = no_handle;
  bool at_end = false;
  /// Reading: the host had no more when `read_on` asked it, so the next read would find none.
  bool host_ended = false;
  std::uint16_t next = 0;  ///< reading: the next byte to take
  std::uint16_t end = 0;   ///< reading: past the last valid byte; writing: where the next goes
  std::uint16_t slot = 0;  ///< the entry in the open-file register
  /// Reading: the last line delivered is the first 255 bytes of a longer one.
  bool line_cut = false;
  /// Why the host refused the open that failed; `ok` otherwise.
  int refusal = ok;
  /// The system's own words for that refusal, where it has them.
  std::string refusal_text;
  /// A source whose place the work file has taken.
  bool replaced = false;
  /// A source replaced whose old text could not be removed: it stands under the work file's name.
  bool old_text_left = false;
  /// A source replaced in a directory that cannot be synced (one that may not be listed): the
  /// new name becomes durable when the system next writes the directory out.
  bool directory_unsynced = false;
  /// The open directory the file stands in, by which it is replaced: a source opens it and
  /// closes it with the file; its work file, made beside it, shares it.
  Handle directory = no_handle;
  bool owns_directory = false;
  /// A work file: why it could not be given its source's owner, group or access list, which
  /// keeps it from taking the source's place; `ok` otherwise.
  int attributes_refused = ok;
  ShortText host_name;  ///< the name the file was opened (or was to be opened) under, on the host
  /// The file as it was when opened, for the check that it is still that file when replaced.
  FileIdentity identity;
  alignas(64) std::array<char, buffer_size> buffer;
  /// Reading, from the word of `next` to that of `end`: bit i of word i / 64 is set where byte
  /// i is a CR, and at `end`.
  std::array<std::uint64_t, bit_words> cr_bits;
  /// The same where the bytes do not pair as CR LF: at an LF, Ctrl-Z or NUL that follows no
  /// CR, and at the byte after a CR that is no LF; and at `end`. Nothing in front of the place
  /// a piece was scanned from counts, so an LF there is among them.
  std::array<std::uint64_t, bit_words> odd_bits;
};

/// The first place from `from` on where `bits` (`cr_bits` or `odd_bits`) has a bit set: at
/// `end` at the latest.
inline std::size_t first_bit_from(const std::array<std::uint64_t, TextFile::bit_words>& bits,
                                  std::size_t from) {
  std::size_t word = from / 64;
  std::uint64_t rest = bits[word] & (~std::uint64_t{0} << from % 64);
  while (rest == 0) rest = bits[++word];
  return word * 64 + static_cast<std::size_t>(std::countr_zero(rest));
}

}  // namespace velt
