#include "textfile/text_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "ascii/ascii.h"
#include "common/byte_scan.h"
#include "common/fatal_stop.h"
#include "replace/paths.h"
#include "replace/replace_file.h"
#include "textfile/dos_names.h"

namespace velt {
namespace {

/// What a work file whose source this user may not write has beyond the source's permissions:
/// its writer may write it, for it never takes the source's place.
constexpr unsigned owner_write = 0200;

constexpr std::uint16_t write_threshold = TextFile::write_threshold;

/// Sets `cr_bits` and `odd_bits` for the bytes from `from` up to `end`, and both at `end`. A
/// CR shifted by one place meets its LF: what does not pair so is odd.
void find_line_bytes(TextFile& file, std::size_t from) {
  const std::size_t first = from / block_size;
  const std::size_t last = file.end / block_size;
  std::uint64_t cr_before = 0;  // nothing before `from` counts: an LF there is odd
  for (std::size_t word = first; word <= last; ++word) {
    const ByteBlock block = ByteBlock::load(file.buffer.data() + word * block_size);
    std::uint64_t valid = ~std::uint64_t{0};
    if (word == first) valid &= ~low_bits(from % block_size);
    if (word == last) valid &= low_bits(file.end % block_size);
    const std::uint64_t crs = block.equal_to_any(carriage_return) & valid;
    const std::uint64_t after_crs = crs << 1 | cr_before;
    file.cr_bits[word] = crs;
    file.odd_bits[word] = ((block.equal_to_any(line_feed) & valid) ^ after_crs) |
                          (block.equal_to_any(end_of_data, nul_byte) & valid);
    cr_before = crs >> 63;
  }
  const std::uint64_t end_bit = std::uint64_t{1} << file.end % block_size;
  file.cr_bits[last] |= end_bit;
  file.odd_bits[last] |= end_bit;
}

void require_opened(const TextFile& file) {
  if (file.mark != TextFile::opened_mark) fatal_stop(file_never_opened);
}

std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t separator = name.find_last_of("/\\");
  if (dot == std::string_view::npos) return {};
  if (separator != std::string_view::npos && dot < separator) return {};
  return name.substr(dot + 1);
}

}  // namespace

ShortText name_beside(std::string_view existing, std::string_view extension) {
  const std::string_view old_extension = extension_of(existing);
  ShortText name(existing.substr(0, existing.size() - old_extension.size()));
  if (old_extension.empty() && !existing.ends_with('.')) name.append('.');
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char letter = extension[i];
    if (i < old_extension.size() && ascii::is_lower(old_extension[i])) {
      letter = ascii::to_lower(letter);
    }
    if (i < old_extension.size() && ascii::is_upper(old_extension[i])) {
      letter = ascii::to_upper(letter);
    }
    name.append(letter);
  }
  return name;
}

bool TextFiles::open_text_file(TextFile& file, std::string_view name, FileMode mode,
                               TextFile* beside) {
  file = TextFile{};
  const HostName found = find_name(name);
  std::string path = found.path;
  const std::string_view extension = extension_of(name);
  if (mode == FileMode::create && !found.found && beside != nullptr && !extension.empty()) {
    path = std::string(name_beside(beside->host_name, extension).view());
  }
  file.host_name = ShortText(path);
  Handle handle = no_handle;
  if (mode == FileMode::read) {
    file.refusal = open_for_reading(file, path, handle);
  } else if (beside != nullptr) {
    file.directory = beside->directory;
    file.refusal = host_.create_at(file.directory, parts_of_path(path).name, handle);
    if (file.refusal != ok) note_refusal(file, file.refusal);
  } else {
    file.refusal = open_for_writing(file, path, handle);
  }
  if (file.refusal != ok) return false;
  if (mode == FileMode::create) listings_.clear();  // a name was made: listed again when asked
  file.mark = TextFile::opened_mark;
  file.mode = mode;
  file.handle = handle;
  enter_in_register(file);
  file.identity = identity_of(handle);
  if (mode == FileMode::read) {  // an empty piece: the first read comes as a piece is used up
    file.next = file.end = TextFile::read_at;
    find_line_bytes(file, file.next);
  }
  if (mode == FileMode::create && beside != nullptr) give_what_beside_has(file, *beside);
  return true;
}

