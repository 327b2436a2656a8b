/*
 * Each helper default-constructs a FormatOptions, sets one field and returns it by value. Helpers
 * therefore do not combine: a test that needs two changes sets the second field on the returned
 * copy. A field not named keeps whatever default FormatOptions gives it.
 */
#pragma once
// Layout options that differ from the defaults in one way, for the tests.

#include "format/format_source.h"

namespace velt {

inline FormatOptions indented(int indent) {
  FormatOptions options;
  options.indent = indent;
  return options;
}

inline FormatOptions with_tabs() {
  FormatOptions options;
  options.tabs = true;
  return options;
}

inline FormatOptions with_labels(LabelPlacement labels) {
  FormatOptions options;
  options.labels = labels;
  return options;
}

inline FormatOptions with_continuation(ContinuationPlacement continuation) {
  FormatOptions options;
  options.continuation = continuation;
  return options;
}

inline FormatOptions with_separators() {
  FormatOptions options;
  options.separators = true;
  return options;
}

inline FormatOptions with_flat_procedures() {
  FormatOptions options;
  options.flat_procedures = true;
  return options;
}

}  // namespace velt
