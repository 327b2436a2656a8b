/*
 * Checks parse_command_line by running tables of argument lists and comparing either the error
 * text or a one-line digest of the resulting options. The digest comes from summary, which turns
 * an Options into text so that a table row can state its whole expected outcome as one string.
 * Accepted lines must give an empty error and the expected digest; refused ones must give the
 * exact message and an empty digest. A separate table covers the on/off options, whose unset, on
 * and off states differ. The tests share no state, so their order does not matter.
 */
#include "veltfmt/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace velt {
namespace {

// Takes a vector by value so that a call can pass a braced list, which then lives as long as the
// parse that views it through a span. The result stays usable afterwards because Options holds its
// own strings.
ParsedCommandLine parsed(std::vector<std::string> arguments) {
  return parse_command_line(arguments);
}

std::string label_word(LabelPlacement labels) {
  switch (labels) {
    case LabelPlacement::as_written: return "as-written";
    case LabelPlacement::left: return "left";
    case LabelPlacement::block: return "block";
  }
  // Reached only by a value that is none of the enumerators. With no default label in the switch,
  // a compiler that warns about unhandled enumerators can still point here when one is added.
  return "?";
}

/// The options a command line sets, in one line, for comparing against a table.
std::string summary(const Options& o) {
  // Parts are appended in this function's order, not the command line's, so expected strings must
  // follow it: `--cont keep --lab=left -i4` gives " i4 labels=left keep". Options left at their
  // defaults add nothing, which is why an empty string stands for default options.
  std::string s;
  if (o.write) s += "w";
  if (o.list) s += "l";
  if (o.diff) s += "d";
  if (o.check) s += "c";
  if (o.null) s += "z";
  // Two views are needed: `given` tells whether an option was set at all, while `layout` holds the
  // values that follow from those choices. Reading `layout` alone could not tell a default from
  // the same value given explicitly.
  const LayoutChoices& given = o.layout;
  const Layout layout = layout_of(given);
  // An unset choice equals neither 1 nor 0, so it prints nothing. Tabs switched on hide an indent
  // given earlier: `--indent 3 -t` gives " tabs". An indent in turn hides tabs switched off, as in
  // `-i 4 --tabs=false`, which gives " i4"; " blanks" appears only where no indent was given.
  if (given[LayoutOption::tabs] == 1) {
    s += " tabs";
  } else if (given[LayoutOption::indent]) {
    s += " i" + std::to_string(layout.format.indent);
  } else if (given[LayoutOption::tabs] == 0) {
    s += " blanks";
  }
  if (given[LayoutOption::labels]) s += " labels=" + label_word(layout.format.labels);
  if (given[LayoutOption::continuation]) {
    s += layout.format.continuation == ContinuationPlacement::keep ? " keep" : " indent-continued";
  }
  // Keeps three states apart: unset prints nothing, on prints the name, off prints it after "no-".
  // Thus `--strict=false` gives " no-strict" rather than the empty string of an option not given.
  const auto on_off = [&](LayoutOption option, std::string_view name) {
    if (given[option]) s += (*given[option] != 0 ? " " : " no-") + std::string(name);
  };
  on_off(LayoutOption::separators, "s");
  on_off(LayoutOption::flat_procedures, "flat");
  on_off(LayoutOption::strict, "strict");
  // 0 can stand for "not given" without ambiguity, because `-j0` is itself refused.
  if (o.jobs != 0) s += " j" + std::to_string(o.jobs);
  if (o.stdin_filename) s += " name=" + *o.stdin_filename;
  for (const LineRange& range : o.lines) {
    s += " lines=" + std::to_string(range.first) + ":" + std::to_string(range.last);
  }
  for (const std::string& pattern : o.excludes) s += " exclude=" + pattern;
  for (const std::string& path : o.paths) s += " [" + path + "]";
  if (o.lsp) s += " lsp";
  if (o.help) s += " help";
  if (o.version) s += " version";
  return s;
}

TEST(CommandLine, ReadsShortLongBundledAndPermutedOptions) {
  struct Case {
    std::vector<std::string> arguments;
    std::string options;
  };
  // Some rows rest on less obvious rules. `-c` implies the list, hence "lc". In `-si 8` the last
  // letter of the bundle takes its value from the next argument. The long line number is the
  // largest that 64 bits hold, so it must still be read exactly. `--help -w -` is accepted
  // although `-w` on standard input is refused without the help option.
  const Case cases[] = {
      {{}, ""},
      {{"a.bas", "-w", "dir"}, "w [a.bas] [dir]"},
      {{"-wl", "x"}, "wl [x]"},
      {{"-c"}, "lc"},
      {{"-lz"}, "lz"},
      {{"--null", "-c"}, "lcz"},
      {{"-d", "-l", "-"}, "ld [-]"},
      {{"-i4"}, " i4"},
      {{"-i", "0"}, " i0"},
      {{"--indent=16"}, " i16"},
      {{"--indent", "3", "-t"}, " tabs"},  // the last of -i and -t wins
      {{"-t", "-i", "3"}, " i3"},
      {{"-si", "8", "--flat-procedures", "--strict"}, " i8 s flat strict"},
      {{"-j", "3"}, " j3"},
      {{"-j12"}, " j12"},
      {{"--jobs=1"}, " j1"},
      {{"--stdin-filename", "src/a.bas"}, " name=src/a.bas"},
      {{"--stdin-filename=-x"}, " name=-x"},
      {{"--labels=left"}, " labels=left"},
      {{"--labels", "block"}, " labels=block"},
      {{"--labels=block", "--labels", "as-written"}, " labels=as-written"},  // the last wins
      {{"--continuation=indent"}, " indent-continued"},
      {{"--cont", "keep", "--lab=left", "-i4"}, " i4 labels=left keep"},
      {{"--chec"}, "lc"},  // a prefix that only one option has
      {{"--flat"}, " flat"},
      {{"--lines=1:3"}, " lines=1:3"},
      {{"--lines", "7:7", "a.bas"}, " lines=7:7 [a.bas]"},
      {{"--lines=5:9", "--lin=1:2"}, " lines=5:9 lines=1:2"},  // each range counts
      {{"--lines=18446744073709551615:18446744073709551615"},
       " lines=18446744073709551615:18446744073709551615"},
      {{"--exclude=vendor", "t"}, " exclude=vendor [t]"},
      {{"--exclude", "lib/**/*.bi", "--ex=/gen/"}, " exclude=lib/**/*.bi exclude=/gen/"},
      {{"--", "-w", "--help"}, " [-w] [--help]"},
      {{"--help", "-w", "-"}, "w [-] help"},  // help is given even where the rest would not go
      {{"--version"}, " version"},
      {{"--lsp", "-i4"}, " i4 lsp"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine result = parse_command_line(c.arguments);
    // The expected digest doubles as the label of a failing row, here and in the on/off table.
    EXPECT_EQ(result.error, "") << c.options;
    EXPECT_EQ(summary(result.options), c.options);
  }
}

// A refused range gives the same message whatever is wrong with it: a zero, a reversed pair, a
// missing end or a number too large. Only the quoted value differs.
std::string lines_error(const std::string& value) {
  return "invalid line range '" + value +
         "' for --lines: give FIRST:LAST, line numbers from 1 with FIRST at most LAST";
}

TEST(CommandLine, RefusesWhatItCannotRunWithTheReason) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Messages are compared whole, so the order of the possibilities listed for an ambiguous prefix
  // counts too. In `-i-1` the rest of the argument is the value "-1", not another option. A lone
  // `-w` is refused because having no paths means standard input. An indent of 17 lies just past
  // the limit, 16 being accepted in the table above.
  const Case cases[] = {
      {{"-x"}, "invalid option -- 'x'"},
      {{"-wx"}, "invalid option -- 'x'"},
      {{"--frob"}, "unrecognized option '--frob'"},
      {{"--s"},
       "option '--s' is ambiguous; possibilities: '--separators' '--spacing' '--strict' "
       "'--stdin-filename'"},
      {{"--write=yes", "a"}, "option '--write' doesn't allow an argument"},
      {{"-i"}, "option '-i' requires an argument"},
      {{"--indent"}, "option '--indent' requires an argument"},
      {{"-i", "17"}, "invalid indent '17': give a number from 0 to 16"},
      {{"-i-1"}, "invalid indent '-1': give a number from 0 to 16"},
      {{"--indent=2x"}, "invalid indent '2x': give a number from 0 to 16"},
      {{"--labels=Left"}, "invalid value 'Left' for --labels: give as-written, left or block"},
      {{"--labels", "indent"},
       "invalid value 'indent' for --labels: give as-written, left or block"},
      {{"--labels"}, "option '--labels' requires an argument"},
      {{"--continuation="}, "invalid value '' for --continuation: give keep or indent"},
      {{"--continuation", "block"},
       "invalid value 'block' for --continuation: give keep or indent"},
      {{"--l"}, "option '--l' is ambiguous; possibilities: '--list' '--labels' '--lines' '--lsp'"},
      {{"--li"}, "option '--li' is ambiguous; possibilities: '--list' '--lines'"},
      {{"--lines"}, "option '--lines' requires an argument"},
      {{"--lines=0:3"}, lines_error("0:3")},
      {{"--lines=5:2"}, lines_error("5:2")},
      {{"--lines=x"}, lines_error("x")},
      {{"--lines", "3"}, lines_error("3")},
      {{"--lines=3:"}, lines_error("3:")},
      {{"--lines=:3"}, lines_error(":3")},
      {{"--lines=1:2:3"}, lines_error("1:2:3")},
      {{"--lines=-1:2"}, lines_error("-1:2")},
      {{"--lines=1:99999999999999999999"}, lines_error("1:99999999999999999999")},
      {{"--exclude="}, "invalid pattern '' for --exclude: it names no path"},
      {{"--exclude", "//"}, "invalid pattern '//' for --exclude: it names no path"},
      {{"--exclude=./"}, "invalid pattern './' for --exclude: it names no path"},
      {{"--exclude=."}, "invalid pattern '.' for --exclude: it names no path"},
      {{"-j0"}, "invalid number of jobs '0': give a number from 1 to 1024"},
      {{"-j", "many"}, "invalid number of jobs 'many': give a number from 1 to 1024"},
      {{"-w", "-c", "a"}, "--write and --check cannot be given together"},
      {{"-w", "-d", "a"}, "--write and --diff cannot be given together"},
      {{"-w"}, "--write needs files: standard input cannot be rewritten"},
      {{"-w", "a", "-"}, "--write needs files: standard input cannot be rewritten"},
      {{"-", "a", "-"}, "standard input '-' can be read only once"},
      {{"--lsp", "a"}, "--lsp takes its documents from the editor: no files, -w, -l, -c or -d"},
      {{"--lsp", "-d"}, "--lsp takes its documents from the editor: no files, -w, -l, -c or -d"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine result = parse_command_line(c.arguments);
    EXPECT_EQ(result.error, c.error);
    // In `-wx` the `w` is valid and read before the bad letter, and in `-w -c a` the conflict
    // shows only once both are known; the options must come back as defaults all the same.
    EXPECT_EQ(summary(result.options), "") << c.error;  // nothing half-applied
  }
}

TEST(CommandLine, SwitchesEachOnOffOptionOnOrOffAfterAnEqualsSign) {
  struct Case {
    std::vector<std::string> arguments;
    std::string options;
  };
  // The last setting of an option counts, whichever spelling gave it: `-s --sep=false` ends off
  // and `--separators=false -s` ends on. In `--strict false` the word is left over as a path.
  const Case cases[] = {
      {{"--tabs=false"}, " blanks"},
      {{"--tabs=true"}, " tabs"},
      {{"-t", "--tabs=false"}, " blanks"},
      {{"-i", "4", "--tabs=false"}, " i4"},
      {{"--tabs=false", "-i", "4"}, " i4"},
      {{"-i", "4", "--tabs=true"}, " tabs"},
      {{"--separators=false"}, " no-s"},
      {{"-s", "--sep=false"}, " no-s"},
      {{"--separators=false", "-s"}, " s"},
      {{"--flat-procedures=false"}, " no-flat"},
      {{"--flat=true"}, " flat"},
      {{"--strict=false"}, " no-strict"},
      {{"--strict=true"}, " strict"},
      {{"--strict", "false"}, " strict [false]"},  // the value goes after `=` only
  };
  for (const Case& c : cases) {
    const ParsedCommandLine result = parse_command_line(c.arguments);
    EXPECT_EQ(result.error, "") << c.options;
    EXPECT_EQ(summary(result.options), c.options);
  }
  // The temporary vector is itself the range, so it lives until the loop ends and the bindings
  // into it stay valid. In `-t=false` the short option takes no value, so "=" is read as the next
  // letter of the bundle and refused.
  for (const auto& [arguments, error] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--tabs=no"}, "invalid value 'no' for --tabs: give true or false"},
           {{"--separators="}, "invalid value '' for --separators: give true or false"},
           {{"--strict=False"}, "invalid value 'False' for --strict: give true or false"},
           {{"--flat-procedures=1"}, "invalid value '1' for --flat-procedures: give true or false"},
           {{"-t=false"}, "invalid option -- '='"},
       }) {
    EXPECT_EQ(parse_command_line(arguments).error, error);
  }
}

TEST(CommandLine, AValueMayLookLikeAnOptionOrAPath) {
  // The next argument is the value, whatever it looks like: as getopt takes it.
  EXPECT_EQ(summary(parsed({"--stdin-filename", "--help"}).options), " name=--help");
  // `-w` is consumed as the value of `-j` and fails as a number; it neither turns on writing nor
  // leaves `-j` without a value.
  EXPECT_EQ(parsed({"-j", "-w"}).error,
            "invalid number of jobs '-w': give a number from 1 to 1024");
}

}  // namespace
}  // namespace velt