int TextFiles::open_in_own_directory(TextFile& file, const std::string& path,
                                     const OpenInDirectory& open) {
  const PathParts parts = parts_of_path(path);
  if (const int error = host_.open_directory(parts.directory, file.directory); error != ok) {
    note_refusal(file, error);
    return error;
  }
  file.owns_directory = true;
  const int error = open(file.directory, parts.name);
  if (error != ok) {
    note_refusal(file, error);
    (void)host_.close_directory(file.directory);
    file.directory = no_handle;
    file.owns_directory = false;
  }
  return error;
}

int TextFiles::open_for_writing(TextFile& file, const std::string& path, Handle& handle) {
  return open_in_own_directory(file, path, [&](Handle directory, const std::string& name) {
    return host_.create_at(directory, name, handle);
  });
}

int TextFiles::open_for_reading(TextFile& file, const std::string& path, Handle& handle) {
  return open_in_own_directory(file, path, [&](Handle directory, const std::string& name) {
    // The source may be a symbolic link: the link is what its name is, and what is replaced.
    int error = host_.open_read_at(directory, name, Links::followed, handle);
    if (error == ok) {
      error = host_.lock(handle);
      if (error != ok) {
        note_refusal(file, error);  // before the close, whose words would replace these
        (void)host_.close(handle);  // it was only looked at
      }
    }
    return error;
  });
}

void TextFiles::give_what_beside_has(TextFile& file, TextFile& beside) {
  // A work file that cannot have them stays this user's own, readable by nobody else, and
  // never takes the source's place: the run goes on as far as the replacing.
  // Its mode is the source's exactly where it is to take the source's place. A work file that
  // cannot (the source is read-only) stays on its own, a file its writer may write.
  file.attributes_refused =
      host_.give_attributes(beside.handle, file.handle, beside.identity.writable ? 0 : owner_write);
  // Removing an old entry of the new name may have removed a link to `beside`, which changes
  // its status time only; any other change since it was opened stays to be found.
  const FileIdentity now = identity_of(beside.handle);
  FileIdentity but_its_status = now;
  but_its_status.changed_ns = beside.identity.changed_ns;
  if (but_its_status == beside.identity) beside.identity = now;
}

FileIdentity TextFiles::identity_of(Handle handle) {
  FileIdentity identity;
  check(host_.identify(handle, identity));
  return identity;
}

void TextFiles::enter_in_register(TextFile& file) {
  const auto free_entry = std::find(register_.begin(), register_.end(), nullptr);
  if (free_entry == register_.end()) fatal_stop(too_many_open_files);
  *free_entry = &file;
  file.slot = static_cast<std::uint16_t>(free_entry - register_.begin());
}

bool TextFiles::file_exists(std::string_view name) {
  if (name.find_first_of("*?") != std::string_view::npos) return false;
  return is_ordinary_file(find_name(name).path);
}

HostName TextFiles::find_name(std::string_view dos_name) {
  HostName name;
  if (host_.find_dos_name(without_part_blanks(dos_name), name)) return name;
  name = map_dos_name(dos_name, [this](const std::string& directory) {
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries_of(directory)) names.push_back(entry.name);
    return names;
  });
  if (!name.found) look_up_unlisted(name);
  return name;
}

void TextFiles::look_up_unlisted(HostName& name) {
  const PathParts parts = parts_of_path(name.path);
  const std::string directory = listing_key(name.path, parts);
  if (parts.name.empty() || listed(directory)) return;
  // The name as DOS gives it, then in lower case, then as the user typed it.
  std::vector<std::string> spellings{parts.name, ascii::lower(parts.name)};
  if (ascii::equal_ignoring_case(typed_spelling_, parts.name)) spellings.push_back(typed_spelling_);
  const std::string prefix = name.path.substr(0, name.path.size() - parts.name.size());
  for (const std::string& spelling : spellings) {
    EntryKind kind = EntryKind::other;
    if (host_.kind_of(prefix + spelling, kind) == ok && kind == EntryKind::file) {
      name.path = prefix + spelling;
      name.found = name.unlisted = true;
      return;
    }
  }
}

std::string TextFiles::listing_key(std::string_view path, const PathParts& parts) {
  return parts.directory == "." && !path.starts_with("./") ? "" : parts.directory;
}

bool TextFiles::listed(const std::string& directory) {
  (void)entries_of(directory);
  for (const Listing& listing : listings_) {
    if (listing.directory == directory) return listing.listed;
  }
  return true;
}

