/*
 * Turns a client's JSON into layout choices, leaving unset whatever the client did not validly
 * give. Settings are read by walking the option table, with `word_of` turning each value into the
 * word that `choose` takes. A request's two fixed keys are read directly, and unusable values
 * there are skipped without a report.
 */
#include "lsp/client_settings.h"

#include <algorithm>
#include <cstdint>

namespace velt::lsp {
namespace {

using Json = nlohmann::json;

/// The word of `value` for an option of `kind`, as the table's values are written; none when
/// the value is of another kind.
std::optional<std::string> word_of(const Json& value, ValueKind kind) {
  switch (kind) {
    case ValueKind::count:
      if (!value.is_number_integer()) return std::nullopt;
      // 99 becomes "16" and -3 becomes "0": a count out of range is adjusted, not reported as
      // ignored.
      return std::to_string(std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, largest_indent));
    case ValueKind::on_off:
      if (!value.is_boolean()) return std::nullopt;
      return value.get<bool>() ? "true" : "false";
    case ValueKind::word:
      if (!value.is_string()) return std::nullopt;
      return value.get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

std::optional<LayoutChoices> choices_of_settings(const Json& given,
                                                 std::vector<std::string>& ignored) {
  // Both branches are const references, so nothing is copied; `contains` comes first because a
  // const lookup needs the key to exist.
  const Json& settings = given.is_object() && given.contains("veltfmt") ? given["veltfmt"] : given;
  if (!settings.is_object()) return std::nullopt;
  LayoutChoices choices;
  for (const LayoutOptionRow& row : layout_option_rows()) {
    const std::string key(row.server_key);
    // A null value counts as not given, so it is not reported either.
    if (key.empty() || !settings.contains(key) || settings[key].is_null()) continue;
    const std::optional<std::string> word = word_of(settings[key], row.kind);
    if (!word || !choose(choices, row.option, *word)) ignored.push_back(key);
  }
  // Runs after the loop, so the order of the table's rows does not matter; an explicit `tabs` is
  // kept.
  if (choices.indent && !choices.tabs) choices.tabs = false;
  return choices;
}

LayoutChoices choices_of_request(const Json* options) {
  LayoutChoices choices;
  if (options == nullptr || !options->is_object()) return choices;
  if (options->contains("tabSize") && (*options)["tabSize"].is_number_unsigned()) {
    // The limit is applied in 64 bits, before the cast, so a huge size cannot overflow the int.
    choices.indent = static_cast<int>(
        std::min<std::uint64_t>((*options)["tabSize"].get<std::uint64_t>(), largest_indent));
  }
  if (options->contains("insertSpaces") && (*options)["insertSpaces"].is_boolean()) {
    choices.tabs = !(*options)["insertSpaces"].get<bool>();
  }
  return choices;
}

}  // namespace velt::lsp
