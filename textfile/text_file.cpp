#include "textfile/text_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "common/fatal_stop.h"
#include "common/word_bytes.h"

namespace velt {
namespace {

constexpr std::uint16_t write_threshold = TextFile::write_threshold;

/// Appends to `line` the bytes from the buffer's next one up to the first byte that ends a run,
/// or `limit` bytes (at most what is left in the buffer and in the line); returns how many.
/// A block at a time: both the buffer and the line have room for a block behind them.
std::size_t take_plain_bytes(TextFile& file, ShortText& line, std::size_t limit) {
  const char* from = file.buffer.data() + file.next;
  char* to = line.data() + line.length();
  std::size_t count = 0;
  while (true) {
    const ByteBlock block = ByteBlock::load(from + count);
    block.store(to + count);
    const std::uint64_t ends = block.equal_to_any(carriage_return, line_feed, end_of_data, nul_byte);
    if (ends != 0) {
      count += static_cast<std::size_t>(std::countr_zero(ends));
      break;
    }
    count += block_size;
    if (count >= limit) break;
  }
  count = std::min(count, limit);  // what lies past the limit was stored, but is not taken
  line.set_length(line.length() + count);
  file.next = static_cast<std::uint16_t>(file.next + count);
  return count;
}

/// Sets the stop bits for the bytes just put in the buffer, a block at a time.
void find_stop_bytes(TextFile& file) {
  for (std::size_t from = 0; from < file.end; from += block_size) {
    file.stop_bits[from / block_size] =
        ByteBlock::load(file.buffer.data() + from)
            .equal_to_any(carriage_return, line_feed, end_of_data, nul_byte);
  }
}

/// The lines the common path leaves, longer ones mostly, end in CR LF too, with a byte of the
/// next line behind: there the line's end is taken at once, not one test at a time.
bool ends_with_plain_line_end(TextFile& file) {
  if (!plain_line_end_at(file, file.next)) return false;
  file.next = static_cast<std::uint16_t>(file.next + 2);
  return true;
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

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
    if (i < old_extension.size() && is_lower(old_extension[i])) letter = to_lower(letter);
    if (i < old_extension.size() && is_upper(old_extension[i])) letter = to_upper(letter);
    name.append(letter);
  }
  return name;
}

bool TextFiles::open_text_file(TextFile& file, std::string_view name, FileMode mode,
                               TextFile* beside) {
  file = TextFile{};
  const HostName found = host_.find_name(name);
  std::string path = found.path;
  const std::string_view extension = extension_of(name);
  if (mode == FileMode::create && !found.found && beside != nullptr && !extension.empty()) {
    path = std::string(name_beside(beside->host_name, extension).view());
  }
  Handle handle = no_handle;
  file.refusal = mode == FileMode::read
                     ? host_.open_read(path, handle)
                     : host_.create_fresh(path, beside ? beside->handle : no_handle, handle);
  if (file.refusal == ok && mode == FileMode::read) {
    file.refusal = host_.lock(handle);
    if (file.refusal != ok) (void)host_.close(handle);  // it was only looked at
  }
  if (file.refusal != ok) return false;
  file.mark = TextFile::opened_mark;
  file.mode = mode;
  file.handle = handle;
  file.files = this;
  file.host_name = ShortText(path);
  enter_in_register(file);
  file.identity = identity_of(handle);
  if (mode == FileMode::create && beside != nullptr) {
    // The attributes first: an access list sets the group bits that the owner's step may clear.
    check(host_.copy_attributes(beside->handle, handle));
    check(host_.copy_owner(beside->handle, handle));
    // Removing an old entry of the new name may have removed a link to `beside`, which changes
    // its status time only; any other change since it was opened stays to be found.
    const FileIdentity now = identity_of(beside->handle);
    FileIdentity but_its_status = now;
    but_its_status.changed_ns = beside->identity.changed_ns;
    if (but_its_status == beside->identity) beside->identity = now;
  }
  return true;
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
  return host_.is_ordinary_file(host_.find_name(name).path);
}

void TextFiles::replace_source(const TextFile& source, const TextFile& work) {
  check(host_.may_replace(source.host_name));
  FileIdentity by_name;
  FileIdentity work_by_name;
  check(host_.identify(source.host_name, by_name));
  const FileIdentity by_handle = identity_of(source.handle);
  check(host_.identify(work.host_name, work_by_name));
  if (by_name != source.identity || by_handle != source.identity ||
      !work_by_name.same_file(work.identity)) {
    fatal_stop(sharing_violation);
  }
  check(host_.rename(work.host_name, source.host_name));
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
    if (file != nullptr) close_text_file(*file);
  }
}