bool TextFiles::is_ordinary_file(std::string_view path) {
  const PathParts parts = parts_of_path(path);
  if (parts.name.empty()) return false;
  const std::vector<DirectoryEntry>& entries = entries_of(listing_key(path, parts));
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const DirectoryEntry& e) { return e.name == parts.name; });
  if (entry != entries.end()) {
    return !entry->hidden &&
           (entry->kind == EntryKind::file || entry->kind == EntryKind::link_to_file);
  }
  // A directory that may be passed through but not listed: the name itself is looked at.
  EntryKind kind = EntryKind::other;
  return entries.empty() && !parts.name.starts_with('.') && host_.kind_of(path, kind) == ok &&
         kind == EntryKind::file;
}

const std::vector<DirectoryEntry>& TextFiles::entries_of(const std::string& directory) {
  for (const Listing& listing : listings_) {
    if (listing.directory == directory) return listing.entries;
  }
  Listing listing{directory, {}};
  Handle handle = no_handle;
  if (host_.open_directory(directory.empty() ? "." : directory, handle) == ok) {
    listing.listed = host_.list_entries(handle, listing.entries) == ok;
    (void)host_.close_directory(handle);
  }
  listings_.push_back(std::move(listing));
  return listings_.back().entries;
}

void TextFiles::replace_source(TextFile& source, const TextFile& work) {
  const std::string source_name = parts_of_path(source.host_name.view()).name;
  const std::string work_name = parts_of_path(work.host_name.view()).name;
  check(host_.may_replace_at(source.directory, source_name), StopCause::not_replaceable);
  // It would open the source to others, or give it away.
  check(work.attributes_refused, StopCause::owner_not_kept);
  if (identity_of(source.handle) != source.identity) {
    fatal_stop(sharing_violation, StopCause::changed_meanwhile);
  }
  const NewVersionAt version{source.directory, source_name, source.identity,
                             Links::followed,  work_name,   work.identity};
  const PlacingResult placed = put_new_version_in_place(host_, version);
  switch (placed.outcome) {
    case PlacingResult::Outcome::replaced: break;
    case PlacingResult::Outcome::changed_meanwhile:
    case PlacingResult::Outcome::new_version_taken:
      fatal_stop(sharing_violation, StopCause::changed_meanwhile);
    case PlacingResult::Outcome::failed: fatal_stop(placed.error);
  }
  source.replaced = true;
  source.old_text_left = placed.old_file_left;
  const int synced = host_.sync_directory_at(source.directory);
  source.directory_unsynced = synced == not_supported;
  if (!source.directory_unsynced) check(synced);
}

int TextFiles::store_held_back_output(int number) {
  stop_under_way_ = true;  // what fails here is reported through the result, not a new stop
  for (TextFile* file : register_) {
    if (file == nullptr || file->mode != FileMode::create) continue;
    const std::span<const char> waiting(file->buffer.data(), file->end);
    file->end = 0;
    int error = waiting.empty() ? ok : host_.write(file->handle, waiting);
    if (error == ok) error = host_.sync(file->handle);
    if (error != ok) return error;
  }
  return number;
}

void TextFiles::close_all_registered() {
  for (TextFile* file : register_) {
    if (file != nullptr) close(*file);
  }
}

void TextFiles::close_all_after_stop() {
  stop_under_way_ = true;
  close_all_registered();
}

void TextFiles::check(int error, StopCause cause) {
  if (error != ok && !stop_under_way_) fatal_stop(error, cause);
}

void TextFiles::note_refusal(TextFile& file, int error) {
  if (file.refusal_text.empty()) file.refusal_text = host_.failure_text(error);
}

bool TextFiles::read_piece(TextFile& file) {
  std::size_t got = 0;
  check(host_.read(file.handle,
                   std::span<char>(file.buffer.data() + TextFile::read_at, TextFile::piece_size),
                   got));
  if (got == 0) return false;
  const auto from = file.next == file.end ? TextFile::read_at : file.next;
  file.next = static_cast<std::uint16_t>(from);
  file.end = static_cast<std::uint16_t>(TextFile::read_at + got);
  find_line_bytes(file, from);
  return true;
}

bool TextFiles::data_used_up(TextFile& file) {
  if (file.next == file.end && (file.host_ended || !read_piece(file))) {
    file.at_end = true;
    return true;
  }
  if (file.buffer[file.next] == end_of_data) {
    file.at_end = true;
    return true;
  }
  return false;
}

bool TextFiles::more_data_follows(TextFile& file) {
  if (file.next == file.end && !read_piece(file)) return false;  // the next read finds the end
  return file.buffer[file.next] != end_of_data;
}

