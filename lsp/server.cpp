/*
 * Turns one client message into the list of messages to send back. Control runs from `take`
 * through `take_message` to a route table, whose entries read the params into a typed struct and
 * call the handler. Handlers return plain values or throw, and queue notifications in `outgoing_`,
 * which go out ahead of the response. A document's text lives both in `documents_` and in
 * `program_sources_`, so opening, changing and closing must update the two together and then call
 * `programs_changed`. Requests other than `initialize` are refused until it has succeeded, and all
 * are refused after `shutdown`.
 */
#include "lsp/server.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "lsp/document_changes.h"

namespace velt::lsp {
namespace {

/// The code a request that failed with `failure` is answered with.
int error_code_of(const std::exception& failure) {
  // `BadParams` derives from `RequestError`, so it keeps its own code, -32602; an exception of
  // another kind becomes -32603.
  if (const auto* error = dynamic_cast<const RequestError*>(&failure)) return error->code;
  return internal_error;
}

// Finds the params type from a handler's signature, so a route names nothing but the handler. A
// handler taking `const Params&` fits both specializations; the first is the more specialized and
// wins, which leaves `params` without the reference.
template <typename>
struct HandlerOf;
template <typename Result, typename Params>
struct HandlerOf<Result (Server::*)(const Params&)> {
  using params = Params;
};
// A handler that keeps what its params hold takes them by value.
template <typename Result, typename Params>
struct HandlerOf<Result (Server::*)(Params)> {
  using params = Params;
};

/// Reads a request's params for `handler`, and writes what it answers.
template <auto handler>
Json answer_with(Server& server, const Json& params) {
  using Params = typename HandlerOf<decltype(handler)>::params;
  // The params are read before the handler is entered, so params that cannot be read leave the
  // server's state untouched.
  return to_json((server.*handler)(read_params<Params>(params)));
}

/// Reads a notification's params for `handler`, and hands them to it.
template <auto handler>
void take_with(Server& server, const Json& params) {
  using Params = typename HandlerOf<decltype(handler)>::params;
  (server.*handler)(read_params<Params>(params));
}

}  // namespace

// Each handler gets its own instance of `answer_with`, and all of these share one function type,
// which lets the table hold plain pointers.
struct Server::RequestRoute {
  Json (*answer)(Server&, const Json&);
  bool opens = false;  ///< the request that comes first: the others wait for it
};

struct Server::NotificationRoute {
  void (*take)(Server&, const Json&);
  bool any_time = false;  ///< taken before initialize and after shutdown, when others are dropped
};

// The keys are views of string literals, which outlive the table. An entry that leaves out `opens`
// gets false.
const std::map<std::string_view, Server::RequestRoute>& Server::request_routes() {
  static const std::map<std::string_view, RequestRoute> routes = {
      {"initialize", {answer_with<&Server::initialize>, true}},
      {"shutdown", {answer_with<&Server::shutdown>}},
      {"textDocument/formatting", {answer_with<&Server::format_document>}},
      {"textDocument/rangeFormatting", {answer_with<&Server::format_range>}},
      {"textDocument/onTypeFormatting", {answer_with<&Server::format_on_type>}},
      {"textDocument/documentSymbol", {answer_with<&Server::document_symbols>}},
      {"textDocument/foldingRange", {answer_with<&Server::folding_ranges>}},
      {"textDocument/definition", {answer_with<&Server::definition>}},
      {"textDocument/references", {answer_with<&Server::references>}},
      {"textDocument/hover", {answer_with<&Server::hover>}},
      {"textDocument/documentHighlight", {answer_with<&Server::document_highlights>}},
      {"workspace/symbol", {answer_with<&Server::workspace_symbols>}},
  };
  return routes;
}

const std::map<std::string_view, Server::NotificationRoute>& Server::notification_routes() {
  // Others ($/cancelRequest, didSave, ...) need nothing.
  static const std::map<std::string_view, NotificationRoute> routes = {
      {"exit", {take_with<&Server::exit>, true}},
      {"initialized", {take_with<&Server::initialized>}},
      {"workspace/didChangeConfiguration", {take_with<&Server::change_configuration>}},
      {"textDocument/didOpen", {take_with<&Server::open_document>}},
      {"textDocument/didChange", {take_with<&Server::change_document>}},
      {"textDocument/didClose", {take_with<&Server::close_document>}},
      {"workspace/didChangeWatchedFiles", {take_with<&Server::change_watched_files>}},
  };
  return routes;
}

std::vector<Json> Server::take(const Frame& frame) {
  outgoing_.clear();
  // `take_message` fills this in before it runs a handler, so the catch below can tell a failed
  // request from a failed notification.
  Json id = nullptr;
  try {
    if (frame.malformed) {
      const std::string problem = frame.problem.empty() ? "a malformed header" : frame.problem;
      return {error_response(nullptr, parse_error, problem + "; skipped to the next header")};
    }
    const Json message = parse_message(frame.body);
    if (message.is_discarded()) return {error_response(nullptr, parse_error, "not a JSON message")};
    return take_message(message, id);
  } catch (const std::exception& failure) {
    // Only a request can be answered; a notification's failure is logged.
    outgoing_.clear();
    // What a handler changed before it threw is not undone here; just the queued notifications are
    // dropped.
    if (!id.is_null()) return {error_response(id, error_code_of(failure), failure.what())};
    return {notification(
        "window/logMessage",
        {{"type", 1},
         {"message", std::string("veltfmt: ignored a notification: ") + failure.what()}})};
  }
}

std::vector<Json> Server::take_message(const Json& message, Json& id) {
  std::vector<Json> messages;
  const bool has_id = message.is_object() && message.contains("id");
  // Strings and integers are the ids taken. With "id": null or "id": 1.5, `id` stays null and the
  // message is refused below, as is an array of messages.
  if (has_id && (message["id"].is_string() || message["id"].is_number_integer())) {
    id = message["id"];
  }
  if (!message.is_object() || (has_id && id.is_null())) {
    return {error_response(nullptr, invalid_request, "not a request")};
  }
  if (!message.contains("method")) {
    // A response to a request of ours (none is sent that waits for one) is dropped.
    if (!has_id || !(message.contains("result") || message.contains("error"))) {
      // {"id": 3} is answered with an error under id 3, and {} with one under a null id; {"id": 3,
      // "result": null} gets no answer.
      messages.push_back(error_response(id, invalid_request, "no method"));
    }
    return messages;
  }
  if (!message["method"].is_string()) {
    if (has_id) messages.push_back(error_response(id, invalid_request, "no method"));
    return messages;
  }
  const std::string method = message["method"].get<std::string>();
  // Being an object that outlives the call, it lets `params` be a reference in both cases, without
  // a copy of the message's params.
  static const Json no_params = nullptr;
  const Json& params = message.contains("params") ? message["params"] : no_params;
  if (has_id) {
    // The handler must run before `outgoing_` is moved from, since it is what fills it.
    Json result = answer_request(method, params);
    messages = std::move(outgoing_);
    messages.push_back(result_response(id, std::move(result)));
  } else {
    take_notification(method, params);
    messages = std::move(outgoing_);
  }
  // A moved-from vector has no promised content, so it is emptied explicitly.
  outgoing_.clear();
  return messages;
}

// The order of the checks decides which error wins. Before `initialize`, even an unknown method
// gets -32002; after `shutdown` it gets -32600; in between it gets -32601. A `shutdown` that comes
// too early is refused too, so it does not count towards the exit status.
Json Server::answer_request(const std::string& method, const Json& params) {
  const auto& routes = request_routes();
  const auto route = routes.find(method);
  const bool opens = route != routes.end() && route->second.opens;
  if (opens && initialized_) throw RequestError(invalid_request, method + " came twice");
  if (!opens && !initialized_) throw RequestError(server_not_initialized, "initialize comes first");
  if (shut_down_) throw RequestError(invalid_request, "the server is shut down");
  if (route == routes.end()) throw RequestError(method_not_found, "no method " + method);
  return route->second.answer(*this, params);
}

void Server::take_notification(const std::string& method, const Json& params) {
  const auto& routes = notification_routes();
  const auto route = routes.find(method);
  if (route == routes.end()) return;
  // Before initialize, and after shutdown, notifications are dropped.
  if (!route->second.any_time && (!initialized_ || shut_down_)) return;
  route->second.take(*this, params);
}

// The encoding chosen here is the one later positions are read and written in; without an offer of
// UTF-8 it stays UTF-16. A root that is no file URI leaves the workspace folder empty.
// `initialized_` is set last, so an `initialize` that throws may be sent again.
InitializeResult Server::initialize(const InitializeParams& params) {
  if (params.utf8_offered) encoding_ = PositionEncoding::utf8;
  if (params.root_uri) workspace_folder_ = path_of_file_uri(*params.root_uri).value_or("");
  take_settings(params.settings);
  initialized_ = true;
  return InitializeResult{encoding_};
}

// From here on `exit` is the one notification still taken, and the exit status becomes 0.
std::nullptr_t Server::shutdown(const NoParams& /*params*/) {
  shut_down_ = true;
  return nullptr;
}

void Server::initialized(const NoParams& /*params*/) {}

void Server::exit(const NoParams& /*params*/) { ended_ = true; }

void Server::change_configuration(const ConfigurationParams& params) {
  take_settings(params.settings);
  // New settings may change the layout of any open document, so the warnings of all are worked out
  // again.
  for (const auto& [uri, document] : documents_) publish_diagnostics(uri);
}

// Settings that are absent, or that yield no choices, leave the earlier ones in force. Ignored
// names are logged in either case.
void Server::take_settings(const std::optional<Json>& given) {
  if (!given) return;
  std::vector<std::string> ignored;
  if (const std::optional<LayoutChoices> taken = user_settings_from(*given, ignored)) {
    settings_ = *taken;
  }
  for (const std::string& name : ignored) {
    log("veltfmt: the setting \"" + name + "\" has a value it does not take; ignored");
  }
}

// Queues the message at type 2, the protocol's warning level; a failed notification is reported at
// type 1, an error.
void Server::log(std::string_view message) {
  outgoing_.push_back(notification("window/logMessage", {{"type", 2}, {"message", message}}));
}

// The reference points into the map and holds until that document is closed; opening others does
// not move it.
Document& Server::document(const std::string& uri) {
  const auto found = documents_.find(uri);
  if (found == documents_.end()) throw BadParams("no open document " + uri);
  return found->second;
}

LayoutRequest Server::layout_for(const std::string& uri,
                                 const std::optional<FormattingOptions>& options,
                                 bool for_warnings) {
  const auto open = documents_.find(uri);
  // The view borrows the open document's text. It is empty for warnings, and for a document that
  // is not open.
  const std::string_view text =
      open == documents_.end() || for_warnings ? "" : std::string_view(open->second.text);
  const ResolvedLayout resolved =
      resolve_document_layout(editor_config_, settings_, uri, text, options);
  // Each .editorconfig that cannot be used, or a value of one, is told once in the session.
  for (const EditorConfigProblem& problem : resolved.problems) {
    // `problems_told_` outlives the request, so a problem met again at the next keystroke is
    // passed over.
    if (!problems_told_.first_time(problem)) continue;
    outgoing_.push_back(notification(
        "window/showMessage",
        {{"type", 2}, {"message", "veltfmt: " + problem_text(problem, problem.file)}}));
  }
  return LayoutRequest{resolved.layout.format, resolved.layout.strict};
}

void Server::open_document(OpenParams params) {
  // The text is moved out of `params` here, so the lines below take it from `documents_`. Opening
  // a URI again replaces its text and version.
  documents_[params.uri] = Document{std::move(params.text), params.version.value_or(0)};
  const std::string path = model_path_of(params.uri);
  program_sources_.open(path, documents_[params.uri].text);
  open_uris_[path] = params.uri;
  programs_changed();
  publish_diagnostics(params.uri);
}

void Server::change_document(const ChangeParams& params) {
  // An unknown URI throws here, before anything is changed.
  Document& changed = document(params.uri);
  // Each change applies to the text the one before left.
  changed.text = changed_text(changed.text, params.changes, encoding_);
  if (params.version) changed.version = *params.version;
  // The model's sources hold their own copy of the text, so they are handed the whole new text
  // after each change.
  program_sources_.open(model_path_of(params.uri), changed.text);
  programs_changed();
  publish_diagnostics(params.uri);
}

void Server::close_document(const DocumentParams& params) {
  // Closing a document that is not open does nothing, and sends nothing.
  if (documents_.erase(params.uri) == 0) return;
  const std::string path = model_path_of(params.uri);
  program_sources_.close(path);
  open_uris_.erase(path);
  programs_changed();
  // An empty list makes the client take down the diagnostics it still shows for the document.
  outgoing_.push_back(notification("textDocument/publishDiagnostics",
                                   {{"uri", params.uri}, {"diagnostics", Json::array()}}));
}

std::vector<TextEdit> Server::format_document(const FormattingParams& params) {
  const Document& formatted = document(params.uri);
  // `layout_for` may queue messages about .editorconfig files, but leaves `documents_` alone, so
  // `formatted` stays valid.
  return formatting_edits(formatted.text, layout_for(params.uri, params.options), encoding_);
}

std::vector<TextEdit> Server::format_range(const RangeFormattingParams& params) {
  const Document& formatted = document(params.uri);
  return range_formatting_edits(formatted.text, layout_for(params.uri, params.options),
                                params.range, encoding_);
}

std::vector<TextEdit> Server::format_on_type(const OnTypeFormattingParams& params) {
  const Document& typed = document(params.uri);
  return on_type_edits(typed.text, layout_for(params.uri, params.options), params.position,
                       params.typed, encoding_);
}

std::vector<DocumentSymbol> Server::document_symbols(const DocumentParams& params) {
  // The qualifier is needed: inside the class, the plain name finds this member and not the free
  // function.
  return lsp::document_symbols(document(params.uri).text, encoding_);
}

std::vector<FoldingRange> Server::folding_ranges(const DocumentParams& params) {
  return lsp::folding_ranges(document(params.uri).text);
}

void Server::publish_diagnostics(const std::string& uri) {
  // `at` throws for a document that is not open; the callers pass URIs taken from `documents_` or
  // just found there.
  const Document& published = documents_.at(uri);
  const std::vector<Diagnostic> diagnostics =
      layout_diagnostics(published.text, layout_for(uri, std::nullopt, true), encoding_);
  // The version tells the client which state of the text the ranges belong to.
  outgoing_.push_back(notification(
      "textDocument/publishDiagnostics",
      {{"uri", uri}, {"version", published.version}, {"diagnostics", to_json(diagnostics)}}));
}

int serve_language_client(Host& host) {
  Server server(host);
  // A transport that fails gives 1 whatever came before; otherwise the status is 0 if `shutdown`
  // was accepted, else 1.
  if (!run_transport(host, server)) return 1;
  return server.exit_status();
}

}  // namespace velt::lsp
