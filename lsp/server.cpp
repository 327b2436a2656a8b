#include "lsp/server.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <utility>

#include "format/outline.h"
#include "lsp/layout_edits.h"
#include "veltfmt/editor_config.h"
#include "veltfmt/options.h"

namespace velt::lsp {
namespace {

// The protocol's error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
constexpr int server_not_initialized = -32002;

/// A request that gets an error answer with `code`.
struct RequestError : std::runtime_error {
  RequestError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
  int code;
};

/// Params that are not what the method takes.
struct BadParams : RequestError {
  explicit BadParams(const std::string& message) : RequestError(invalid_params, message) {}
};

/// The code a request that failed with `failure` is answered with.
int error_code_of(const std::exception& failure) {
  if (const auto* error = dynamic_cast<const RequestError*>(&failure)) return error->code;
  if (dynamic_cast<const nlohmann::json::exception*>(&failure) != nullptr) return invalid_params;
  return internal_error;
}

Json error_response(const Json& id, int code, std::string_view message) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json result_response(const Json& id, Json result) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json notification(std::string_view method, Json params) {
  return Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

const Json& member(const Json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) {
    throw BadParams(std::string("no \"") + name + "\"");
  }
  return object[name];
}

std::string string_member(const Json& object, const char* name) {
  const Json& value = member(object, name);
  if (!value.is_string()) throw BadParams(std::string("\"") + name + "\" is no string");
  return value.get<std::string>();
}

std::size_t count_member(const Json& object, const char* name) {
  const Json& value = member(object, name);
  if (!value.is_number_unsigned()) throw BadParams(std::string("\"") + name + "\" is no count");
  return value.get<std::size_t>();
}

Position position_from(const Json& position) {
  return Position{count_member(position, "line"), count_member(position, "character")};
}

Json position_json(Position position) {
  return Json{{"line", position.line}, {"character", position.character}};
}

Json range_json(Position start, Position end) {
  return Json{{"start", position_json(start)}, {"end", position_json(end)}};
}

/// The byte offset `line` begins at in `index`'s text, or its size past the last line.
std::size_t offset_of_line(const LineIndex& index, std::size_t line, std::size_t size) {
  return line < index.line_count() ? index.line_start(line) : size;
}

/// The file a `file://` URI names, its escapes decoded; none for another scheme.
std::optional<std::string> path_of_file_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.substr(0, scheme.size()) != scheme) return std::nullopt;
  uri.remove_prefix(scheme.size());
  const std::size_t path_start = uri.find('/');
  if (path_start == std::string_view::npos) return std::nullopt;
  uri.remove_prefix(path_start);  // the authority, localhost or empty
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  // file:///C:/dir names C:/dir on Windows.
  if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
  return path;
}

template <typename Value>
std::optional<Value> optional_member(const Json& object, const char* name,
                                     std::vector<std::string>& ignored) {
  if (!object.contains(name) || object[name].is_null()) return std::nullopt;
  const Json& value = object[name];
  if constexpr (std::is_same_v<Value, bool>) {
    if (value.is_boolean()) return value.get<bool>();
  } else {
    if (value.is_number_integer()) {
      return static_cast<int>(std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, 1000));
    }
  }
  ignored.emplace_back(name);
  return std::nullopt;
}

template <typename Placement>
std::optional<Placement> placement_member(const Json& object, const char* name,
                                          std::optional<Placement> (*named)(std::string_view),
                                          std::vector<std::string>& ignored) {
  if (!object.contains(name) || object[name].is_null()) return std::nullopt;
  if (object[name].is_string()) {
    if (const std::optional<Placement> placement = named(object[name].get<std::string>())) {
      return placement;
    }
  }
  ignored.emplace_back(name);
  return std::nullopt;
}

/// The bytes of the keyword that begins at `column` of `line`: up to the first byte that
/// stands in no name.
std::size_t keyword_size(std::string_view line, std::size_t column) {
  std::size_t end = std::min(column, line.size());
  while (end < line.size()) {
    const char c = line[end];
    const bool name_byte = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '$' || c == '_' || c == '.';
    if (!name_byte) break;
    ++end;
  }
  return end - std::min(column, line.size());
}

std::string_view leading_blanks(std::string_view line) {
  return line.substr(0, std::min(line.find_first_not_of(" \t"), line.size()));
}

