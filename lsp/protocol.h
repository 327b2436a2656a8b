#pragma once
// The protocol's values as plain types: what the features take and give, with no JSON in sight,
// and the errors a request is answered with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lsp/text_positions.h"

namespace velt::lsp {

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

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;
};

struct TextEdit {
  Range range;
  std::string new_text;
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// The protocol's symbol kinds.
enum class SymbolKind { function = 12, key = 20, structure = 23 };

struct DocumentSymbol {
  std::string name;
  SymbolKind kind = SymbolKind::function;
  std::string detail;
  Range range;
  Range selection;
  std::vector<DocumentSymbol> children;
  friend bool operator==(const DocumentSymbol&, const DocumentSymbol&) = default;
};

/// Protocol lines `start` to `end`, both folded into the first.
struct FoldingRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const FoldingRange&, const FoldingRange&) = default;
};

enum class Severity { error = 1, warning = 2 };

struct Diagnostic {
  Range range;
  Severity severity = Severity::warning;
  std::string code;
  std::string message;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

/// What a formatting request says of the layout; what the client leaves out, or gives in a kind
/// that is no use, is unset.
struct FormattingOptions {
  std::optional<std::uint64_t> tab_size;
  std::optional<bool> insert_spaces;
};

}  // namespace velt::lsp
