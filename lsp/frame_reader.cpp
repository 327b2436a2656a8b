#include "lsp/frame_reader.h"

#include <algorithm>
#include <charconv>

#include "ascii/ascii.h"

namespace velt::lsp {
namespace {

constexpr std::string_view length_name = "content-length";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

/// A byte that a header field's name may hold, as HTTP has them.
bool is_name_byte(char byte) {
  if (ascii::is_letter(byte) || ascii::is_digit(byte)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(byte) != std::string_view::npos;
}

bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }

/// Why the start of a header line, not yet ended, can be no field: a NUL, or a byte before its
/// colon that no name holds; empty while it still may be one. A CR at its end may be the
/// line's end.
std::string_view wrong_line_start(std::string_view line) {
  if (line.find('\0') != std::string_view::npos) return "a NUL byte in the header";
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::string_view name = line.substr(0, line.find(':'));
  for (const char byte : name) {
    if (!is_name_byte(byte) && !is_blank(byte)) return "a header line that is no \"Name: value\"";
  }
  return {};
}

/// The number a Content-Length field gives, or none where it is no number.
std::optional<std::size_t> length_in(std::string_view value) {
  value = trimmed(value);
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || error != std::errc{} || end != value.data() + value.size()) {
    return std::nullopt;
  }
  return number;
}

/// The first place in `text` where `length_name` starts, in any case, or where its first bytes
/// end `text` and may go on in the bytes to come.
std::size_t next_length_name(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string_view here = text.substr(at, length_name.size());
    if (ascii::equal_ignoring_case(here, length_name.substr(0, here.size()))) return at;
  }
  return text.size();
}

}  // namespace

struct FrameReader::Header {
  enum class Outcome { incomplete, read, malformed } outcome = Outcome::incomplete;
  std::size_t length = 0;      ///< for `read`: the body's
  std::size_t body_start = 0;  ///< for `read`, or `malformed` after a whole header
  /// For `malformed` on a line of the header: where that line starts.
  std::optional<std::size_t> wrong_line;
  std::string_view problem;
};

FrameReader::Header FrameReader::read_header(std::string_view rest) const {
  Header header;
  std::optional<std::size_t> length;
  const auto malformed_line = [&](std::size_t line_start, std::string_view problem) {
    header.outcome = Header::Outcome::malformed;
    header.wrong_line = line_start;
    header.problem = problem;
    return header;
  };
  for (std::size_t line_start = 0;;) {
    const std::size_t line_end = rest.find('\n', line_start);
    if (line_end == std::string_view::npos || line_end > largest_header) {
      const std::string_view partial = rest.substr(line_start, largest_header);
      if (const std::string_view problem = wrong_line_start(partial); !problem.empty()) {
        return malformed_line(line_start, problem);
      }
      if (rest.size() > largest_header) {
        return malformed_line(line_start, "a header that does not end");
      }
      return header;
    }
    std::string_view line = rest.substr(line_start, line_end - line_start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) {
      header.body_start = line_end + 1;
      header.outcome = Header::Outcome::malformed;
      if (!length) {
        header.problem = "a header without a Content-Length";
      } else if (*length > largest_body) {
        header.problem = "a Content-Length larger than a message may be";
      } else {
        header.outcome = Header::Outcome::read;
        header.length = *length;
      }
      return header;
    }
    const std::size_t colon = line.find(':');
    const std::string_view name = trimmed(line.substr(0, colon));
    if (!wrong_line_start(line).empty() || colon == std::string_view::npos || name.empty() ||
        !std::all_of(name.begin(), name.end(), is_name_byte)) {
      const std::string_view problem = wrong_line_start(line);
      return malformed_line(line_start,
                            problem.empty() ? "a header line that is no \"Name: value\"" : problem);
    }
    if (ascii::equal_ignoring_case(name, length_name)) {
      const std::optional<std::size_t> given = length_in(line.substr(colon + 1));
      if (!given) return malformed_line(line_start, "a Content-Length that is no number");
      if (length && *length != *given) {
        return malformed_line(line_start, "two different Content-Lengths");
      }
      length = given;
    }
    line_start = line_end + 1;
  }
}

void FrameReader::feed(std::string_view bytes) {
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_ += bytes;
}

bool FrameReader::skip_to_next_header() {
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  const std::size_t found = next_length_name(rest);
  start_ += found;
  // A name cut by the end of the bytes so far is only a start: more must come.
  skipping_ = rest.size() - found < length_name.size();
  return !skipping_;
}

std::optional<Frame> FrameReader::next() {
  while (true) {
    if (skipping_ && !skip_to_next_header()) return std::nullopt;
    const std::string_view rest = std::string_view(buffer_).substr(start_);
    const Header header = read_header(rest);
    if (header.outcome == Header::Outcome::incomplete) return std::nullopt;
    if (header.outcome == Header::Outcome::read) {
      if (rest.size() - header.body_start < header.length) return std::nullopt;
      Frame frame{std::string(rest.substr(header.body_start, header.length)), false, {}};
      start_ += header.body_start + header.length;
      told_ = false;
      return frame;
    }
    // Past the wrong line's first byte, so that the skipping goes forward; past a whole
    // header, whose body cannot be told from the next header.
    start_ += header.wrong_line ? *header.wrong_line + 1 : header.body_start;
    skipping_ = true;
    if (!told_) {
      told_ = true;
      return Frame{{}, true, std::string(header.problem)};
    }
  }
}

bool FrameReader::inside_message() const {
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  if (!skipping_) return !rest.empty();
  return next_length_name(rest) < rest.size();
}

std::string framed(std::string_view body) {
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  message += body;
  return message;
}

}  // namespace velt::lsp