/// The blanks and tabs that line `line` (0-based) of `text` begins with in its layout.
std::string laid_out_indentation(std::string_view text, const FormatOptions& options,
                                 std::size_t line) {
  const LineRange range{line + 1, line + 1};
  const FormatResult layout = format_lines(text, options, std::span(&range, 1));
  std::string_view rest = layout.text;
  for (const std::size_t origin : layout.origin) {
    const std::string_view output = rest.substr(0, rest.find('\n'));
    if (origin == line + 1) return std::string(leading_blanks(output));
    rest.remove_prefix(std::min(output.size() + 1, rest.size()));
  }
  return {};
}

// The protocol's symbol kinds.
constexpr int function_symbol = 12;
constexpr int struct_symbol = 23;
constexpr int key_symbol = 20;

int symbol_kind(BlockKind kind) {
  return kind == BlockKind::type_block ? struct_symbol : function_symbol;
}

std::string_view warning_code(WarningKind kind) {
  switch (kind) {
    case WarningKind::unopened: return "unopened";
    case WarningKind::closes_inner: return "closes-inner";
    case WarningKind::other_variable: return "other-variable";
    case WarningKind::unclosed: return "unclosed";
  }
  return "";
}

}  // namespace

std::vector<Json> Server::take(const Frame& frame) {
  outgoing_.clear();
  std::vector<Json> messages;
  Json id = nullptr;
  try {
    const Json message =
        frame.malformed ? Json(Json::value_t::discarded) : Json::parse(frame.body, nullptr, false);
    if (message.is_discarded()) {
      messages.push_back(error_response(nullptr, parse_error, "not a JSON message"));
      return messages;
    }
    const bool has_id = message.is_object() && message.contains("id");
    if (has_id && (message["id"].is_string() || message["id"].is_number_integer())) {
      id = message["id"];
    }
    if (!message.is_object() || (has_id && id.is_null())) {
      messages.push_back(error_response(nullptr, invalid_request, "not a request"));
      return messages;
    }
    if (!message.contains("method")) {
      // A response to a request of ours (none is sent that waits for one) is dropped.
      if (!has_id || !(message.contains("result") || message.contains("error"))) {
        messages.push_back(error_response(id, invalid_request, "no method"));
      }
      return messages;
    }
    if (!message["method"].is_string()) {
      if (has_id) messages.push_back(error_response(id, invalid_request, "no method"));
      return messages;
    }
    const std::string method = message["method"].get<std::string>();
    const Json params = message.contains("params") ? message["params"] : Json(nullptr);
    if (has_id) {
      Json result = dispatch_request(method, params);
      messages = std::move(outgoing_);
      messages.push_back(result_response(id, std::move(result)));
    } else {
      dispatch_notification(method, params);
      messages = std::move(outgoing_);
    }
    outgoing_.clear();
    return messages;
  } catch (const std::exception& failure) {
    // Only a request can be answered; a notification's failure is logged.
    messages.clear();
    outgoing_.clear();
    if (!id.is_null()) {
      messages.push_back(error_response(id, error_code_of(failure), failure.what()));
    } else {
      messages.push_back(notification(
          "window/logMessage",
          {{"type", 1},
           {"message", std::string("veltfmt: ignored a notification: ") + failure.what()}}));
    }
    return messages;
  }
}

Json Server::dispatch_request(const std::string& method, const Json& params) {
  if (method == "initialize") {
    if (initialized_) throw RequestError(invalid_request, "initialize came twice");
    return initialize(params);
  }
  if (!initialized_) throw RequestError(server_not_initialized, "initialize comes first");
  if (shut_down_) throw RequestError(invalid_request, "the server is shut down");
  if (method == "shutdown") {
    shut_down_ = true;
    return nullptr;
  }
  if (method == "textDocument/formatting") return format_document(params);
  if (method == "textDocument/rangeFormatting") return format_range(params);
  if (method == "textDocument/onTypeFormatting") return format_on_type(params);
  if (method == "textDocument/documentSymbol") return document_symbols(params);
  if (method == "textDocument/foldingRange") return folding_ranges(params);
  throw RequestError(method_not_found, "no method " + method);
}

void Server::dispatch_notification(const std::string& method, const Json& params) {
  if (method == "exit") {
    ended_ = true;
    return;
  }
  // Before initialize, and after shutdown, notifications are dropped.
  if (!initialized_ || shut_down_) return;
  if (method == "initialized") return;
  if (method == "workspace/didChangeConfiguration") return change_configuration(params);
  if (method == "textDocument/didOpen") return open_document(params);
  if (method == "textDocument/didChange") return change_document(params);
  if (method == "textDocument/didClose") return close_document(params);
  // Others ($/cancelRequest, didSave, ...) need nothing.
}

