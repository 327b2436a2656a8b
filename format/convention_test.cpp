/*
 * Checks that the layout read from a program and the layout written by that reading agree, and
 * that a second round changes nothing. Text goes through read_convention, following turns the
 * result into options, and format_source writes by them; what the reading leaves undecided comes
 * from the options given. Small programs try the thresholds and the lines that must not count,
 * long runs of loops try the limit on openers, and generated programs repeat the round trip over
 * many option sets. The text builders are sized to the limits in the header, so changing
 * least_blocks, least_procedures or convention_bytes can change which rows hold.
 */
#include "format/convention.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/format_source.h"
#include "testing/program_generator.h"

namespace velt {
namespace {

/// "tab", "4 blanks" or "no step", then "flat", "indented" or "either".
std::string summary(const FileConvention& convention) {
  std::string text = !convention.step       ? "no step"
                     : convention.step->tab ? "tab"
                                            : std::to_string(convention.step->blanks) + " blanks";
  // The optional has three states: "either" is no value, which differs from a value of false,
  // written as "indented".
  if (!convention.flat_procedures) return text + ", either";
  return text + (*convention.flat_procedures ? ", flat" : ", indented");
}

/// `options` with what `convention` shows in place of their step and procedure bodies.
FormatOptions following(const FileConvention& convention, FormatOptions options = {}) {
  if (convention.step) {
    options.tabs = convention.step->tab;
    // A tab step holds 0 in `blanks`, so copying it as well would wipe out the indent given in
    // `options`.
    if (!convention.step->tab) options.indent = convention.step->blanks;
  }
  if (convention.flat_procedures) options.flat_procedures = *convention.flat_procedures;
  return options;
}

std::string lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

/// Three blocks, each body a step of `step` right of its opener.
std::string three_blocks(const std::string& step) {
  // FOR, IF and ELSE each open one body, which makes exactly least_blocks (3). With four blanks
  // the pairs of opener and body are 0 and 4, 4 and 8, 4 and 8, so all three agree on 4. One body
  // fewer would show no step.
  return lines({"FOR I = 1 TO 3", step + "IF I > 1 THEN", step + step + "PRINT I", step + "ELSE",
                step + step + "PRINT 0", step + "END IF", "NEXT"});
}

/// Two procedures with bodies at `body`.
std::string two_procedures(const std::string& body) {
  // Two bodies are exactly least_procedures. Procedure bodies are tallied apart from blocks, so
  // this text alone never gives a step.
  return lines(
      {"SUB A", body + "PRINT 1", "END SUB", "FUNCTION B", body + "B = 2", "END FUNCTION"});
}

/// `count` lines of a comment, about 32 bytes each.
std::string filler(std::size_t count) {
  std::string text;
  // A line is 30 bytes with its line feed, so convention_bytes / 30 is 34,952 lines, or 1,048,560
  // bytes. That leaves 16 bytes of the first MB: room for the 15 bytes of the FOR line of
  // three_blocks, but for no body. Ten lines fewer leave 316 bytes, and the 90 bytes of
  // three_blocks with four blanks fit.
  for (std::size_t i = 0; i < count; ++i) text += "' nothing to see in this line\n";
  return text;
}

struct ConventionRow {
  const char* name;
  std::string text;
  // In the words of summary(), such as "4 blanks, either".
  std::string convention;
  std::string output;  ///< what the text comes out as by its convention; empty: as it is
};

class Conventions : public ::testing::TestWithParam<ConventionRow> {};

TEST_P(Conventions, AreReadAndKept) {
  const ConventionRow& row = GetParam();
  const FileConvention convention = read_convention(row.text);
  EXPECT_EQ(summary(convention), row.convention);
  const std::string& output = row.output.empty() ? row.text : row.output;
  EXPECT_EQ(format_source(row.text, following(convention)).text, output);
  // The output is read anew instead of reusing `convention`, because it can show more than the
  // input did: the "Mixed" text shows no step, but once laid out all four of its bodies stand two
  // blanks in.
  EXPECT_EQ(format_source(output, following(read_convention(output))).text, output)
      << "a second reading keeps the layout";
}

// Rows without a step come out in the default of two blanks, and undecided procedures with
// indented bodies. "FourOfFiveAgree" meets the share exactly: 4 * 100 is 5 * 80. "Mixed" has 2 of
// 4, and 200 is below 320. In "AMetacommandBranchIsNoBody" the first $ELSE has the level of a body
// of SUB A (X); were it tallied, it and PRINT would be two bodies at their header's column, and
// the text would read as flat.
INSTANTIATE_TEST_SUITE_P(
    Convention, Conventions,
    ::testing::Values(
        ConventionRow{"TwoBlanks", three_blocks("  "), "2 blanks, either", ""},
        ConventionRow{"ThreeBlanks", three_blocks("   "), "3 blanks, either", ""},
        ConventionRow{"FourBlanks", three_blocks("    "), "4 blanks, either", ""},
        ConventionRow{"EightBlanks", three_blocks("        "), "8 blanks, either", ""},
        ConventionRow{"Tabs", three_blocks("\t"), "tab, either", ""},
        ConventionRow{"TabsWithCrLfAndAByteOrderMark",
                      "\xEF\xBB\xBF"
                      "DO\r\n\tIF A THEN\r\n\t\tB\r\n\tEND IF\r\n\tWHILE C\r\n"
                      "\t\tD\r\n\tWEND\r\nLOOP\r\n",
                      "tab, either", ""},
        ConventionRow{"FlatProcedures", two_procedures("") + three_blocks("    "), "4 blanks, flat",
                      ""},
        ConventionRow{"IndentedProcedures", two_procedures("    ") + three_blocks("    "),
                      "4 blanks, indented", ""},
        ConventionRow{
            "OneProcedureIsTooFew", lines({"SUB A", "PRINT 1", "END SUB"}) + three_blocks("    "),
            "4 blanks, either", lines({"SUB A", "    PRINT 1", "END SUB"}) + three_blocks("    ")},
        ConventionRow{"ProceduresWithoutBlocks", two_procedures("\t"), "no step, indented",
                      two_procedures("  ")},
        ConventionRow{
            "TooShort",
            lines({"FOR I = 1 TO 3", "    IF I THEN", "        PRINT I", "    END IF", "NEXT"}),
            "no step, either",
            lines({"FOR I = 1 TO 3", "  IF I THEN", "    PRINT I", "  END IF", "NEXT"})},
        ConventionRow{"Mixed",
                      lines({"DO", "    A", "LOOP", "DO", "  B", "LOOP", "DO", "    C", "LOOP",
                             "DO", "  D", "LOOP"}),
                      "no step, either",
                      lines({"DO", "  A", "LOOP", "DO", "  B", "LOOP", "DO", "  C", "LOOP", "DO",
                             "  D", "LOOP"})},
        ConventionRow{"FourOfFiveAgree",
                      lines({"DO", "    A", "LOOP", "DO", "    B", "LOOP", "DO", "\tC", "LOOP",
                             "DO", "    D", "LOOP", "DO", "    E", "LOOP"}),
                      "4 blanks, either",
                      lines({"DO", "    A", "LOOP", "DO", "    B", "LOOP", "DO", "    C", "LOOP",
                             "DO", "    D", "LOOP", "DO", "    E", "LOOP"})},
        ConventionRow{"UnindentedShowsNoStep", three_blocks(""), "no step, either",
                      three_blocks("  ")},
        ConventionRow{"ShowsOnlyAfterOneMegabyte",
                      filler(convention_bytes / 30) + three_blocks("    "), "no step, either",
                      filler(convention_bytes / 30) + three_blocks("  ")},
        ConventionRow{"ShowsJustBeforeOneMegabyte",
                      filler(convention_bytes / 30 - 10) + three_blocks("    "), "4 blanks, either",
                      ""},
        // What the layout may leave as written tells nothing: labels in the first column, a
        // comment before the body, continued lines, lines with formatting off, and the CASE
        // lines of a SELECT.
        ConventionRow{"LabelsCommentsAndContinuedLinesAside",
                      lines({"DO", "Again: A", "    B", "LOOP", "FOR I = 1 _", "  TO 3", "' first",
                             "    C", "NEXT", "WHILE D", "10 E", "WEND", "SELECT CASE F", "CASE 1",
                             "    G", "END SELECT"}),
                      "no step, either",
                      lines({"DO", "Again: A", "  B", "LOOP", "FOR I = 1 _", "  TO 3", "  ' first",
                             "  C", "NEXT", "WHILE D", "10 E", "WEND", "SELECT CASE F", "  CASE 1",
                             "    G", "END SELECT"})},
        ConventionRow{"SelectCasesAtTheSelectsLevel",
                      lines({"SELECT CASE A", "CASE 1", "    B", "CASE 2", "    C", "CASE ELSE",
                             "    D", "END SELECT"}),
                      "4 blanks, either",
                      lines({"SELECT CASE A", "    CASE 1", "        B", "    CASE 2", "        C",
                             "    CASE ELSE", "        D", "END SELECT"})},
        ConventionRow{
            "FormatOffAside",
            "'$FORMAT:OFF\n" + three_blocks("      ") + "'$FORMAT:ON\n" + three_blocks("   "),
            "3 blanks, either", ""},
        // A $ELSE stands at its $IF's level, whatever the procedure before it opened.
        ConventionRow{"AMetacommandBranchIsNoBody",
                      lines({"FOR I = 1 TO 2", "FOR K = 1 TO 2", "$IF A THEN", "SUB A (X)", "$ELSE",
                             "SUB A", "PRINT"}),
                      "no step, either",
                      lines({"FOR I = 1 TO 2", "  FOR K = 1 TO 2", "    $IF A THEN", "  SUB A (X)",
                             "    $ELSE", "  SUB A", "    PRINT"})},
        ConventionRow{"Binary", three_blocks("    ") + std::string(1, '\0'), "no step, either",
                      ""}));

/// `count` loops whose bodies stand a `step` right of them.
std::string loops(std::size_t count, const std::string& step) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "DO\n" + step + "A\nLOOP\n";
  return text;
}

TEST(Convention, IsReadFromTheFirstBlockOpeners) {
  // Reading stops at opener 2,000, before any loop with blanks. Over the whole text 6,000 of 8,000
  // bodies, or 75%, would have four blanks, too few to agree, and the result would be "no step".
  // Both texts are far below one MB, so the byte limit plays no part.
  EXPECT_EQ(summary(read_convention(loops(convention_openers, "\t") +
                                    loops(3 * convention_openers, "    "))),
            "tab, either");
  // With the steps swapped the answer swaps too, so it follows the order in the text and not a
  // preference for tabs.
  EXPECT_EQ(summary(read_convention(loops(convention_openers, "    ") +
                                    loops(3 * convention_openers, "\t"))),
            "4 blanks, either");
}

// The reading is stable: a program laid out by its convention, over what options give, reads
// the same convention, and a second layout changes nothing.
TEST(GeneratedPrograms, ReadTheConventionTheirLayoutHas) {
  const std::vector<FormatOptions> option_sets = every_option_set();
  std::size_t indented = 0;
  std::size_t steps_read = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    // Consecutive seeds take the option sets in turn; the list must not be empty, as its size is
    // the divisor.
    const FormatOptions& options = option_sets[seed % option_sets.size()];
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const GeneratedProgram program = generated_program(seed, options);
    const FileConvention expected = read_convention(program.expected);
    indented += options.tabs || options.indent != 0 ? 1 : 0;
    steps_read += expected.step ? 1 : 0;
    // A program with too few bodies shows no step, so a missing one is no failure here; the count
    // after the loop limits how many may lack it.
    if (expected.step) {
      EXPECT_EQ(expected.step->tab, options.tabs);
      if (!options.tabs) {
        EXPECT_EQ(expected.step->blanks, options.indent);
      }
    }
    // Without indentation, flat and indented bodies look alike.
    if (expected.flat_procedures && (options.tabs || options.indent != 0)) {
      EXPECT_EQ(*expected.flat_procedures, options.flat_procedures);
    }
    // Each text needs only to be stable under a second layout; none is compared with
    // program.expected here.
    for (const std::string& input : {program.input, program.expected, token_soup(seed)}) {
      const FormatOptions first = following(read_convention(input), options);
      const std::string once = format_source(input, first).text;
      // `once` may show a step that `input` did not. It must then be the one `options` supplied,
      // or this second layout would move the lines.
      const FormatOptions second = following(read_convention(once), options);
      EXPECT_EQ(format_source(once, second).text, once);
    }
    // EXPECT failures do not end the loop, so this stops at the first failing seed, which the
    // trace names.
    if (HasFailure()) break;
  }
  // At least 90% in whole numbers: of 360 indented programs, 324 must show a step. Without this
  // the checks on expected.step could pass by never running.
  EXPECT_GE(steps_read * 10, indented * 9) << "most programs show the step they are laid out in";
}

}  // namespace
}  // namespace velt
