#pragma once
// The loop between a client's stream and whatever answers its messages: frames read from
// standard input, answers written to standard output, through the host's terminal.

#include <vector>

#include "host/host.h"
#include "lsp/frame_reader.h"
#include "lsp/messages.h"

namespace velt::lsp {

/// What answers the client, one message at a time.
class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  /// The responses and notifications to send for `frame`, in order.
  virtual std::vector<Json> take(const Frame& frame) = 0;
  /// Whether nothing more is to be read.
  virtual bool ended() const = 0;
};

/// Reads frames from standard input and hands each to `handler` until it has ended or the
/// client goes away, writing what it answers to standard output. False where writing failed.
bool run_transport(Terminal& terminal, MessageHandler& handler);

}  // namespace velt::lsp
