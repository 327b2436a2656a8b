#pragma once
// Cuts the bytes a language client sends into messages: each is a header of "Name: value"
// lines ending in an empty line, one of them `Content-Length`, then that many bytes of JSON.
// Lines may end in CR LF, as the protocol has them, or in LF alone. After a header that gives
// no way to find its body, the reader skips to the next `Content-Length` it sees and reads a
// header from there: one malformed message costs that message alone.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velt::lsp {

/// One message's body, or a header that gave no way to find it.
struct Frame {
  std::string body;
  bool malformed = false;    ///< the header had no usable Content-Length: `body` is empty
  std::string problem = {};  ///< for `malformed`: what was wrong with the header
};

class FrameReader {
 public:
  /// A header longer than this is no header: it is dropped as malformed.
  static constexpr std::size_t largest_header = 64 * 1024;
  /// A body longer than this is refused: its header is malformed.
  static constexpr std::size_t largest_body = std::size_t{512} << 20;

  /// Takes the next bytes of the stream, cut anywhere.
  void feed(std::string_view bytes);
  /// The next whole message, if the bytes fed hold one. A run of malformed headers, up to the
  /// next message that can be read, gives one malformed frame.
  std::optional<Frame> next();
  /// Whether bytes fed belong to no frame given yet: the stream stopped inside a message,
  /// or while looking for a header after a malformed one.
  bool inside_message() const;

 private:
  /// What the header at the start of the bytes not yet taken gives.
  struct Header;
  Header read_header(std::string_view rest) const;
  /// Drops the bytes up to the next header name that could start a message.
  bool skip_to_next_header();

  std::string buffer_;
  std::size_t start_ = 0;  ///< where the bytes not yet taken begin in `buffer_`
  bool skipping_ = false;  ///< looking for a header after a malformed one
  bool told_ = false;      ///< the malformed header that began the skipping was given
};

/// `body` with the header that sends it.
std::string framed(std::string_view body);

}  // namespace velt::lsp
