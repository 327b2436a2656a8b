/*
 * Builds program models from small BASIC sources held in memory and compares what they found with
 * text. The describe function prints a model's symbols in order of declaration, written cuts each
 * occurrence out of its source, and paths_of lists the files, so an expected value is a short
 * string or list. The table covers declaring, typing and scoping within one file; the tests after
 * it go across includes, look up offsets and build the same model again. The last one edits random
 * programs and holds each rebuilt model against a fresh one.
 */
#include "program/program_model.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "testing/memory_source_files.h"

namespace velt::program {
namespace {

using MemoryFiles = MemorySourceFiles;

// A place counts bytes from the start of its file and leaves out its end, so 10 to 15 is five
// characters. The view points into the text the model refers to and is good only while that text
// lives.
std::string_view written(const ProgramModel& model, const Place& place) {
  return std::string_view(*model.files()[place.file].text)
      .substr(place.begin, place.end - place.begin);
}

/// Each symbol on a line: its kind, name, type, the procedure it belongs to, and every
/// occurrence as written, a declaring one marked with "*".
std::string describe(const ProgramModel& model) {
  // Indices are sorted, not the symbols, because scope and occurrences_of go by a symbol's index
  // in the model.
  std::vector<std::uint32_t> order(model.symbols().size());
  for (std::uint32_t index = 0; index < order.size(); ++index) order[index] = index;
  // File index first, then offset, so a symbol declared late comes late even if it is used early:
  // in the row with GOTO Done, x is listed before Done, whose label stands further down. Symbols
  // with the same place keep the model's order.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Place& first = model.symbols()[a].declaration;
    const Place& second = model.symbols()[b].declaration;
    return first.file != second.file ? first.file < second.file : first.begin < second.begin;
  });
  std::string out;
  for (const std::uint32_t index : order) {
    const Symbol& symbol = model.symbols()[index];
    out += std::string(kind_name(symbol.kind)) + " " + symbol.name;
    if (!symbol.type.empty()) out += " " + symbol.type;
    // The scope is itself the index of a symbol, the procedure's, except for module_scope, which
    // must be ruled out before the lookup.
    if (symbol.scope != module_scope) out += " in " + model.symbols()[symbol.scope].name;
    if (symbol.shared) out += " shared";
    out += ":";
    for (const Occurrence& occurrence : model.occurrences_of(index)) {
      out += " ";
      // Taken from the source and not from the symbol, so that letter case and suffix show: x = 1
      // with PRINT X gives x* X for one symbol.
      out += written(model, occurrence.place);
      if (occurrence.declares) out += "*";
    }
    out += "\n";
  }
  return out;
}

std::string describe_program(const std::string& text) {
  MemoryFiles files;
  files.put("/p/main.bas", text);
  ProgramModel model;
  model.build("/p/main.bas", files);
  return describe(model);
}

struct ModelCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* text;
  const char* expected;
};

class ModelTable : public testing::TestWithParam<ModelCase> {};

TEST_P(ModelTable, DeclaresAndUses) {
  EXPECT_EQ(describe_program(GetParam().text), GetParam().expected) << GetParam().text;
}

