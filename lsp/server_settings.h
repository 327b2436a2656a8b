#pragma once
// The layout the server lays a document out with: the user's settings from the client, the
// document's .editorconfig, and the request's options, in that order of strength, each read by
// the option table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/format_source.h"
#include "host/host.h"
#include "lsp/protocol.h"
#include "settings/editor_config_lookup.h"
#include "settings/layout_resolution.h"

namespace velt::lsp {

/// What the user's settings give: `given` itself, or its section "veltfmt", by the option
/// table's server keys. An indent means blanks unless tabs are given too; a count is taken as 0
/// to 16. The names of settings whose value is of the wrong kind, or none the option takes, go
/// to `ignored`. None where `given` holds no object: the settings before it stay.
std::optional<LayoutChoices> user_settings_from(const nlohmann::json& given,
                                                std::vector<std::string>& ignored);

/// What a formatting request's options ask for: the tab size (16 at most) as the indent, and
/// tabs where spaces are not to be inserted.
LayoutChoices requested_layout(const std::optional<FormattingOptions>& options);

/// The layout for the document `uri`, whose text is `text`, resolved as every front end's is:
/// the user's settings, else its .editorconfig files (for a `file://` document, found by
/// `editor_config`), else the request's `options`, else the defaults. The problems of the
/// .editorconfig files that count come with it.
ResolvedLayout resolve_document_layout(EditorConfigLookup& editor_config,
                                       const LayoutChoices& settings, const std::string& uri,
                                       std::string_view text,
                                       const std::optional<FormattingOptions>& options);

/// The file a `file://` URI names, its escapes decoded; none for another scheme.
std::optional<std::string> path_of_file_uri(std::string_view uri);

}  // namespace velt::lsp