bool TextFiles::read_line(TextFile& file, ShortText& line) {
  line.clear();
  require_opened(file);
  file.line_cut = false;
  if (file.mode != FileMode::read || file.at_end || data_used_up(file)) return false;
  while (true) {
    const char byte = file.buffer[file.next];
    if (byte == end_of_data) {  // nothing after it is ever read
      file.at_end = true;
      return true;
    }
    if (byte == line_feed) fatal_stop(invalid_data, StopCause::unix_line_end);
    if (byte == nul_byte) fatal_stop(invalid_data, StopCause::nul_byte);
    ++file.next;
    if (byte == carriage_return) {  // it ends the line, with every LF that follows it
      while (!data_used_up(file) && file.buffer[file.next] == line_feed) ++file.next;
      return true;
    }
    line.append(byte);
    if (line.length() == ShortText::capacity) {
      file.line_cut = more_data_follows(file);
      return true;
    }
    if (data_used_up(file)) return true;
  }
}

bool TextFiles::at_end(const TextFile& file) const {
  require_opened(file);
  return file.at_end;
}

bool TextFiles::read_on(TextFile& file) {
  if (file.mode != FileMode::read || file.at_end || file.host_ended) return false;
  const std::size_t line_end = first_bit_from(file.cr_bits, file.next);
  if (first_bit_from(file.odd_bits, file.next) != file.end || line_end + 2 < file.end ||
      line_end - file.next >= ShortText::capacity) {
    return false;
  }
  const std::size_t rest = file.end - file.next;
  const std::size_t from = TextFile::read_at - rest;
  // Forward a block at a time: each block is taken before its place is written over, and
  // what goes past the line lies where the next piece goes.
  copy_by_blocks(file.buffer.data() + from, file.buffer.data() + file.next, rest);
  file.next = static_cast<std::uint16_t>(from);
  file.end = static_cast<std::uint16_t>(TextFile::read_at);
  if (!read_piece(file)) {
    file.host_ended = true;  // what is left reads as the general rules read it, with no read
    find_line_bytes(file, from);
  }
  return true;
}

void TextFiles::write_line(TextFile& file, std::string_view text, std::size_t blanks) {
  require_opened(file);
  if (file.mode != FileMode::create) return;
  file.buffer[file.end++] = carriage_return;
  file.buffer[file.end++] = line_feed;
  if (file.end >= write_threshold) flush_buffer(file, file.end);
  while (blanks > 0) {
    const std::size_t count = std::min<std::size_t>(blanks, write_threshold - file.end);
    std::memset(file.buffer.data() + file.end, ' ', count);
    file.end = static_cast<std::uint16_t>(file.end + count);
    blanks -= count;
    if (file.end >= write_threshold) flush_buffer(file, file.end);
  }
  while (!text.empty()) {
    const std::size_t count = std::min<std::size_t>(text.size(), write_threshold - file.end);
    std::memcpy(file.buffer.data() + file.end, text.data(), count);
    file.end = static_cast<std::uint16_t>(file.end + count);
    text.remove_prefix(count);
    if (file.end >= write_threshold) flush_buffer(file, file.end);
  }
}

void TextFiles::write_out_full_buffer(TextFile& file) {
  const bool line_end_split = file.buffer[write_threshold - 1] == carriage_return;
  const std::size_t count = write_threshold + (line_end_split ? 1 : 0);
  const std::size_t rest = file.end - count;
  flush_buffer(file, count);
  copy_by_blocks(file.buffer.data(), file.buffer.data() + count, rest);  // apart: rest < count
  file.end = static_cast<std::uint16_t>(rest);
}

void TextFiles::flush_buffer(TextFile& file, std::size_t count) {
  file.end = 0;  // what the host refused is not offered again at close
  check(host_.write(file.handle, std::span<const char>(file.buffer.data(), count)));
}

void TextFiles::close(TextFile& file) {
  if (file.mark != TextFile::opened_mark || file.mode == FileMode::closed) return;
  // Leave the register first, so a failure below is not met again when the register closes.
  register_[file.slot] = nullptr;
  if (file.mode == FileMode::create) {
    if (file.end > 0) flush_buffer(file, file.end);
    check(host_.sync(file.handle));
  }
  file.mode = FileMode::closed;
  const int closed = host_.close(file.handle);
  if (file.owns_directory) {
    file.owns_directory = false;
    (void)host_.close_directory(file.directory);  // only looked in: nothing of it can be lost
  }
  check(closed);
}

}  // namespace velt
