#pragma once
// The layout options, one row each, with every name a front end knows an option by: the command
// line, .editorconfig, the language server's settings and the playground's controls all read
// their options through this table, and the documentation is checked against it.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/format_source.h"

namespace velt {

enum class LayoutOption : unsigned char {
  indent,
  tabs,
  labels,
  continuation,
  separators,
  flat_procedures,
  keyword_case,
  spacing,
  strict,
};
inline constexpr std::size_t layout_option_count = 9;

/// What values an option takes.
enum class ValueKind : unsigned char {
  count,   ///< a whole number from 0 to `largest_indent`
  on_off,  ///< true or false
  word,    ///< one of the row's words
};

/// The whole layout: what the rules take, and whether their warnings are errors.
struct Layout {
  FormatOptions format;
  bool strict = false;

  friend bool operator==(const Layout& a, const Layout& b) {
    return a.strict == b.strict && a.format.indent == b.format.indent &&
           a.format.tabs == b.format.tabs && a.format.labels == b.format.labels &&
           a.format.continuation == b.format.continuation &&
           a.format.separators == b.format.separators &&
           a.format.flat_procedures == b.format.flat_procedures &&
           a.format.keyword_case == b.format.keyword_case && a.format.spacing == b.format.spacing;
  }
};

/// One option: its values and default, its name in each front end, and its place in the layout.
struct LayoutOptionRow {
  LayoutOption option;
  ValueKind kind;
  std::span<const std::string_view> words;  ///< for `word`: the values, the default first
  std::string_view values;                  ///< the values as messages list them
  std::string_view default_value;           ///< as the front ends write it
  char short_option;                        ///< 0: none
  std::string_view long_option;             ///< without "--"
  std::string_view value_name;              ///< in the help, "N" of --indent=N; on/off: none
  std::string_view editor_config_property;  ///< empty: .editorconfig does not set it
  std::string_view server_key;              ///< empty: the server's settings do not set it
  std::string_view page_control;            ///< the page's element id; empty: no control
  /// Sets the option in a layout to `value`: a count, 0 or 1 for off or on, a word's place.
  void (*apply)(Layout& layout, int value);
  /// The option's value in a layout, as `apply` takes it.
  int (*value_in)(const Layout& layout);
};

/// A short text put together at compile time, so that a table of string views can hold it.
struct ShortConstantText {
  std::array<char, 48> bytes{};
  std::size_t size = 0;

  constexpr ShortConstantText& operator+=(std::string_view text) {
    for (const char byte : text) bytes.at(size++) = byte;
    return *this;
  }
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

/// "a number from 0 to 16", with the largest indent in place of 16, and `tail` after it.
constexpr ShortConstantText count_values_and(std::string_view tail) {
  ShortConstantText text;
  text += "a number from 0 to ";
  char digits[12]{};
  std::size_t count = 0;
  for (int rest = largest_indent; count == 0 || rest > 0; rest /= 10) {
    digits[count++] = static_cast<char>('0' + rest % 10);
  }
  while (count > 0) text += std::string_view(&digits[--count], 1);
  text += tail;
  return text;
}
inline constexpr ShortConstantText count_values = count_values_and("");

/// Every layout option, in the order the help lists them.
std::span<const LayoutOptionRow> layout_option_rows();
const LayoutOptionRow& row_of(LayoutOption option);

/// What one source of settings says of the layout: each option's value (as the rows' `apply`
/// takes it), or none where it leaves the option to weaker sources.
struct LayoutChoices {
  std::array<std::optional<int>, layout_option_count> values;

  std::optional<int>& operator[](LayoutOption option) {
    return values[static_cast<std::size_t>(option)];
  }
  const std::optional<int>& operator[](LayoutOption option) const {
    return values[static_cast<std::size_t>(option)];
  }
  friend bool operator==(const LayoutChoices&, const LayoutChoices&) = default;
};

/// Sets `option` in `choices` to the value `word` names ("4", "true", "left": as the front ends
/// write them, in lower case); false, and `choices` as it was, when it names none of its values.
bool choose(LayoutChoices& choices, LayoutOption option, std::string_view word);
/// Whether `choices` sets `option`.
bool chooses(const LayoutChoices& choices, LayoutOption option);
/// Sets in `into` each option that `stronger` sets.
void overlay(LayoutChoices& into, const LayoutChoices& stronger);

/// The defaults with each option `choices` sets in their place.
Layout layout_of(const LayoutChoices& choices);
/// The value `layout` has for `option`, as the front ends write it.
std::string value_word(const Layout& layout, LayoutOption option);

}  // namespace velt
