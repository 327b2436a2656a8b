#include "lsp/layout_edits.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velt::lsp {

void PrintTo(const LineEdit& edit, std::ostream* out) {
  *out << "[" << edit.first << ", " << edit.end << ") " << ::testing::PrintToString(edit.text);
}

namespace {

struct EditRow {
  const char* name;
  std::string input;
  std::vector<LineEdit> edits;
  FormatOptions options = {};
};

class Edits : public ::testing::TestWithParam<EditRow> {};

TEST_P(Edits, ChangeOnlyTheLinesThatDiffer) {
  const EditRow& row = GetParam();
  const FormatResult layout = format_source_with_edits(row.input, row.options);
  const std::vector<LineEdit> edits = layout_edits(layout);
  EXPECT_EQ(edits, row.edits);
  // Applied from the last, the edits give the layout.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < row.input.size();) {
    const std::size_t end = std::min(row.input.find('\n', at), row.input.size() - 1) + 1;
    lines.push_back(row.input.substr(at, end - at));
    at = end;
  }
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(edit->first),
                lines.begin() + static_cast<std::ptrdiff_t>(edit->end));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(edit->first), edit->text);
  }
  std::string applied;
  for (const std::string& line : lines) applied += line;
  EXPECT_EQ(applied, layout.text);
}

FormatOptions with_separators() {
  FormatOptions options;
  options.separators = true;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    LayoutEdits, Edits,
    ::testing::Values(
        EditRow{"NoneWhenLaidOut", "FOR I = 1 TO 2\n  PRINT I\nNEXT\n", {}},
        EditRow{"OneLine", "FOR I = 1 TO 2\nPRINT I\nNEXT\n", {{1, 2, "  PRINT I\n"}}},
        EditRow{"CrLfKept", "IF A THEN\r\nB\r\nEND IF\r\n", {{1, 2, "  B\r\n"}}},
        EditRow{"TwoApart", "DO\nA\n  B\nC\nLOOP\n", {{1, 2, "  A\n"}, {3, 4, "  C\n"}}},
        EditRow{"ARunTogether", "DO\nA\nB\nLOOP\n", {{1, 3, "  A\n  B\n"}}},
        EditRow{"BlanksOnTheLastLineGo", "A\n   ", {{1, 2, ""}}},
        EditRow{"InsertedSeparator",
                "SUB A\nEND SUB\n",
                {{0, 0, "'----\n"}, {1, 1, "'----\n"}},
                with_separators()},
        EditRow{"BinaryHasNone", std::string("A\0\n  B\n", 7), {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velt::lsp
