#include "settings/layout_options.h"

#include <charconv>

namespace velt {
namespace {

constexpr std::string_view on_off_words[] = {"false", "true"};
constexpr std::string_view label_words[] = {"as-written", "left", "block"};
constexpr std::string_view continuation_words[] = {"keep", "indent"};
// The placements the words name, in the same order.
constexpr LabelPlacement label_places[] = {LabelPlacement::as_written, LabelPlacement::left,
                                           LabelPlacement::block};
constexpr ContinuationPlacement continuation_places[] = {ContinuationPlacement::keep,
                                                         ContinuationPlacement::indent};

template <typename Place, std::size_t count>
std::size_t index_of(const Place (&places)[count], Place place) {
  for (std::size_t at = 0; at < count; ++at) {
    if (places[at] == place) return at;
  }
  return 0;
}

// Adding an option: a row here, its field in LayoutChoices (with choose, chooses, overlay,
// layout_of and value_word), the rule in format/, and the documentation.
constexpr LayoutOptionRow rows[] = {
    {LayoutOption::indent,
     ValueKind::count,
     {},
     "a number from 0 to 16",
     "2",
     'i',
     "indent",
     "N",
     "indent_size",
     "indent",
     "indent"},
    {LayoutOption::tabs, ValueKind::on_off, on_off_words, "true or false", "false", 't', "tabs", "",
     "indent_style", "tabs", "tabs"},
    {LayoutOption::labels, ValueKind::word, label_words, "as-written, left or block", "as-written",
     0, "labels", "PLACE", "veltfmt_labels", "labels", "labels"},
    {LayoutOption::continuation, ValueKind::word, continuation_words, "keep or indent", "keep", 0,
     "continuation", "HOW", "veltfmt_continuation", "continuation", "continuation"},
    {LayoutOption::separators, ValueKind::on_off, on_off_words, "true or false", "false", 's',
     "separators", "", "veltfmt_separators", "separators", "separators"},
    {LayoutOption::flat_procedures, ValueKind::on_off, on_off_words, "true or false", "false", 0,
     "flat-procedures", "", "veltfmt_flat_procedures", "flatProcedures", "flat-procedures"},
    {LayoutOption::strict, ValueKind::on_off, on_off_words, "true or false", "false", 0, "strict",
     "", "", "strict", "strict"},
};

/// A whole number from 0 to `largest_indent`, in decimal digits and nothing else.
std::optional<int> count_named(std::string_view word) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc{} || end != word.data() + word.size() || value < 0 ||
      value > largest_indent) {
    return std::nullopt;
  }
  return value;
}

/// The place of `word` among the row's words.
std::optional<std::size_t> word_index(const LayoutOptionRow& row, std::string_view word) {
  for (std::size_t at = 0; at < row.words.size(); ++at) {
    if (row.words[at] == word) return at;
  }
  return std::nullopt;
}

}  // namespace

std::span<const LayoutOptionRow> layout_option_rows() { return rows; }

const LayoutOptionRow& row_of(LayoutOption option) {
  for (const LayoutOptionRow& row : rows) {
    if (row.option == option) return row;
  }
  return rows[0];  // every option has its row
}

bool choose(LayoutChoices& choices, LayoutOption option, std::string_view word) {
  const LayoutOptionRow& row = row_of(option);
  if (row.kind == ValueKind::count) {
    const std::optional<int> count = count_named(word);
    if (count) choices.indent = count;
    return count.has_value();
  }
  const std::optional<std::size_t> index = word_index(row, word);
  if (!index) return false;
  const bool on = *index == 1;
  switch (option) {
    case LayoutOption::indent: break;
    case LayoutOption::tabs: choices.tabs = on; break;
    case LayoutOption::separators: choices.separators = on; break;
    case LayoutOption::flat_procedures: choices.flat_procedures = on; break;
    case LayoutOption::strict: choices.strict = on; break;
    case LayoutOption::labels: choices.labels = label_places[*index]; break;
    case LayoutOption::continuation: choices.continuation = continuation_places[*index]; break;
  }
  return true;
}

bool chooses(const LayoutChoices& choices, LayoutOption option) {
  switch (option) {
    case LayoutOption::indent: return choices.indent.has_value();
    case LayoutOption::tabs: return choices.tabs.has_value();
    case LayoutOption::labels: return choices.labels.has_value();
    case LayoutOption::continuation: return choices.continuation.has_value();
    case LayoutOption::separators: return choices.separators.has_value();
    case LayoutOption::flat_procedures: return choices.flat_procedures.has_value();
    case LayoutOption::strict: return choices.strict.has_value();
  }
  return false;
}

void overlay(LayoutChoices& into, const LayoutChoices& stronger) {
  const auto take = [](auto& weaker, const auto& given) {
    if (given) weaker = given;
  };
  take(into.indent, stronger.indent);
  take(into.tabs, stronger.tabs);
  take(into.labels, stronger.labels);
  take(into.continuation, stronger.continuation);
  take(into.separators, stronger.separators);
  take(into.flat_procedures, stronger.flat_procedures);
  take(into.strict, stronger.strict);
}

Layout layout_of(const LayoutChoices& choices) {
  Layout layout;
  FormatOptions& format = layout.format;
  format.indent = choices.indent.value_or(format.indent);
  format.tabs = choices.tabs.value_or(format.tabs);
  format.labels = choices.labels.value_or(format.labels);
  format.continuation = choices.continuation.value_or(format.continuation);
  format.separators = choices.separators.value_or(format.separators);
  format.flat_procedures = choices.flat_procedures.value_or(format.flat_procedures);
  layout.strict = choices.strict.value_or(false);
  return layout;
}

std::string value_word(const Layout& layout, LayoutOption option) {
  const LayoutOptionRow& row = row_of(option);
  const auto on_off = [](bool on) { return std::string(on ? "true" : "false"); };
  switch (option) {
    case LayoutOption::indent: return std::to_string(layout.format.indent);
    case LayoutOption::tabs: return on_off(layout.format.tabs);
    case LayoutOption::separators: return on_off(layout.format.separators);
    case LayoutOption::flat_procedures: return on_off(layout.format.flat_procedures);
    case LayoutOption::strict: return on_off(layout.strict);
    case LayoutOption::labels:
      return std::string(row.words[index_of(label_places, layout.format.labels)]);
    case LayoutOption::continuation:
      return std::string(row.words[index_of(continuation_places, layout.format.continuation)]);
  }
  return {};
}

}  // namespace velt
