#pragma once
// The layout the server lays a document out with: the user's settings from the client, the
// document's .editorconfig, and the request's options, in that order of strength.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/format_source.h"
#include "host/host.h"
#include "lsp/protocol.h"
#include "veltfmt/editor_config.h"

namespace velt::lsp {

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

/// The settings `given` holds (the settings themselves, or a section "veltfmt" that holds them),
/// or none where it holds no object. The names of those given with a value of no use are added
/// to `ignored`.
std::optional<UserSettings> user_settings_from(const nlohmann::json& given,
                                               std::vector<std::string>& ignored);

/// The layout for the document `uri`: the user's settings, else its .editorconfig (looked up
/// in `editor_config` through `host`), else the request's `options`. The .editorconfig files
/// that cannot be used, or lines of them, not told before are added to `problems`.
FormatOptions options_for(Host& host, EditorConfig& editor_config, const UserSettings& settings,
                          const std::string& uri, const std::optional<FormattingOptions>& options,
                          std::vector<std::string>& problems);

/// The file a `file://` URI names, its escapes decoded; none for another scheme.
std::optional<std::string> path_of_file_uri(std::string_view uri);

}  // namespace velt::lsp
