#pragma once
// Cuts the bytes a language client sends into messages: each is a header of "Name: value"
// lines ending in an empty line, one of them `Content-Length`, then that many bytes of JSON.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velt::lsp {

/// One message's body, or a header that gave no way to find it.
struct Frame {
  std::string body;
  bool malformed = false;  ///< the header had no usable Content-Length: `body` is empty
};

class FrameReader {
 public:
  /// A header longer than this is no header: it is dropped as malformed.
  static constexpr std::size_t largest_header = 64 * 1024;
  /// A body longer than this is refused: its header is malformed.
  static constexpr std::size_t largest_body = std::size_t{512} << 20;

  /// Takes the next bytes of the stream, cut anywhere.
  void feed(std::string_view bytes);
  /// The next whole message, if the bytes fed hold one.
  std::optional<Frame> next();

 private:
  std::string buffer_;
  std::size_t start_ = 0;  ///< where the bytes not yet taken begin in `buffer_`
};

/// `body` with the header that sends it.
std::string framed(std::string_view body);

}  // namespace velt::lsp