// The rows pin down when two spellings are one symbol. A suffix that agrees with the type joins
// the name, so count% is the count of DIM count AS INTEGER, while a$ and a% stay apart, as do the
// array v and the scalar v. A variable in a procedure is local unless DIM SHARED, COMMON SHARED or
// a SHARED statement ties it to the module's. With a SHARED statement the module's own naming is
// the declaration, even further down; the statement declares only if the module never names the
// variable.
const ModelCase model_cases[] = {
    {"first_use", "x = 1\nPRINT X\n", "variable x SINGLE: x* X\n"},
    {"dim_as", "DIM count AS INTEGER\nCOUNT = count% + 1\n",
     "variable count INTEGER: count* COUNT count%\n"},
    {"suffixes_apart", "a$ = \"\"\na% = 1\nPRINT a$; a%\n",
     "variable a$ STRING: a$* a$\nvariable a% INTEGER: a%* a%\n"},
    {"defint_range", "DEFINT I-K\nDIM j\ni = j\n",
     "variable j INTEGER: j* j\nvariable i INTEGER: i*\n"},
    {"defint_bare_and_suffix", "DEFINT A-Z\nn = 1\nPRINT n%\n", "variable n INTEGER: n* n%\n"},
    {"scalar_and_array", "DIM v(10)\nv = 1\nv(2) = v\n",
     "array v SINGLE: v* v\nvariable v SINGLE: v* v\n"},
    {"sub_scope", "x = 1\nSUB Show (x)\n  PRINT x\n  y = 2\nEND SUB\n",
     "variable x SINGLE: x*\nSUB Show: Show*\nparameter x SINGLE in Show: x* x\n"
     "variable y SINGLE in Show: y*\n"},
    {"dim_shared", "DIM SHARED total AS LONG\nSUB Add\n  total = total + 1\nEND SUB\n",
     "variable total LONG shared: total* total total\nSUB Add: Add*\n"},
    {"shared_statement", "n = 1\nSUB S\n  SHARED n\n  n = 2\n  m = 3\nEND SUB\n",
     "variable n SINGLE: n* n n\nSUB S: S*\nvariable m SINGLE in S: m*\n"},
    {"shared_before_the_modules_first_use", "SUB S\n  SHARED n\n  n = 2\nEND SUB\nn = 1\nS\n",
     "SUB S: S* S\nvariable n SINGLE: n n n*\n"},
    {"shared_is_spelled_as_the_module_declares_it", "SUB S\n  SHARED COUNT\nEND SUB\nDIM Count\n",
     "SUB S: S*\nvariable Count SINGLE: COUNT Count*\n"},
    {"shared_before_the_modules_dim", "SUB S\n  SHARED t AS LONG\nEND SUB\nDIM t AS LONG\nt = 1\n",
     "SUB S: S*\nvariable t LONG: t t* t\n"},
    {"shared_before_the_modules_redim", "SUB S\n  SHARED a()\nEND SUB\nREDIM a(3)\n",
     "SUB S: S*\narray a SINGLE: a a*\n"},
    {"shared_and_never_named_by_the_module", "SUB S\n  SHARED z\n  z = 1\nEND SUB\n",
     "SUB S: S*\nvariable z SINGLE: z* z\n"},
    {"shared_in_two_procedures_first",
     "SUB A\n  SHARED k\nEND SUB\nSUB B\n  SHARED k\nEND SUB\nk = 0\n",
     "SUB A: A*\nSUB B: B*\nvariable k SINGLE: k k k*\n"},
    {"static_local", "SUB Tick\n  STATIC calls AS INTEGER\n  calls = calls + 1\nEND SUB\nTick\n",
     "SUB Tick: Tick* Tick\nvariable calls INTEGER in Tick: calls* calls calls\n"},
    {"declare_then_sub",
     "DECLARE SUB Greet (who$)\nCALL greet(\"a\")\nSUB Greet (who$)\n  PRINT who$\nEND SUB\n",
     "SUB Greet: Greet* greet Greet*\nparameter who$ STRING in Greet: who$* who$\n"},
    {"function_suffix_and_result",
     "PRINT Twice%(2)\nFUNCTION Twice% (n AS INTEGER)\n  Twice% = n * 2\nEND FUNCTION\n",
     "FUNCTION Twice% INTEGER: Twice% Twice%* Twice%\nparameter n INTEGER in Twice%: n* n\n"},
    {"def_fn", "DEF FNArea (r) = 3.14 * r * r\nr = 2\nPRINT FNArea(r)\n",
     "DEF FN FNArea SINGLE: FNArea* FNArea\nparameter r SINGLE in FNArea: r* r r\n"
     "variable r SINGLE: r* r\n"},
    {"declare_library",
     "DECLARE LIBRARY\n  FUNCTION GetTicks& (BYVAL n AS LONG)\nEND DECLARE\nt = GetTicks&(1)\n",
     "DECLARE GetTicks& LONG: GetTicks&* GetTicks&\nvariable t SINGLE: t*\n"},
    {"type_and_fields",
     "TYPE Pt\n  x AS INTEGER\n  y AS INTEGER\nEND TYPE\nDIM p AS Pt\np.x = 1\nPRINT p.Y\n",
     "TYPE Pt: Pt* Pt\nfield x INTEGER: x* x\nfield y INTEGER: y* Y\n"
     "variable p Pt: p* p p\n"},
    {"dot_without_type", "my.value = 1\nPRINT my.value\n",
     "variable my.value SINGLE: my.value* my.value\n"},
    {"field_of_array_element",
     "TYPE Cell\n  v AS LONG\nEND TYPE\nDIM grid(5) AS Cell\ngrid(1).v = 2\n",
     "TYPE Cell: Cell* Cell\nfield v LONG: v* v\narray grid Cell: grid* grid\n"},
    {"qb64_type_fields", "TYPE Pair\n  AS LONG a, b\nEND TYPE\n",
     "TYPE Pair: Pair*\nfield a LONG: a*\nfield b LONG: b*\n"},
    {"type_named_like_a_keyword",
     "TYPE Point\n  x AS INTEGER\nEND TYPE\nDIM p AS Point\np.x = 1\nPRINT POINT(1, 2)\n",
     "TYPE Point: Point* Point\nfield x INTEGER: x* x\nvariable p Point: p* p\n"},
    {"field_named_like_a_keyword",
     "TYPE Shape\n  Type AS INTEGER\n  Name AS STRING * 8\nEND TYPE\nDIM s AS Shape\n"
     "s.type = 2\nPRINT s.Name\n",
     "TYPE Shape: Shape* Shape\nfield Type INTEGER: Type* type\nfield Name STRING * 8: Name* Name\n"
     "variable s Shape: s* s s\n"},
    {"type_keywords_stay_keywords", "TYPE Integer\nTYPE AS LONG\nTYPE Point AS LONG\n", ""},
    {"constants", "CONST MAX = 10, TITLE$ = \"x\"\nSUB S\n  PRINT max; title$\nEND SUB\n",
     "CONST MAX SINGLE: MAX* max\nCONST TITLE$ STRING: TITLE$* title$\nSUB S: S*\n"},
    {"labels_and_line_numbers",
     "10 PRINT \"a\"\nGOTO Done\nIF x THEN 10 ELSE 10\nDone:\nON ERROR GOTO 0\n",
     "label 10: 10* 10 10\nvariable x SINGLE: x*\nlabel Done: Done Done*\n"},
    {"gosub_list", "ON n GOSUB One, Two\nOne: RETURN\nTwo: RETURN\n",
     "variable n SINGLE: n*\nlabel One: One One*\nlabel Two: Two Two*\n"},
    {"redim_same_array", "REDIM a(1)\nREDIM PRESERVE a(2)\n", "array a SINGLE: a* a*\n"},
    {"common_shared", "COMMON SHARED flag%\nSUB S\n  flag% = 1\nEND SUB\n",
     "variable flag% INTEGER shared: flag%* flag%\nSUB S: S*\n"},
    {"dim_as_list", "DIM AS DOUBLE u, w\nu = w\n",
     "variable u DOUBLE: u* u\nvariable w DOUBLE: w* w\n"},
    {"declare_parameters_are_no_names", "DECLARE SUB Ext (a, b AS INTEGER)\nExt 1, 2\n",
     "DECLARE Ext: Ext* Ext\n"},
    {"array_parameter", "SUB Fill (v() AS INTEGER)\n  v(1) = 2\nEND SUB\n",
     "SUB Fill: Fill*\narray v INTEGER in Fill: v* v\n"},
    {"def_fn_block", "DEF FNTwice (n)\n  t = n * 2\n  FNTwice = t\nEND DEF\nPRINT t\n",
     "DEF FN FNTwice SINGLE: FNTwice* FNTwice\nparameter n SINGLE in FNTwice: n* n\n"
     "variable t SINGLE: t* t t\n"},
    {"labels_are_the_procedures_own", "SUB S\nTop: GOTO Top\nEND SUB\nTop: GOTO Top\n",
     "SUB S: S*\nlabel Top in S: Top* Top\nlabel Top: Top* Top\n"},
    {"keywords_are_no_names", "PRINT LEFT$(\"ab\", 1)\nCLS\n", ""},
    {"strings_and_comments", "PRINT \"x\" ' y\nREM z\nDATA w\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Program, ModelTable, testing::ValuesIn(model_cases),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                           // Without this the tests would be numbered by position, and a row put
                           // in the middle would rename those after it.
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Includes

std::vector<std::string> paths_of(const ProgramModel& model) {
  std::vector<std::string> paths;
  // The position in this list is the file index that a Place carries. Included files follow in the
  // order they are first met, depth first.
  for (const ProgramFile& file : model.files()) paths.push_back(file.path);
  return paths;
}

TEST(ProgramIncludes, NamesCrossFilesWithLetterCaseIgnored) {
  MemoryFiles files;
  files.put("/p/main.bas", "'$INCLUDE: 'LIB\\COMMON.BI'\ncounter = counter + 1\n");
  files.put("/p/lib/common.bi", "DIM SHARED Counter AS LONG\n");
  ProgramModel model;
  model.build("/p/main.bas", files);
  EXPECT_EQ(paths_of(model), (std::vector<std::string>{"/p/main.bas", "/p/lib/common.bi"}));
  // The declaration is read first, since the include stands above the uses, yet it is listed last:
  // the main file is file 0, and its occurrences come before those of file 1. The symbol is
  // spelled as declared.
  EXPECT_EQ(describe(model), "variable Counter LONG shared: counter counter Counter*\n");
  EXPECT_TRUE(model.problems().empty());
}

TEST(ProgramIncludes, RelativeToTheIncludingFileThenTheMainFolder) {
  MemoryFiles files;
  files.put("/p/main.bas", "'$INCLUDE: 'inc/a.bi'\n");
  // b.bi lies beside a.bi and is found there, while c.bi is not in /p/inc and is found in the main
  // file's folder /p. The directive is taken after REM and with nothing before it, too.
  files.put("/p/inc/a.bi", "REM $INCLUDE: 'b.bi'\n$INCLUDE:'c.bi'\n");
  files.put("/p/inc/b.bi", "b = 1\n");
  files.put("/p/c.bi", "c = 1\n");
  ProgramModel model;
  model.build("/p/main.bas", files);
  EXPECT_EQ(paths_of(model),
            (std::vector<std::string>{"/p/main.bas", "/p/inc/a.bi", "/p/inc/b.bi", "/p/c.bi"}));
}

TEST(ProgramIncludes, CyclesAndMissingFilesAreToldNotFollowed) {
  MemoryFiles files;
  files.put("/p/main.bas", "'$INCLUDE: 'a.bi'\n'$INCLUDE: 'gone.bi'\n");
  files.put("/p/a.bi", "'$INCLUDE: 'main.bas'\n");
  ProgramModel model;
  model.build("/p/main.bas", files);
  // The checks below index the list, so its size must hold first. Problems come in the order they
  // are met: a.bi is read where it is included, before the main file's next line asks for gone.bi.
  ASSERT_EQ(model.problems().size(), 2u);
  EXPECT_EQ(model.problems()[0].kind, IncludeProblem::Kind::cycle);
  EXPECT_EQ(model.problems()[0].name, "main.bas");
  // The place covers the name alone, without its quotes, and lies in a.bi, the file that asks.
  EXPECT_EQ(written(model, model.problems()[0].at), "main.bas");
  EXPECT_EQ(model.problems()[1].kind, IncludeProblem::Kind::missing);
  EXPECT_EQ(model.problems()[1].name, "gone.bi");
}

TEST(ProgramIncludes, IncludeOnceIsReadOnceAndIfBranchesAllCount) {
  MemoryFiles files;
  // WIN gets no value here, and both branches are read, so w and u are both declared. The second
  // include of once.bi adds no file and no occurrence, which leaves o with the two from its one
  // line.
  files.put("/p/main.bas",
            "$IF WIN THEN\n'$INCLUDE: 'w.bi'\n$ELSE\n'$INCLUDE: 'u.bi'\n$END IF\n"
            "'$INCLUDE: 'once.bi'\n'$INCLUDE: 'once.bi'\n");
  files.put("/p/w.bi", "w = 1\n");
  files.put("/p/u.bi", "u = 1\n");
  files.put("/p/once.bi", "$INCLUDEONCE\no = o + 1\n");
  ProgramModel model;
  model.build("/p/main.bas", files);
  EXPECT_EQ(paths_of(model),
            (std::vector<std::string>{"/p/main.bas", "/p/w.bi", "/p/u.bi", "/p/once.bi"}));
  EXPECT_EQ(describe(model),
            "variable w SINGLE: w*\nvariable u SINGLE: u*\nvariable o SINGLE: o* o\n");
}

TEST(ProgramIncludes, AnIncludeInsideASubIsPartOfIt) {
  MemoryFiles files;
  // The SUB is still open when body.bi is read, so local belongs to S although its own file never
  // names S.
  files.put("/p/main.bas", "SUB S\n'$INCLUDE: 'body.bi'\nEND SUB\n");
  files.put("/p/body.bi", "local = 1\n");
  ProgramModel model;
  model.build("/p/main.bas", files);
  EXPECT_EQ(describe(model), "SUB S: S*\nvariable local SINGLE in S: local*\n");
}

TEST(ProgramIncludes, AFileBelongsToTheFirstProgramThatIncludesIt) {
  MemoryFiles files;
  // b.bas is put first but a.bas is expected below, so the order in which files are added must not
  // decide.
  files.put("/w/b.bas", "'$INCLUDE: 'lib/x.bi'\n");
  files.put("/w/a.bas", "'$INCLUDE: 'LIB/X.BI'\n");
  files.put("/w/c.bas", "PRINT\n");
  files.put("/w/lib/x.bi", "x = 1\n");
  files.put("/w/lib/alone.bi", "y = 1\n");
  EXPECT_EQ(main_file_for("/w/lib/x.bi", "/w", files), "/w/a.bas");
  EXPECT_EQ(main_file_for("/w/lib/alone.bi", "/w", files), "/w/lib/alone.bi");
  // Not above the folder given as the top.
  EXPECT_EQ(main_file_for("/w/lib/x.bi", "/w/lib", files), "/w/lib/x.bi");
  EXPECT_EQ(main_file_for("/w/c.bas", "/w", files), "/w/c.bas");
}

TEST(ProgramIncludes, OneIncludeInTwoProgramsTakesEachProgramsNames) {
  MemoryFiles files;
  files.put("/p/one.bas", "DIM SHARED v AS STRING\n'$INCLUDE: 'use.bi'\n");
  files.put("/p/two.bas", "'$INCLUDE: 'use.bi'\n");
  files.put("/p/use.bi", "PRINT v\n");
  ProgramModel one;
  one.build("/p/one.bas", files);
  // This model reads the same use.bi, but nothing declares v before PRINT names it, so that use is
  // the declaration and the type is the default SINGLE.
  ProgramModel two;
  two.build("/p/two.bas", files);
  EXPECT_EQ(describe(one), "variable v STRING shared: v* v\n");
  EXPECT_EQ(describe(two), "variable v SINGLE: v*\n");
}

TEST(ProgramModel, FindsTheOccurrenceAtAnOffset) {
  MemoryFiles files;
  files.put("/p/main.bas", "DIM total\ntotal = 2\n");
  ProgramModel model;
  model.build("/p/main.bas", files);
  // The first line and its break take ten bytes, so the second total runs from 10 to 15, and 12
  // falls inside it.
  const Occurrence* at = model.occurrence_at(0, 12);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->place, (Place{0, 10, 15}));
  EXPECT_EQ(model.symbols()[at->symbol].statement, (Place{0, 0, 9}));
  EXPECT_EQ(model.occurrence_at(0, 17), nullptr);
  EXPECT_EQ(model.occurrence_at(0, 15)->symbol, at->symbol);  // just past the name
}

TEST(ProgramModel, ABuildAgainReadsTheSameFilesAgainButKeepsTheirTokens) {
  MemoryFiles files;
  files.put("/p/main.bas", "'$INCLUDE: 'a.bi'\nPRINT a\n");
  files.put("/p/a.bi", "DIM a AS LONG\n");
  ProgramModel model;
  model.build("/p/main.bas", files);
  // Only a.bi changes between the builds. Whatever the model keeps from the first one has to give
  // way to the new bytes, or a would still be LONG.
  files.put("/p/a.bi", "DIM a AS STRING\n");
  model.build("/p/main.bas", files);
  EXPECT_EQ(describe(model), "variable a STRING: a a*\n");
}

TEST(ProgramModel, ABuildAgainFollowsAnIncludeThatNamesAnotherFileNow) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;
    // The one file put between the two builds. It changes where an include leads while the bytes
    // of the files already there stay the same, so comparing those alone would not show that
    // anything is new.
    std::pair<std::string, std::string> added;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"a missing file comes",
       {{"/p/main.bas", "'$INCLUDE: 'late.bi'\n"}},
       {"/p/late.bi", "x = 1\n"},
       {"/p/main.bas", "/p/late.bi"}},
      {"the including file's folder comes before the main file's",
       {{"/p/main.bas", "'$INCLUDE: 'sub/a.bi'\n"},
        {"/p/sub/a.bi", "'$INCLUDE: 'b.bi'\n"},
        {"/p/b.bi", "b = 1\n"}},
       {"/p/sub/b.bi", "b = 2\n"},
       {"/p/main.bas", "/p/sub/a.bi", "/p/sub/b.bi"}},
      {"a name as written comes before one in another letter case",
       {{"/p/main.bas", "'$INCLUDE: 'QB.BI'\n"}, {"/p/qb.bi", "q = 1\n"}},
       {"/p/QB.BI", "q = 2\n"},
       {"/p/main.bas", "/p/QB.BI"}},
  };
  for (const Case& each : cases) {
    MemoryFiles files;
    for (const auto& [path, text] : each.before) files.put(path, text);
    ProgramModel model;
    model.build("/p/main.bas", files);
    files.put(each.added.first, each.added.second);
    model.build("/p/main.bas", files);
    EXPECT_EQ(paths_of(model), each.paths) << each.name;
    // In the first case the first build had a missing file to tell of, and that problem must be
    // gone now.
    EXPECT_TRUE(model.problems().empty()) << each.name;
  }
}

