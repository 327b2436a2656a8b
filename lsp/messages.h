#pragma once
// The protocol's messages as JSON: a body parsed with its nesting bounded, the params of each
// method read into a typed request (the one place a malformed parameter is found), and the
// answers and notifications written from plain values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/protocol.h"

namespace velt::lsp {

using Json = nlohmann::json;

/// Arrays and objects nested deeper than this make a body no message: copying, writing or
/// freeing such a value would recurse as deep.
constexpr std::size_t deepest_nesting = 100;

/// The message `body` holds, or a discarded value where it is no JSON, or is nested deeper
/// than `deepest_nesting`.
Json parse_message(std::string_view body);

Json error_response(const Json& id, int code, std::string_view message);
Json result_response(const Json& id, Json result);
Json notification(std::string_view method, Json params);

// ---------------------------------------------------------------------------------------------
// Typed requests

/// The params of a method that takes none: whatever comes is no matter.
struct NoParams {};

struct InitializeParams {
  bool utf8_offered = false;            ///< the client takes positions in UTF-8 bytes
  std::optional<Json> settings;         ///< initializationOptions
  std::optional<std::string> root_uri;  ///< the workspace folder: the first, or rootUri
};

struct ConfigurationParams {
  std::optional<Json> settings;
};

struct DocumentParams {
  std::string uri;
};

struct OpenParams {
  std::string uri;
  std::string text;
  std::optional<std::int64_t> version;
};

struct ContentChange {
  std::optional<Range> range;  ///< none: `text` is the whole document
  std::string text;
};

struct ChangeParams {
  std::string uri;
  std::optional<std::int64_t> version;
  std::vector<ContentChange> changes;
};

struct FormattingParams {
  std::string uri;
  std::optional<FormattingOptions> options;
};

struct RangeFormattingParams {
  std::string uri;
  Range range;
  std::optional<FormattingOptions> options;
};

struct OnTypeFormattingParams {
  std::string uri;
  Position position;
  std::string typed;  ///< "ch"
  std::optional<FormattingOptions> options;
};

void read(const Json& params, NoParams& into);
void read(const Json& params, InitializeParams& into);
void read(const Json& params, ConfigurationParams& into);
void read(const Json& params, DocumentParams& into);
void read(const Json& params, OpenParams& into);
void read(const Json& params, ChangeParams& into);
void read(const Json& params, FormattingParams& into);
void read(const Json& params, RangeFormattingParams& into);
void read(const Json& params, OnTypeFormattingParams& into);

/// The request `params` make for a method that takes `Params`; throws BadParams where they
/// are not what it takes.
template <typename Params>
Params read_params(const Json& params) {
  Params typed;
  try {
    read(params, typed);
  } catch (const nlohmann::json::exception& failure) {
    throw BadParams(failure.what());
  }
  return typed;
}

// ---------------------------------------------------------------------------------------------
// Results

struct InitializeResult {
  PositionEncoding encoding = PositionEncoding::utf16;
};

Json to_json(std::nullptr_t);
Json to_json(const InitializeResult& result);
Json to_json(const std::vector<TextEdit>& edits);
Json to_json(std::vector<TextEdit>&& edits);
Json to_json(const std::vector<DocumentSymbol>& symbols);
Json to_json(const std::vector<FoldingRange>& ranges);
Json to_json(const std::vector<Diagnostic>& diagnostics);

}  // namespace velt::lsp
