#include "lsp/server_settings.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "veltfmt/editor_config.h"
#include "veltfmt/options.h"

namespace velt::lsp {
namespace {

using Json = nlohmann::json;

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

}  // namespace

std::optional<UserSettings> user_settings_from(const Json& given,
                                               std::vector<std::string>& ignored) {
  const Json& settings = given.is_object() && given.contains("veltfmt") ? given["veltfmt"] : given;
  if (!settings.is_object()) return std::nullopt;
  UserSettings taken;
  taken.indent = optional_member<int>(settings, "indent", ignored);
  taken.tabs = optional_member<bool>(settings, "tabs", ignored);
  taken.separators = optional_member<bool>(settings, "separators", ignored);
  taken.flat_procedures = optional_member<bool>(settings, "flatProcedures", ignored);
  taken.labels = placement_member(settings, "labels", label_placement_named, ignored);
  taken.continuation =
      placement_member(settings, "continuation", continuation_placement_named, ignored);
  taken.strict = optional_member<bool>(settings, "strict", ignored).value_or(false);
  return taken;
}

FormatOptions options_for(Host& host, EditorConfig& editor_config, const UserSettings& settings,
                          const std::string& uri, const std::optional<FormattingOptions>& options,
                          std::vector<std::string>& problems) {
  FormatOptions format;
  if (options) {
    if (options->tab_size) {
      format.indent = static_cast<int>(std::min<std::uint64_t>(*options->tab_size, largest_indent));
    }
    if (options->insert_spaces) format.tabs = !*options->insert_spaces;
  }
  if (const std::optional<std::string> path = path_of_file_uri(uri)) {
    EditorConfig::Lookup lookup = editor_config.look_up(host, *path);
    for (std::string& problem : lookup.problems) problems.push_back(std::move(problem));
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
  if (settings.indent) {
    format.indent = *settings.indent;
    format.tabs = false;
  }
  format.tabs = settings.tabs.value_or(format.tabs);
  format.labels = settings.labels.value_or(format.labels);
  format.continuation = settings.continuation.value_or(format.continuation);
  format.separators = settings.separators.value_or(format.separators);
  format.flat_procedures = settings.flat_procedures.value_or(format.flat_procedures);
  return format;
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
