// libFuzzer target: arbitrary bytes as an .editorconfig file, read on its own and through the
// lookup, with the properties every reading must have.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/editor_config_file.h"
#include "settings/editor_config_lookup.h"
#include "testing/memory_host.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

bool is_trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
  return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

/// The line numbers of a file grow, and none is past the last line.
void check_file(const velt::EditorConfigFile& file, std::string_view text) {
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' || c == '\r' ? 1 : 0;
  std::size_t last = 0;
  for (const velt::EditorConfigSection& section : file.sections) {
    require(section.line > last && section.line <= lines, "sections in order of their lines");
    last = section.line;
    for (const velt::EditorConfigProperty& property : section.properties) {
      require(property.line > last && property.line <= lines, "properties in order");
      last = property.line;
      require(!property.name.empty() && is_trimmed(property.name), "a name, without blanks");
      require(is_trimmed(property.value), "a value without blanks around it");
      for (const char c : property.name) require(c < 'A' || c > 'Z', "names in lower case");
    }
    if (section.glob) {
      section.glob->matches(section.glob_text);
      section.glob->matches("a/b/c.bas");
    }
  }
  last = 0;
  for (const velt::EditorConfigBadLine& bad : file.bad_lines) {
    require(bad.line > last && bad.line <= lines, "bad lines in order");
    require(!bad.message.empty(), "a reason for each bad line");
    last = bad.line;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const velt::EditorConfigFile file = velt::parse_editor_config(text);
  check_file(file, text);

  // Through the lookup: one problem at most for the one file, and every value from a line that
  // is a property of the file.
  velt::MemoryHost host;
  host.put_file("/p/.editorconfig", text);
  velt::HostEditorConfigFolders folders(host);
  velt::EditorConfigLookup lookup(folders);
  const velt::EditorConfigProperties properties = lookup.look_up("/p/q/a.bas");
  require(properties.problems.size() <= 1, "one problem for one file");
  if (size <= velt::largest_editor_config) {
    require(properties.problems.empty() == file.bad_lines.empty(), "bad lines told");
  }
  for (const auto& [name, value] : properties.values) {
    bool written = false;
    for (const velt::EditorConfigSection& section : file.sections) {
      for (const velt::EditorConfigProperty& property : section.properties) {
        written = written || (property.line == value.line && property.name == name &&
                              property.value == value.value);
      }
    }
    require(written, "each value as its line wrote it");
  }
  require(host.open_handles() == 0 && host.open_directories() == 0, "everything closed");
  return 0;
}
