/*
 * Translates the words front ends write into layout settings and back, with one constant table as
 * the only source of truth. `choose` turns a word into an integer, either a count or the word's
 * position in its row, and stores it in the caller's choices. Sources are merged by `overlay`,
 * weakest first, and `layout_of` then passes each stored integer to its row's `apply` on a default
 * layout. `value_word` goes the other way through the row's `value_in`.
 */
#include "settings/layout_options.h"

#include <charconv>
#include <iterator>

namespace velt {
namespace {

// The order matters: "false" sits at 0 and "true" at 1, the integers that the on/off rows test
// with `value != 0` and return from a bool.
constexpr std::string_view on_off_words[] = {"false", "true"};
// A word's position here is also its index into `label_places`, so a new word needs its placement
// at the same position there. The same holds for the three pairs of arrays after this one.
constexpr std::string_view label_words[] = {"as-written", "left", "block"};
constexpr std::string_view continuation_words[] = {"keep", "indent"};
constexpr std::string_view case_words[] = {"keep", "upper", "lower", "camel"};
constexpr std::string_view spacing_words[] = {"keep", "normal"};
// The placements the words name, in the same order.
constexpr LabelPlacement label_places[] = {LabelPlacement::as_written, LabelPlacement::left,
                                           LabelPlacement::block};
constexpr ContinuationPlacement continuation_places[] = {ContinuationPlacement::keep,
                                                         ContinuationPlacement::indent};
constexpr KeywordCase case_places[] = {KeywordCase::keep, KeywordCase::upper, KeywordCase::lower,
                                       KeywordCase::camel};
constexpr Spacing spacing_places[] = {Spacing::keep, Spacing::normal};

// The inverse of `places[value]`: `LabelPlacement::block` gives 2, which is where "block" stands
// in `label_words`.
template <typename Place, std::size_t count>
constexpr int index_of(const Place (&places)[count], Place place) {
  for (std::size_t at = 0; at < count; ++at) {
    if (places[at] == place) return static_cast<int>(at);
  }
  // A place that is not listed reads as the first one, so the result is still a valid index into
  // the row's words.
  return 0;
}

// Adding an option: its name in LayoutOption, a row here, the rule in format/, its control on
// the page, and the documentation (which a test holds to this table).
constexpr LayoutOptionRow rows[] = {
    {LayoutOption::indent,
     ValueKind::count,
     {},
     count_values.view(),
     "2",
     'i',
     "indent",
     "N",
     "indent_size",
     "indent",
     "indent",
     [](Layout& layout, int value) { layout.format.indent = value; },
     [](const Layout& layout) { return layout.format.indent; }},
    {LayoutOption::tabs, ValueKind::on_off, on_off_words, "true or false", "false", 't', "tabs", "",
     "indent_style", "tabs", "tabs",
     [](Layout& layout, int value) { layout.format.tabs = value != 0; },
     [](const Layout& layout) { return int{layout.format.tabs}; }},
    {LayoutOption::labels, ValueKind::word, label_words, "as-written, left or block", "as-written",
     0, "labels", "PLACE", "veltfmt_labels", "labels", "labels",
     [](Layout& layout, int value) { layout.format.labels = label_places[value]; },
     [](const Layout& layout) { return index_of(label_places, layout.format.labels); }},
    {LayoutOption::continuation, ValueKind::word, continuation_words, "keep or indent", "keep", 0,
     "continuation", "HOW", "veltfmt_continuation", "continuation", "continuation",
     [](Layout& layout, int value) { layout.format.continuation = continuation_places[value]; },
     [](const Layout& layout) {
       return index_of(continuation_places, layout.format.continuation);
     }},
    {LayoutOption::separators, ValueKind::on_off, on_off_words, "true or false", "false", 's',
     "separators", "", "veltfmt_separators", "separators", "separators",
     [](Layout& layout, int value) { layout.format.separators = value != 0; },
     [](const Layout& layout) { return int{layout.format.separators}; }},
    {LayoutOption::flat_procedures, ValueKind::on_off, on_off_words, "true or false", "false", 0,
     "flat-procedures", "", "veltfmt_flat_procedures", "flatProcedures", "flat-procedures",
     [](Layout& layout, int value) { layout.format.flat_procedures = value != 0; },
     [](const Layout& layout) { return int{layout.format.flat_procedures}; }},
    {LayoutOption::keyword_case, ValueKind::word, case_words, "keep, upper, lower or camel", "keep",
     0, "case", "CASE", "veltfmt_case", "case", "case",
     [](Layout& layout, int value) { layout.format.keyword_case = case_places[value]; },
     [](const Layout& layout) { return index_of(case_places, layout.format.keyword_case); }},
    {LayoutOption::spacing, ValueKind::word, spacing_words, "keep or normal", "keep", 0, "spacing",
     "SPACING", "veltfmt_spacing", "spacing", "spacing",
     [](Layout& layout, int value) { layout.format.spacing = spacing_places[value]; },
     [](const Layout& layout) { return index_of(spacing_places, layout.format.spacing); }},
    {LayoutOption::strict, ValueKind::on_off, on_off_words, "true or false", "false", 0, "strict",
     "", "", "strict", "strict", [](Layout& layout, int value) { layout.strict = value != 0; },
     [](const Layout& layout) { return int{layout.strict}; }},
};
// Counts the rows only, so a new option without a row stops the build; that no option has two rows
// is left to the unit test.
static_assert(std::size(rows) == layout_option_count);

/// A whole number from 0 to `largest_indent`, in decimal digits and nothing else.
std::optional<int> count_named(std::string_view word) {
  int value = 0;
  // `from_chars` takes neither a leading space nor a "+", so "+2" is an error, as is a number too
  // large for int. "2x" parses as 2 but leaves `end` before the "x", and "-1" parses in full,
  // hence the separate checks for the end and the sign.
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc{} || end != word.data() + word.size() || value < 0 ||
      value > largest_indent) {
    return std::nullopt;
  }
  return value;
}

/// The place of `word` among the row's words.
std::optional<int> word_index(const LayoutOptionRow& row, std::string_view word) {
  // The comparison is exact, letter case included. For the keyword case row "lower" gives 2, which
  // `apply` uses to index `case_places`.
  for (std::size_t at = 0; at < row.words.size(); ++at) {
    if (row.words[at] == word) return static_cast<int>(at);
  }
  return std::nullopt;
}

}  // namespace