/// Every occurrence in program order, with where it stands, its symbol and whether it declares.
std::string occurrences_in_order(const ProgramModel& model) {
  std::string out;
  for (const Occurrence& occurrence : model.occurrences()) {
    const Symbol& symbol = model.symbols()[occurrence.symbol];
    // A symbol is given by the place of its declaration and not by its index, so models that
    // number their symbols differently still compare equal. DIM total with total = 2 on the next
    // line gives 0:4-9 total@0:4* and then 0:10-15 total@0:4.
    out += std::to_string(occurrence.place.file) + ":" + std::to_string(occurrence.place.begin) +
           "-" + std::to_string(occurrence.place.end) + " " + symbol.name + "@" +
           std::to_string(symbol.declaration.file) + ":" +
           std::to_string(symbol.declaration.begin) + (occurrence.declares ? "*" : "") + "\n";
  }
  return out;
}

/// Lines that declare, share, open and close scopes and types, and use names across files.
const char* const edit_lines[] = {
    "DIM SHARED total AS LONG",
    "total = total + 1",
    "SUB Count (n)",
    "END SUB",
    "  SHARED total",
    "  n = n + 1",
    "Count 2",
    "TYPE Pt",
    "  x AS INTEGER",
    "END TYPE",
    "DIM p AS Pt",
    "p.x = total",
    "DEFINT A-Z",
    "REDIM v(2)",
    "v(1) = p.x",
    "CONST LIMIT = 3",
    "Top: GOTO Top",
    "PRINT limit; N",
    "FUNCTION Twice (k)",
    "END FUNCTION",
    "'$INCLUDE: 'b.bi'",
    "",
};

