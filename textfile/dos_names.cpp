#include "textfile/dos_names.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "ascii/ascii.h"

namespace velt {
namespace {

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

/// The entry a part names: the one equal byte for byte, else the only one equal without regard
/// to letter case. Where several match so, all of them go to `twins` in byte order (the exact
/// one, where there is one, first); none is taken unless one is exact.
std::optional<std::string> matching_entry(const std::vector<std::string>& entries,
                                          const std::string& part,
                                          std::vector<std::string>& twins) {
  twins.clear();
  for (const std::string& entry : entries) {
    if (ascii::equal_ignoring_case(entry, part)) twins.push_back(entry);
  }
  if (twins.empty()) return std::nullopt;
  std::sort(twins.begin(), twins.end());
  const auto exact = std::find(twins.begin(), twins.end(), part);
  if (exact != twins.end()) std::rotate(twins.begin(), exact, exact + 1);
  if (twins.size() == 1) {
    std::string only = twins.front();
    twins.clear();
    return only;
  }
  if (exact == twins.end()) return std::nullopt;
  return twins.front();
}

}  // namespace

std::string drop_trailing_blanks(std::string_view part) {
  const std::size_t dot = part.find('.');
  if (dot == std::string_view::npos) return std::string(without_trailing_blanks(part));
  std::string result(without_trailing_blanks(part.substr(0, dot)));
  result += '.';
  result += without_trailing_blanks(part.substr(dot + 1));
  return result;
}

std::string without_part_blanks(std::string_view dos_name) {
  std::string path;
  while (true) {
    const std::size_t separator = dos_name.find('\\');
    path += drop_trailing_blanks(dos_name.substr(0, separator));
    if (separator == std::string_view::npos) return path;
    path += '\\';
    dos_name.remove_prefix(separator + 1);
  }
}

HostName map_dos_name(std::string_view dos_name, const ListDirectory& list) {
  HostName name;
  name.found = true;
  std::string directory;  // the host path of the directory the next part is looked up in
  if (!dos_name.empty() && dos_name.front() == '\\') {
    directory = "/";
    dos_name.remove_prefix(1);
  }
  name.path = directory;
  bool first = true;
  while (true) {
    const std::size_t separator = dos_name.find('\\');
    const std::string part = drop_trailing_blanks(dos_name.substr(0, separator));
    if (!part.empty()) {
      std::vector<std::string> twins;
      const std::optional<std::string> entry = matching_entry(list(directory), part, twins);
      if (!entry) name.found = false;
      if (!twins.empty()) name.case_twins.push_back(std::move(twins));
      if (!first && name.path.back() != '/') name.path += '/';
      name.path += entry ? *entry : part;
      directory = name.path;
      first = false;
    }
    if (separator == std::string_view::npos) break;
    dos_name.remove_prefix(separator + 1);
  }
  if (first) name.found = false;  // no part at all: nothing to find
  return name;
}

}  // namespace velt
