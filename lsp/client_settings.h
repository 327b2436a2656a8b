#pragma once
// The layout a language client asks for, read from JSON by the option table's server keys: the
// user's settings, and the editor's own request (its tab size).

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/layout_options.h"

namespace velt::lsp {

/// What the user's settings give: `settings` itself, or its section "veltfmt". An indent means
/// blanks unless tabs are given too; a count is taken as 0 to 16. The names of settings whose
/// value is of the wrong kind, or none the option takes, go to `ignored`. None when `settings`
/// is no object: the settings before it stay.
std::optional<LayoutChoices> choices_of_settings(const nlohmann::json& settings,
                                                 std::vector<std::string>& ignored);

/// What a formatting request's options (FormattingOptions, or none) ask for: `tabSize` (16 at
/// most) as the indent, `insertSpaces` false for tabs.
LayoutChoices choices_of_request(const nlohmann::json* options);

}  // namespace velt::lsp