void TextFiles::close_all_after_stop() {
  stop_under_way_ = true;
  close_all_registered();
}

void TextFiles::check(int error) {
  if (error != ok && !stop_under_way_) fatal_stop(error);
}

bool TextFiles::data_used_up(TextFile& file) {
  if (file.next == file.end) {
    std::size_t got = 0;
    check(host_.read(file.handle, std::span<char>(file.buffer.data(), TextFile::buffer_size), got));
    if (got == 0) {
      file.at_end = true;
      return true;
    }
    file.next = 0;
    file.end = static_cast<std::uint16_t>(got);
    find_stop_bytes(file);
  }
  if (file.buffer[file.next] == end_of_data) {
    file.at_end = true;
    return true;
  }
  return false;
}

void TextFiles::flush_buffer(TextFile& file) {
  const std::span<const char> waiting(file.buffer.data(), file.end);
  file.end = 0;  // what the host refused is not offered again at close
  check(host_.write(file.handle, waiting));
}

bool TextFiles::more_data_follows(TextFile& file) {
  if (file.next == file.end) {
    std::size_t got = 0;
    check(host_.read(file.handle, std::span<char>(file.buffer.data(), TextFile::buffer_size), got));
    if (got == 0) return false;  // the next read finds the end again, and sets `at_end`
    file.next = 0;
    file.end = static_cast<std::uint16_t>(got);
    find_stop_bytes(file);
  }
  return file.buffer[file.next] != end_of_data;
}

bool read_line_by_the_rules(TextFile& file, ShortText& line) {
  line.clear();
  require_opened(file);
  file.line_cut = false;
  if (file.mode != FileMode::read || file.at_end) return false;
  TextFiles& files = *file.files;
  if (files.data_used_up(file)) return false;
  std::size_t taken = 0;  // stored bytes; the ending CR does not count
  while (true) {
    // Take the plain bytes in one piece, up to a byte that needs a decision.
    const std::size_t limit =
        std::min<std::size_t>(file.end - file.next, ShortText::capacity - taken);
    const std::size_t count = take_plain_bytes(file, line, limit);
    taken += count;
    if (count < limit) {
      if (ends_with_plain_line_end(file)) return true;
      const char byte = file.buffer[file.next];
      if (byte == end_of_data) {  // nothing after it is ever read
        file.at_end = true;
        return true;
      }
      if (byte == line_feed) fatal_stop(invalid_data, StopCause::unix_line_end);
      if (byte == nul_byte) fatal_stop(invalid_data, StopCause::nul_byte);
      ++file.next;  // a CR: it ends the line, with every LF that follows it
      while (!files.data_used_up(file) && file.buffer[file.next] == line_feed) ++file.next;
      return true;
    }
    if (taken == ShortText::capacity) {
      file.line_cut = files.more_data_follows(file);
      return true;
    }
    if (files.data_used_up(file)) return true;
  }
}

void write_line(TextFile& file, std::string_view text) { write_line(file, 0, text); }

void write_line(TextFile& file, std::size_t blanks, std::string_view text) {
  require_opened(file);
  if (file.mode != FileMode::create) return;
  TextFiles& files = *file.files;
  file.buffer[file.end++] = carriage_return;
  file.buffer[file.end++] = line_feed;
  if (file.end >= write_threshold) files.flush_buffer(file);
  while (blanks > 0) {
    const std::size_t count = std::min<std::size_t>(blanks, write_threshold - file.end);
    fill_few_bytes(file.buffer.data() + file.end, ' ', count);
    file.end = static_cast<std::uint16_t>(file.end + count);
    blanks -= count;
    if (file.end >= write_threshold) files.flush_buffer(file);
  }
  while (!text.empty()) {
    const std::size_t count = std::min<std::size_t>(text.size(), write_threshold - file.end);
    copy_few_bytes(file.buffer.data() + file.end, text.data(), count);
    file.end = static_cast<std::uint16_t>(file.end + count);
    text.remove_prefix(count);
    if (file.end >= write_threshold) files.flush_buffer(file);
  }
}

void close_text_file(TextFile& file) {
  if (file.mark != TextFile::opened_mark || file.mode == FileMode::closed) return;
  TextFiles& files = *file.files;
  // Leave the register first, so a failure below is not met again when the register closes.
  files.register_[file.slot] = nullptr;
  if (file.mode == FileMode::create) {
    if (file.end > 0) files.flush_buffer(file);
    files.check(files.host_.sync(file.handle));
  }
  file.mode = FileMode::closed;
  files.check(files.host_.close(file.handle));
}

}  // namespace velt