// The span views a constant with static storage, so it and the references from `row_of` stay valid
// for the whole run.
std::span<const LayoutOptionRow> layout_option_rows() { return rows; }

const LayoutOptionRow& row_of(LayoutOption option) {
  // Searched by option, not indexed by the enum's value, so the rows can be put in another order
  // for the help.
  for (const LayoutOptionRow& row : rows) {
    if (row.option == option) return row;
  }
  return rows[0];  // every option has its row
}

bool choose(LayoutChoices& choices, LayoutOption option, std::string_view word) {
  const LayoutOptionRow& row = row_of(option);
  // On/off options take the word path too, since their row lists "false" and "true".
  const std::optional<int> value =
      row.kind == ValueKind::count ? count_named(word) : word_index(row, word);
  // Stored only on success, so a refused word leaves an earlier choice standing.
  if (value) choices[option] = value;
  return value.has_value();
}

bool chooses(const LayoutChoices& choices, LayoutOption option) {
  return choices[option].has_value();
}

void overlay(LayoutChoices& into, const LayoutChoices& stronger) {
  for (std::size_t at = 0; at < layout_option_count; ++at) {
    // Tests whether a value is present, not whether it is nonzero: a stronger "false", stored as
    // 0, still replaces a weaker "true".
    if (stronger.values[at]) into.values[at] = stronger.values[at];
  }
}

Layout layout_of(const LayoutChoices& choices) {
  Layout layout;
  for (const LayoutOptionRow& row : rows) {
    // `apply` may index an array with the value, so it must be one that `choose` can produce for
    // this row. Each row writes a field of its own, so the order of the rows does not affect the
    // result.
    if (const std::optional<int>& value = choices[row.option]) row.apply(layout, *value);
  }
  return layout;
}

std::string value_word(const Layout& layout, LayoutOption option) {
  const LayoutOptionRow& row = row_of(option);
  const int value = row.value_in(layout);
  // A count comes back in its shortest form: "04" was stored as 4 and is written "4".
  if (row.kind == ValueKind::count) return std::to_string(value);
  return std::string(row.words[static_cast<std::size_t>(value)]);
}

}  // namespace velt