std::string random_lines(std::mt19937& random, std::size_t count) {
  // This distribution can draw both of its bounds, hence the - 1. Lines are picked without regard
  // to each other, so a SUB may stay open or an END TYPE come alone.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(edit_lines) - 1);
  std::string text;
  for (std::size_t line = 0; line < count; ++line)
    text += std::string(edit_lines[pick(random)]) + "\n";
  return text;
}

/// `text` with its line `line` (of those it has) taken for `replacement`.
std::string with_line(const std::string& text, std::size_t line, const std::string& replacement) {
  std::vector<std::string> lines;
  for (std::size_t begin = 0; begin < text.size();) {
    // The text must end with a line break, as those made here do, because the next line begins
    // just after the one found.
    const std::size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  // An empty text has no line to replace, and the remainder below needs a divisor that is not 0.
  if (lines.empty()) return replacement + "\n";
  lines[line % lines.size()] = replacement;
  std::string out;
  for (const std::string& each : lines) out += each + "\n";
  return out;
}

TEST(ProgramModel, AnUpdateAfterEachEditIsAFreshReading) {
  // The fixed seed gives the same programs and edits each time the same build of the test runs, so
  // a failure can be met again.
  std::mt19937 random(34);
  const std::vector<std::string> paths = {"/p/main.bas", "/p/a.bi", "/p/b.bi"};
  for (int program = 0; program < 40; ++program) {
    MemoryFiles files;
    std::map<std::string, std::string> texts;
    texts["/p/main.bas"] = "'$INCLUDE: 'a.bi'\n" + random_lines(random, 8) + "'$INCLUDE: 'b.bi'\n" +
                           random_lines(random, 8);
    texts["/p/a.bi"] = random_lines(random, 6);
    // Random lines may include b.bi again, even from within itself, so repeated and circular
    // includes come up as well. An edit can replace this first line too.
    texts["/p/b.bi"] = "$INCLUDEONCE\n" + random_lines(random, 6);
    for (const auto& [path, text] : texts) files.put(path, text);
    ProgramModel updated;
    updated.build("/p/main.bas", files);
    for (int edit = 0; edit < 10; ++edit) {
      const std::string& path = paths[random() % paths.size()];
      texts[path] = with_line(texts[path], random(), edit_lines[random() % std::size(edit_lines)]);
      files.put(path, texts[path]);
      updated.build("/p/main.bas", files);
      ProgramModel fresh;
      fresh.build("/p/main.bas", files);
      // These checks end the test at the first difference, because updated lives through all ten
      // edits and would carry what it got wrong into the next ones.
      ASSERT_EQ(paths_of(updated), paths_of(fresh));
      ASSERT_EQ(describe(updated), describe(fresh)) << texts["/p/main.bas"];
      ASSERT_EQ(occurrences_in_order(updated), occurrences_in_order(fresh));
      ASSERT_EQ(updated.problems().size(), fresh.problems().size());
    }
  }
}

}  // namespace
}  // namespace velt::program