Json Server::initialize(const Json& params) {
  if (!params.is_object()) throw BadParams("no params");
  const Json encodings =
      params.value("/capabilities/general/positionEncodings"_json_pointer, Json::array());
  if (encodings.is_array() &&
      std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end()) {
    encoding_ = PositionEncoding::utf8;
  }
  if (params.contains("initializationOptions")) take_settings(params["initializationOptions"]);
  initialized_ = true;
  Json capabilities = {
      {"positionEncoding", encoding_ == PositionEncoding::utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
      {"documentFormattingProvider", true},
      {"documentRangeFormattingProvider", true},
      {"documentOnTypeFormattingProvider", {{"firstTriggerCharacter", "\n"}}},
      {"documentSymbolProvider", true},
      {"foldingRangeProvider", true},
  };
  return Json{{"capabilities", std::move(capabilities)},
              {"serverInfo", {{"name", "veltfmt"}, {"version", VELT_VERSION}}}};
}

void Server::change_configuration(const Json& params) {
  if (params.is_object() && params.contains("settings")) take_settings(params["settings"]);
  for (const auto& [uri, document] : documents_) publish_diagnostics(uri);
}

void Server::take_settings(const Json& given) {
  // Either the settings themselves, or a section "veltfmt" that holds them.
  const Json& settings = given.is_object() && given.contains("veltfmt") ? given["veltfmt"] : given;
  if (!settings.is_object()) return;
  std::vector<std::string> ignored;
  UserSettings taken;
  taken.indent = optional_member<int>(settings, "indent", ignored);
  taken.tabs = optional_member<bool>(settings, "tabs", ignored);
  taken.separators = optional_member<bool>(settings, "separators", ignored);
  taken.flat_procedures = optional_member<bool>(settings, "flatProcedures", ignored);
  taken.labels = placement_member(settings, "labels", label_placement_named, ignored);
  taken.continuation =
      placement_member(settings, "continuation", continuation_placement_named, ignored);
  taken.strict = optional_member<bool>(settings, "strict", ignored).value_or(false);
  settings_ = taken;
  for (const std::string& name : ignored) {
    log("veltfmt: the setting \"" + name + "\" has a value it does not take; ignored");
  }
}

void Server::log(std::string_view message) {
  outgoing_.push_back(notification("window/logMessage", {{"type", 2}, {"message", message}}));
}

Document& Server::document_of(const Json& params) {
  const std::string uri = string_member(member(params, "textDocument"), "uri");
  const auto found = documents_.find(uri);
  if (found == documents_.end()) throw BadParams("no open document " + uri);
  return found->second;
}

void Server::open_document(const Json& params) {
  const Json& item = member(params, "textDocument");
  const std::string uri = string_member(item, "uri");
  Document document;
  document.text = string_member(item, "text");
  if (item.contains("version") && item["version"].is_number_integer()) {
    document.version = item["version"].get<std::int64_t>();
  }
  documents_[uri] = std::move(document);
  publish_diagnostics(uri);
}

void Server::change_document(const Json& params) {
  const std::string uri = string_member(member(params, "textDocument"), "uri");
  Document& document = document_of(params);
  const Json& changes = member(params, "contentChanges");
  if (!changes.is_array()) throw BadParams("\"contentChanges\" is no array");
  // Each change applies to the text the one before left: on a copy, so that a bad one
  // changes nothing.
  std::string text = document.text;
  for (const Json& change : changes) {
    std::string new_text = string_member(change, "text");
    if (!change.contains("range")) {
      text = std::move(new_text);
      continue;
    }
    const Json& range = change["range"];
    const LineIndex index(text, encoding_);
    const std::size_t start = index.offset_of(position_from(member(range, "start")));
    const std::size_t end = std::max(start, index.offset_of(position_from(member(range, "end"))));
    text.replace(start, end - start, new_text);
  }
  document.text = std::move(text);
  const Json& identifier = params["textDocument"];
  if (identifier.contains("version") && identifier["version"].is_number_integer()) {
    document.version = identifier["version"].get<std::int64_t>();
  }
  publish_diagnostics(uri);
}

void Server::close_document(const Json& params) {
  const std::string uri = string_member(member(params, "textDocument"), "uri");
  if (documents_.erase(uri) == 0) return;
  outgoing_.push_back(notification("textDocument/publishDiagnostics",
                                   {{"uri", uri}, {"diagnostics", Json::array()}}));
}

FormatOptions Server::options_for(const std::string& uri, const Json* options) {
  FormatOptions format;
  if (options != nullptr && options->is_object()) {
    if (options->contains("tabSize") && (*options)["tabSize"].is_number_unsigned()) {
      format.indent = static_cast<int>(
          std::min<std::uint64_t>((*options)["tabSize"].get<std::uint64_t>(), largest_indent));
    }
    if (options->contains("insertSpaces") && (*options)["insertSpaces"].is_boolean()) {
      format.tabs = !(*options)["insertSpaces"].get<bool>();
    }
  }
  if (const std::optional<std::string> path = path_of_file_uri(uri)) {
    const EditorConfig::Lookup lookup = editor_config_.look_up(host_, *path);
    // Each .editorconfig that cannot be used, or a line of one, is told once in the session.
    for (const std::string& problem : lookup.problems) {
      outgoing_.push_back(
          notification("window/showMessage", {{"type", 2}, {"message", "veltfmt: " + problem}}));
    }
    if (lookup.indentation) {
      format.tabs = lookup.indentation->tabs;
      format.indent = lookup.indentation->size;
    }
    format.labels = lookup.labels.value_or(format.labels);
    format.continuation = lookup.continuation.value_or(format.continuation);
    format.separators = lookup.separators.value_or(format.separators);
    format.flat_procedures = lookup.flat_procedures.value_or(format.flat_procedures);
  }
  // An indent of the user's is in blanks, as veltfmt's -i is, unless tabs are asked for too.
  if (settings_.indent) {
    format.indent = *settings_.indent;
    format.tabs = false;
  }
  format.tabs = settings_.tabs.value_or(format.tabs);
  format.labels = settings_.labels.value_or(format.labels);
  format.continuation = settings_.continuation.value_or(format.continuation);
  format.separators = settings_.separators.value_or(format.separators);
  format.flat_procedures = settings_.flat_procedures.value_or(format.flat_procedures);
  return format;
}

Json Server::text_edits(std::string_view text, const FormatResult& layout) const {
  Json edits = Json::array();
  if (layout.binary || (settings_.strict && !layout.warnings.empty())) return edits;
  const LineIndex index(text, encoding_);
  for (const LineEdit& edit : layout_edits(text, layout)) {
    const Position start = index.position_of(offset_of_line(index, edit.first, text.size()));
    const Position end = index.position_of(offset_of_line(index, edit.end, text.size()));
    edits.push_back({{"range", range_json(start, end)}, {"newText", edit.text}});
  }
  return edits;
}

Json Server::format_document(const Json& params) {
  const std::string uri = string_member(member(params, "textDocument"), "uri");
  const Document& document = document_of(params);
  const Json* options = params.contains("options") ? &params["options"] : nullptr;
  const FormatResult layout = format_source(document.text, options_for(uri, options));
  return text_edits(document.text, layout);
}

Json Server::format_range(const Json& params) {
  const std::string uri = string_member(member(params, "textDocument"), "uri");
  const Document& document = document_of(params);
  const Json& range = member(params, "range");
  const Position start = position_from(member(range, "start"));
  Position end = position_from(member(range, "end"));
  // A range that ends at the start of a line leaves that line out.
  if (end.character == 0 && end.line > start.line) --end.line;
  const LineRange lines{start.line + 1, std::max(start.line, end.line) + 1};
  const Json* options = params.contains("options") ? &params["options"] : nullptr;
  const FormatResult layout =
      format_lines(document.text, options_for(uri, options), std::span(&lines, 1));
  return text_edits(document.text, layout);
}

Json Server::format_on_type(const Json& params) {
  const std::string uri = string_member(member(params, "textDocument"), "uri");
  const Document& document = document_of(params);
  const Position position = position_from(member(params, "position"));
  Json edits = Json::array();
  const LineIndex index(document.text, encoding_);
  if (string_member(params, "ch") != "\n" || position.line == 0 ||
      position.line >= index.line_count() || document.text.find('\0') != std::string::npos) {
    return edits;
  }
  const Json* options = params.contains("options") ? &params["options"] : nullptr;
  FormatOptions format = options_for(uri, options);
  format.separators = false;  // typing indents; separators wait for a formatting
  const auto reindent = [&](std::size_t line, const std::string& indentation) {
    const std::string_view blanks = leading_blanks(index.line_content(line));
    if (blanks == indentation) return;
    const std::size_t start = index.line_start(line);
    edits.push_back(
        {{"range", range_json(index.position_of(start), index.position_of(start + blanks.size()))},
         {"newText", indentation}});
  };
  const std::size_t finished = position.line - 1;
  if (begins_with_middle_or_closing_keyword(index.line_content(finished))) {
    reindent(finished, laid_out_indentation(document.text, format, finished));
  }
  const std::string_view new_line = index.line_content(position.line);
  if (leading_blanks(new_line).size() < new_line.size()) {
    reindent(position.line, laid_out_indentation(document.text, format, position.line));
  } else {
    // An empty line has no indentation of its own: a statement in its place shows the level.
    std::string probe = document.text.substr(0, index.line_start(position.line)) + "PRINT\n";
    reindent(position.line, laid_out_indentation(probe, format, position.line));
  }
  return edits;
}

Json Server::document_symbols(const Json& params) {
  const Document& document = document_of(params);
  const SourceOutline outline = outline_source(document.text);
  const LineIndex index(document.text, encoding_);
  const auto line_range = [&](std::size_t first, std::size_t last) {
    const std::size_t start = index.line_start(first - 1);
    const std::size_t end = index.line_start(last - 1) + index.line_content(last - 1).size();
    return range_json(index.position_of(start), index.position_of(end));
  };
  Json symbols = Json::array();
  for (const OutlineBlock& block : outline.blocks) {
    if (block.name.empty()) continue;
    const std::string_view line = index.line_content(block.first - 1);
    const std::size_t name_at = std::min(line.find(block.name, block.column), line.size());
    const std::size_t start = index.line_start(block.first - 1) + name_at;
    symbols.push_back({{"name", block.name},
                       {"kind", symbol_kind(block.kind)},
                       {"range", line_range(block.first, block.last)},
                       {"selectionRange", range_json(index.position_of(start),
                                                     index.position_of(start + block.name.size()))},
                       {"children", Json::array()}});
  }
  for (const OutlineLabel& label : outline.labels) {
    const std::size_t start = index.line_start(label.line - 1) +
                              leading_blanks(index.line_content(label.line - 1)).size();
    const Json selection =
        range_json(index.position_of(start), index.position_of(start + label.name.size()));
    Json symbol = {{"name", label.name},
                   {"kind", key_symbol},
                   {"detail", "label"},
                   {"range", selection},
                   {"selectionRange", selection}};
    // A label inside a procedure is its child.
    Json* parent = &symbols;
    for (Json& procedure : symbols) {
      const std::size_t first = procedure["range"]["start"]["line"].get<std::size_t>();
      const std::size_t last = procedure["range"]["end"]["line"].get<std::size_t>();
      if (procedure["kind"] != key_symbol && label.line - 1 >= first && label.line - 1 <= last) {
        parent = &procedure["children"];
      }
    }
    parent->push_back(std::move(symbol));
  }
  return symbols;
}

Json Server::folding_ranges(const Json& params) {
  const Document& document = document_of(params);
  Json ranges = Json::array();
  for (const OutlineBlock& block : outline_source(document.text).blocks) {
    // The line that closes a block stays in sight when it is folded.
    const std::size_t start = block.first - 1;
    const std::size_t end = block.closed ? block.last - 2 : block.last - 1;
    if (block.last < 2 || end <= start) continue;
    ranges.push_back({{"startLine", start}, {"endLine", end}});
  }
  return ranges;
}

void Server::publish_diagnostics(const std::string& uri) {
  const Document& document = documents_.at(uri);
  const FormatResult layout = format_source(document.text, options_for(uri, nullptr));
  const LineIndex index(document.text, encoding_);
  Json diagnostics = Json::array();
  for (const FormatWarning& warning : layout.warnings) {
    const std::size_t line = std::min(warning.line - 1, index.line_count() - 1);
    const std::string_view content = index.line_content(line);
    const std::size_t column = std::min(warning.column, content.size());
    const std::size_t start = index.line_start(line) + column;
    const std::size_t end = start + keyword_size(content, column);
    diagnostics.push_back({
        {"range", range_json(index.position_of(start), index.position_of(end))},
        {"severity", settings_.strict ? 1 : 2},
        {"code", warning_code(warning.kind)},
        {"source", "veltfmt"},
        {"message", warning.message},
    });
  }
  outgoing_.push_back(notification(
      "textDocument/publishDiagnostics",
      {{"uri", uri}, {"version", document.version}, {"diagnostics", std::move(diagnostics)}}));
}

int serve_language_client(Host& host) {
  Server server(host);
  FrameReader reader;
  std::array<char, 64 * 1024> buffer{};
  while (!server.ended()) {
    std::size_t got = 0;
    if (host.read_standard_input_some(buffer, got) != ok || got == 0) break;  // the client left
    reader.feed(std::string_view(buffer.data(), got));
    while (!server.ended()) {
      const std::optional<Frame> frame = reader.next();
      if (!frame) break;
      for (const Json& message : server.take(*frame)) {
        const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (host.write_standard_output(framed(body)) != ok) return 1;
      }
    }
  }
  return server.exit_status();
}

}  // namespace velt::lsp
