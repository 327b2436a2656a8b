#pragma once
// veltfmt as a language server: takes the client's messages one at a time and gives back what
// to send, so that it can be driven by any stream, or by a test, message by message. Each
// method's params are read into a typed request, handed to its handler by one table, and the
// handler asks the features for plain values.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "lsp/features.h"
#include "lsp/frame_reader.h"
#include "lsp/messages.h"
#include "lsp/navigation_messages.h"
#include "lsp/program_sources.h"
#include "lsp/server_settings.h"
#include "lsp/text_positions.h"
#include "lsp/transport.h"
#include "program/program_model.h"

namespace velt::lsp {

/// An open document.
struct Document {
  std::string text;
  std::int64_t version = 0;
};

class Server : public MessageHandler {
 public:
  /// .editorconfig files are looked up through `files`.
  explicit Server(FileSystem& files) : files_(files) {}

  /// Answers one message: the responses and notifications to send, in order.
  std::vector<Json> take(const Frame& frame) override;
  /// Whether `exit` came: nothing more is read.
  bool ended() const override { return ended_; }
  /// The status to end with: 0 after a shutdown, 1 without one.
  int exit_status() const { return shut_down_ ? 0 : 1; }

  const std::map<std::string, Document>& documents() const { return documents_; }

 private:
  struct RequestRoute;
  struct NotificationRoute;
  static const std::map<std::string_view, RequestRoute>& request_routes();
  static const std::map<std::string_view, NotificationRoute>& notification_routes();

  std::vector<Json> take_message(const Json& message, Json& id);
  Json answer_request(const std::string& method, const Json& params);
  void take_notification(const std::string& method, const Json& params);

  InitializeResult initialize(const InitializeParams& params);
  std::nullptr_t shutdown(const NoParams& params);
  void initialized(const NoParams& params);
  void exit(const NoParams& params);
  void change_configuration(const ConfigurationParams& params);
  void open_document(OpenParams params);
  void change_document(const ChangeParams& params);
  void close_document(const DocumentParams& params);
  std::vector<TextEdit> format_document(const FormattingParams& params);
  std::vector<TextEdit> format_range(const RangeFormattingParams& params);
  std::vector<TextEdit> format_on_type(const OnTypeFormattingParams& params);
  std::vector<DocumentSymbol> document_symbols(const DocumentParams& params);
  std::vector<FoldingRange> folding_ranges(const DocumentParams& params);
  std::optional<Location> definition(const PositionParams& params);
  std::vector<Location> references(const ReferenceParams& params);
  std::optional<Hover> hover(const PositionParams& params);
  std::vector<Range> document_highlights(const PositionParams& params);
  std::vector<WorkspaceSymbol> workspace_symbols(const WorkspaceSymbolParams& params);
  void change_watched_files(const WatchedFilesParams& params);

  /// The path the model knows the document `uri` by: its file's, else the URI itself.
  std::string model_path_of(const std::string& uri) const;
  std::string uri_of_model_path(const std::string& path) const;
  /// The model of the program that the file `path` belongs to, read again where it changed.
  const program::ProgramModel& program_of(const std::string& path);
  /// The model's view of the program that the document `uri` belongs to, and the occurrence of a
  /// name at `position` there, if any: what `answer` is given.
  template <typename Answer>
  auto answer_at(const std::string& uri, Position position, Answer answer);
  /// The documents are no longer what the models were made of: which program a file belongs
  /// to is found again.
  void programs_changed() { main_files_.clear(); }

  Document& document(const std::string& uri);
  /// The layout for the document `uri`, with the request's `options`; `for_warnings` alone, which
  /// no indentation changes, it need not read the document's convention.
  LayoutRequest layout_for(const std::string& uri, const std::optional<FormattingOptions>& options,
                           bool for_warnings = false);
  void publish_diagnostics(const std::string& uri);
  void take_settings(const std::optional<Json>& given);
  void log(std::string_view message);

  FileSystem& files_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool ended_ = false;
  PositionEncoding encoding_ = PositionEncoding::utf16;
  LayoutChoices settings_;  ///< the user's, from the client
  std::map<std::string, Document> documents_;
  std::vector<Json> outgoing_;  ///< notifications to send with the answer being made
  HostEditorConfigFolders editor_config_folders_{files_};
  /// Kept between requests: a file is read again once it has changed.
  EditorConfigLookup editor_config_{editor_config_folders_,
                                    EditorConfigLookup::Freshness::while_unchanged};
  ProblemsTold problems_told_;  ///< those of the .editorconfig files, each once in the session
  ProgramSources program_sources_{files_};
  std::string workspace_folder_;                           ///< the client's, where it gave one
  std::map<std::string, program::ProgramModel> programs_;  ///< by their main file's path
  std::map<std::string, std::string> main_files_;          ///< of the files asked about
  std::map<std::string, std::string> open_uris_;           ///< of open documents, by model path
};

/// Reads messages from standard input until the client sends `exit` or goes away, and writes
/// the answers to standard output; returns the process's exit status.
int serve_language_client(Host& host);

}  // namespace velt::lsp
