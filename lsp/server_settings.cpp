/*
 * Gathers what a client asks of the layout into LayoutChoices, where an option nobody chose stays
 * unset so that a weaker source can fill it. The settings are walked by the option table's rows,
 * the request's options are mapped directly, and resolve_document_layout hands both to the
 * resolver with the text and, for files, the .editorconfig properties.
 */
#include "lsp/server_settings.h"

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
      // The value is clamped before it becomes text: 99 gives "16" and -3 gives "0", so a count
      // out of range is cut and not ignored.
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

std::optional<LayoutChoices> user_settings_from(const Json& given,
                                                std::vector<std::string>& ignored) {
  // The contains check guards the subscript, which on a const object may not be used with a
  // missing key.
  const Json& settings = given.is_object() && given.contains("veltfmt") ? given["veltfmt"] : given;
  if (!settings.is_object()) return std::nullopt;
  LayoutChoices choices;
  for (const LayoutOptionRow& row : layout_option_rows()) {
    const std::string key(row.server_key);
    // A null counts as not given: it chooses nothing and is not reported in `ignored`.
    if (key.empty() || !settings.contains(key) || settings[key].is_null()) continue;
    const std::optional<std::string> word = word_of(settings[key], row.kind);
    // A key is ignored for a wrong kind, as with {"indent": "4"}, or for a word that choose
    // refuses, as with {"labels": "up"}.
    if (!word || !choose(choices, row.option, *word)) ignored.push_back(key);
  }
  // This waits for the end of the loop, when it is known whether tabs were given. Left unset, tabs
  // could be filled in by a weaker source.
  if (choices[LayoutOption::indent] && !choices[LayoutOption::tabs]) {
    choices[LayoutOption::tabs] = 0;
  }
  return choices;
}

LayoutChoices requested_layout(const std::optional<FormattingOptions>& options) {
  LayoutChoices choices;
  if (!options) return choices;
  if (options->tab_size) {
    // The minimum is taken in 64 bits, before the cast could change a huge size.
    choices[LayoutOption::indent] =
        static_cast<int>(std::min<std::uint64_t>(*options->tab_size, largest_indent));
  }
  if (options->insert_spaces) choices[LayoutOption::tabs] = *options->insert_spaces ? 0 : 1;
  return choices;
}

ResolvedLayout resolve_document_layout(EditorConfigLookup& editor_config,
                                       const LayoutChoices& settings, const std::string& uri,
                                       std::string_view text,
                                       const std::optional<FormattingOptions>& options) {
  // `sources` holds a pointer to `properties`, which is therefore declared outside the branch and
  // lives until the layout is resolved.
  LayoutSources sources;
  sources.request = requested_layout(options);
  sources.text = text;
  sources.given = settings;
  EditorConfigProperties properties;
  const std::optional<std::string> path = path_of_file_uri(uri);
  // What the settings settle in full is not looked up.
  if (path && !settles_editor_config(settings)) {
    properties = editor_config.look_up(*path);
    sources.editor_config = &properties;
  }
  return resolve_layout(sources);
}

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
    // A % without two hex digits after it is kept as it is. For %20 the byte is 2 * 16 + 0 = 32,
    // and i skips the two digits.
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

}  // namespace velt::lsp
