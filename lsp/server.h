#pragma once
// veltfmt as a language server: takes the client's messages one at a time and gives back what
// to send, so that it can be driven by any stream, or by a test, message by message.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/format_source.h"
#include "host/host.h"
#include "lsp/frame_reader.h"
#include "lsp/text_positions.h"
#include "veltfmt/editor_config.h"

namespace velt::lsp {

using Json = nlohmann::json;

/// The layout a user asks for in the client's settings; what is unset comes from the
/// document's .editorconfig, else from the request.
struct UserSettings {
  std::optional<int> indent;
  std::optional<bool> tabs;
  std::optional<bool> separators;
  std::optional<bool> flat_procedures;
  std::optional<LabelPlacement> labels;
  std::optional<ContinuationPlacement> continuation;
  bool strict = false;  ///< warnings are errors: a document with any is not formatted
};

/// An open document.
struct Document {
  std::string text;
  std::int64_t version = 0;
};

class Server {
 public:
  /// .editorconfig files are looked up through `host`.
  explicit Server(Host& host) : host_(host) {}

  /// Answers one message: the responses and notifications to send, in order.
  std::vector<Json> take(const Frame& frame);
  /// Whether `exit` came: nothing more is read.
  bool ended() const { return ended_; }
  /// The status to end with: 0 after a shutdown, 1 without one.
  int exit_status() const { return shut_down_ ? 0 : 1; }

  const std::map<std::string, Document>& documents() const { return documents_; }

 private:
  Json dispatch_request(const std::string& method, const Json& params);
  void dispatch_notification(const std::string& method, const Json& params);

  Json initialize(const Json& params);
  void change_configuration(const Json& params);
  void open_document(const Json& params);
  void change_document(const Json& params);
  void close_document(const Json& params);
  Json format_document(const Json& params);
  Json format_range(const Json& params);
  Json format_on_type(const Json& params);
  Json document_symbols(const Json& params);
  Json folding_ranges(const Json& params);

  Document& document_of(const Json& params);
  /// The layout for the document `uri`: the user's settings, else its .editorconfig, else the
  /// request's `options` (FormattingOptions, or null).
  FormatOptions options_for(const std::string& uri, const Json* options);
  /// The edits that lay out `text` as `layout` does, as TextEdits.
  Json text_edits(std::string_view text, const FormatResult& layout) const;
  void publish_diagnostics(const std::string& uri);
  void take_settings(const Json& settings);
  void log(std::string_view message);

  Host& host_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool ended_ = false;
  PositionEncoding encoding_ = PositionEncoding::utf16;
  UserSettings settings_;
  std::map<std::string, Document> documents_;
  /// Kept between requests: a file is read again once it has changed.
  EditorConfig editor_config_{EditorConfigLookup::Freshness::while_unchanged};
  std::vector<Json> outgoing_;  ///< notifications to send with the answer being made
};

/// Reads messages from standard input until the client sends `exit` or goes away, and writes
/// the answers to standard output; returns the process's exit status.
int serve_language_client(Host& host);

}  // namespace velt::lsp
