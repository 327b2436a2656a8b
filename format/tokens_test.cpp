/*
 * Checks how BASIC source is split into tokens, and how a change to those tokens is detected and
 * worded. Most tests are tables: each row holds a piece of code and the kinds and texts expected
 * of it, which go through one helper that reads the code and compares the whole list. The flag and
 * blank tests read the tokens themselves, because the helper keeps only kind and text. The later
 * tests compare the tokens of two texts, first with hand-written pairs and then with generated
 * programs run through the formatter. One small keyword test is shared by them all, so a change to
 * its words can move results in distant tables.
 */
#include "format/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ascii/ascii.h"
#include "format/format_source.h"
#include "testing/program_generator.h"
#include "testing/token_check.h"

namespace velt {
namespace {

using K = TokenKind;

/// A few keywords, enough to tell labels from statements and to allow their case to change.
bool is_test_keyword(std::string_view word) {
  // Words left out matter as much as those listed. "PRINT:" must read as a keyword and a
  // separator, while "Loop1:" and "Name:" must read as labels, so neither of those names may be
  // added here.
  for (const std::string_view keyword :
       {"PRINT", "ELSE", "THEN", "IF", "END", "SUB", "AS", "INTEGER", "TYPE", "$INCLUDE", "$FORMAT",
        "OFF", "$DYNAMIC", "REM", "DATA", "CLS", "LEFT$"}) {
    // Case is ignored because the tables write keywords both ways: "data:x" must end in a
    // separator and not become a label, just as "PRINT:" does.
    if (ascii::equal_ignoring_case(word, keyword)) return true;
  }
  return false;
}
const auto keywords = WordTest(is_test_keyword);

// A token reduced to what the tables can spell out. The text is a view, so the characters it
// points to must outlive it; the string literals in the tables do.
struct Expected {
  K kind;
  std::string_view text;
  // Lets EXPECT_EQ compare whole vectors. Texts are compared by their characters, not by where
  // they stand in the code, so a literal in a table can equal a view into the source.
  friend bool operator==(const Expected&, const Expected&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Expected; otherwise a failure would show raw bytes. Texts are not escaped: a line end prints as
// a real line break.
void PrintTo(const Expected& token, std::ostream* out) {
  *out << kind_name(token.kind) << " \"" << token.text << '"';
}

std::vector<Expected> tokens_of(std::string_view code) {
  std::vector<Token> tokens;
  read_tokens(code, tokens, keywords);
  std::vector<Expected> read;
  // A token gives its text only together with the code it was read from, so this must be the same
  // `code` that was passed to read_tokens. Flags are dropped here.
  for (const Token& token : tokens) read.push_back({token.kind, token.text_in(code)});
  return read;
}

struct Case {
  std::string_view code;
  std::vector<Expected> tokens;
};

void expect_tokens(const std::vector<Case>& cases) {
  // The vectors must agree in length too, so a surplus or lost token fails the row. EXPECT lets
  // the remaining rows run, and the streamed code tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.code), c.tokens) << c.code;
}

// A suffix belongs to its word, up to forms such as "o~%&" and the digits in "n`5". A dot inside a
// name does too: "player.score" is one word.
TEST(TokensTest, WordsWithTheirSuffixes) {
  expect_tokens({
      {"PRINT a$", {{K::word, "PRINT"}, {K::word, "a$"}}},
      {"x% y& z! w# v~ b`",
       {{K::word, "x%"},
        {K::word, "y&"},
        {K::word, "z!"},
        {K::word, "w#"},
        {K::word, "v~"},
        {K::word, "b`"}}},
      {"u~& i&& b~%% f## o~%& n`5",
       {{K::word, "u~&"},
        {K::word, "i&&"},
        {K::word, "b~%%"},
        {K::word, "f##"},
        {K::word, "o~%&"},
        {K::word, "n`5"}}},
      {"_RGB32(1, 2, 3)",
       {{K::word, "_RGB32"},
        {K::symbol, "("},
        {K::number, "1"},
        {K::symbol, ","},
        {K::number, "2"},
        {K::symbol, ","},
        {K::number, "3"},
        {K::symbol, ")"}}},
      {"player.score = a.b_c", {{K::word, "player.score"}, {K::symbol, "="}, {K::word, "a.b_c"}}},
      {"LEFT$(a$,1)",
       {{K::word, "LEFT$"},
        {K::symbol, "("},
        {K::word, "a$"},
        {K::symbol, ","},
        {K::number, "1"},
        {K::symbol, ")"}}},
      // "#" before a letter or digit marks a file number.
      {"PRINT#1, x#",
       {{K::word, "PRINT"}, {K::symbol, "#"}, {K::number, "1"}, {K::symbol, ","}, {K::word, "x#"}}},
      {"GET #f, , r",
       {{K::word, "GET"},
        {K::symbol, "#"},
        {K::word, "f"},
        {K::symbol, ","},
        {K::symbol, ","},
        {K::word, "r"}}},
      {"Type AS INTEGER", {{K::word, "Type"}, {K::word, "AS"}, {K::word, "INTEGER"}}},
  });
}

// The colon straight after a metacommand has a kind of its own, apart from the separator between
// statements. With a "'" in front, the whole line is a single comment, inner quote included.
TEST(TokensTest, Metacommands) {
  expect_tokens({
      {"$DYNAMIC", {{K::metacommand, "$DYNAMIC"}}},
      {"$CONSOLE:ONLY",
       {{K::metacommand, "$CONSOLE"}, {K::metacommand_colon, ":"}, {K::word, "ONLY"}}},
      {"$IF WIN THEN", {{K::metacommand, "$IF"}, {K::word, "WIN"}, {K::word, "THEN"}}},
      {"$INCLUDE: 'x.bi'",
       {{K::metacommand, "$INCLUDE"}, {K::metacommand_colon, ":"}, {K::comment, "'x.bi'"}}},
      {"'$INCLUDE: 'x.bi'", {{K::comment, "'$INCLUDE: 'x.bi'"}}},
      {"REM $DYNAMIC", {{K::word, "REM"}, {K::rem_text, " $DYNAMIC"}}},
      // Not at a statement's start, "$" is no metacommand.
      {"x $y", {{K::word, "x"}, {K::unknown, "$"}, {K::word, "y"}}},
  });
}

// A sign joins a number only inside an exponent: "1D-3" is one token, but "x=-1" gives "-" and
// "1". In "10ELSE" the E starts a word, so the number ends at "10". After a bare "&" only octal
// digits make a number: "&17" is one token, "&8" is two.
TEST(TokensTest, Numbers) {
  expect_tokens({
      {"x = &H1F + &O17 + &B101 + &17",
       {{K::word, "x"},
        {K::symbol, "="},
        {K::number, "&H1F"},
        {K::symbol, "+"},
        {K::number, "&O17"},
        {K::symbol, "+"},
        {K::number, "&B101"},
        {K::symbol, "+"},
        {K::number, "&17"}}},
      {"x = 1E5 * 1D-3 / 1E+5 ^ 2.5e-1",
       {{K::word, "x"},
        {K::symbol, "="},
        {K::number, "1E5"},
        {K::symbol, "*"},
        {K::number, "1D-3"},
        {K::symbol, "/"},
        {K::number, "1E+5"},
        {K::symbol, "^"},
        {K::number, "2.5e-1"}}},
      {"x = 12! + 7~& + 3. + .5 + 1# + &HFF& + 5&&",
       {{K::word, "x"},
        {K::symbol, "="},
        {K::number, "12!"},
        {K::symbol, "+"},
        {K::number, "7~&"},
        {K::symbol, "+"},
        {K::number, "3."},
        {K::symbol, "+"},
        {K::number, ".5"},
        {K::symbol, "+"},
        {K::number, "1#"},
        {K::symbol, "+"},
        {K::number, "&HFF&"},
        {K::symbol, "+"},
        {K::number, "5&&"}}},
      // An exponent's letter with nothing after it is the number's; before a name it is not.
      {"x = 1E", {{K::word, "x"}, {K::symbol, "="}, {K::number, "1E"}}},
      {"IF a THEN 10ELSE 20",
       {{K::word, "IF"},
        {K::word, "a"},
        {K::word, "THEN"},
        {K::number, "10"},
        {K::word, "ELSE"},
        {K::number, "20"}}},
      {"PRINT a .5", {{K::word, "PRINT"}, {K::word, "a"}, {K::number, ".5"}}},
      {"x=-1", {{K::word, "x"}, {K::symbol, "="}, {K::symbol, "-"}, {K::number, "1"}}},
      {"a--b", {{K::word, "a"}, {K::symbol, "-"}, {K::symbol, "-"}, {K::word, "b"}}},
      {"x = 1E- 5", {{K::word, "x"}, {K::symbol, "="}, {K::number, "1E-"}, {K::number, "5"}}},
      {"& x &8", {{K::unknown, "&"}, {K::word, "x"}, {K::unknown, "&"}, {K::number, "8"}}},
  });
}

// A quote mark always closes an open string, so four in a row give two empty strings rather than
// one holding a quote. An unterminated string runs to the end of its line, loses the blanks there,
// and takes a final "_" as its own text.
TEST(TokensTest, Strings) {
  expect_tokens({
      {"PRINT \"a: 'b\"; x",
       {{K::word, "PRINT"}, {K::string, "\"a: 'b\""}, {K::symbol, ";"}, {K::word, "x"}}},
      {"PRINT \"unterminated  ", {{K::word, "PRINT"}, {K::string, "\"unterminated"}}},
      {"PRINT \"a _", {{K::word, "PRINT"}, {K::string, "\"a _"}}},
      {"x$ = \"\"\"\"",
       {{K::word, "x$"}, {K::symbol, "="}, {K::string, "\"\""}, {K::string, "\"\""}}},
  });
}

// Two-character comparisons are accepted in either order, but only when nothing stands between the
// characters. Reading takes the longest operator from the left, so "<>=" is "<>" followed by "=".
// The dot after ")" has no name to belong to and is a symbol.
TEST(TokensTest, Operators) {
  expect_tokens({
      {"IF a<=b OR a>=c OR a<>d OR a=<e OR a=>f OR a><g THEN",
       {{K::word, "IF"},  {K::word, "a"}, {K::symbol, "<="}, {K::word, "b"},
        {K::word, "OR"},  {K::word, "a"}, {K::symbol, ">="}, {K::word, "c"},
        {K::word, "OR"},  {K::word, "a"}, {K::symbol, "<>"}, {K::word, "d"},
        {K::word, "OR"},  {K::word, "a"}, {K::symbol, "=<"}, {K::word, "e"},
        {K::word, "OR"},  {K::word, "a"}, {K::symbol, "=>"}, {K::word, "f"},
        {K::word, "OR"},  {K::word, "a"}, {K::symbol, "><"}, {K::word, "g"},
        {K::word, "THEN"}}},
      {"< =", {{K::symbol, "<"}, {K::symbol, "="}}},
      {"<>=", {{K::symbol, "<>"}, {K::symbol, "="}}},
      {"a\\b^c*d/e",
       {{K::word, "a"},
        {K::symbol, "\\"},
        {K::word, "b"},
        {K::symbol, "^"},
        {K::word, "c"},
        {K::symbol, "*"},
        {K::word, "d"},
        {K::symbol, "/"},
        {K::word, "e"}}},
      {"a(1).x",
       {{K::word, "a"},
        {K::symbol, "("},
        {K::number, "1"},
        {K::symbol, ")"},
        {K::symbol, "."},
        {K::word, "x"}}},
      {"?\"hi\";", {{K::symbol, "?"}, {K::string, "\"hi\""}, {K::symbol, ";"}}},
  });
}

// A "_" that ends the line, blanks after it aside, is cut from the word or number before it. Only
// the last one is cut: "x__" leaves the name "x_".
TEST(TokensTest, ContinuationMarks) {
  expect_tokens({
      {"PRINT a, _",
       {{K::word, "PRINT"}, {K::word, "a"}, {K::symbol, ","}, {K::continuation, "_"}}},
      {"IF flag.harpooned_",
       {{K::word, "IF"}, {K::word, "flag.harpooned"}, {K::continuation, "_"}}},
      {"a And_", {{K::word, "a"}, {K::word, "And"}, {K::continuation, "_"}}},
      {"x = &H1F_",
       {{K::word, "x"}, {K::symbol, "="}, {K::number, "&H1F"}, {K::continuation, "_"}}},
      {"x = 1_  ", {{K::word, "x"}, {K::symbol, "="}, {K::number, "1"}, {K::continuation, "_"}}},
      {"a$_", {{K::word, "a$"}, {K::continuation, "_"}}},
      {"x__", {{K::word, "x_"}, {K::continuation, "_"}}},
      // REM and DATA take a "_" after them as they take " _".
      {"REM_", {{K::word, "REM"}, {K::rem_text, "_"}}},
      {"DATA_\n1",
       {{K::word, "DATA"}, {K::continuation, "_"}, {K::line_end, "\n"}, {K::data_text, "1"}}},
      // Elsewhere "_" is a byte of a name, and in a comment it is text.
      {"my_var = _x", {{K::word, "my_var"}, {K::symbol, "="}, {K::word, "_x"}}},
      {"x = 1 ' note _",
       {{K::word, "x"}, {K::symbol, "="}, {K::number, "1"}, {K::comment, "' note _"}}},
      // The next line continues the statement: no label, no line number.
      {"PRINT _\r\nName: 10",
       {{K::word, "PRINT"},
        {K::continuation, "_"},
        {K::line_end, "\r\n"},
        {K::word, "Name"},
        {K::separator, ":"},
        {K::number, "10"}}},
  });
}

// REM opens a remark only where a statement may begin, which includes after ":" and THEN; in
// "PRINT REM" it is a plain word. The remark keeps its leading blanks, and a bare "rem" yields no
// empty text token.
TEST(TokensTest, CommentsAndRem) {
  expect_tokens({
      {"' all of it: \"x", {{K::comment, "' all of it: \"x"}}},
      {"x = 1   ' note  ",
       {{K::word, "x"}, {K::symbol, "="}, {K::number, "1"}, {K::comment, "' note"}}},
      {"REM   text: here", {{K::word, "REM"}, {K::rem_text, "   text: here"}}},
      {"rem", {{K::word, "rem"}}},
      {"REM:x", {{K::word, "REM"}, {K::rem_text, ":x"}}},
      {"REMARK = 1", {{K::word, "REMARK"}, {K::symbol, "="}, {K::number, "1"}}},
      {"x = 1: REM y",
       {{K::word, "x"},
        {K::symbol, "="},
        {K::number, "1"},
        {K::separator, ":"},
        {K::word, "REM"},
        {K::rem_text, " y"}}},
      {"IF a THEN REM b",
       {{K::word, "IF"}, {K::word, "a"}, {K::word, "THEN"}, {K::word, "REM"}, {K::rem_text, " b"}}},
      {"PRINT REM", {{K::word, "PRINT"}, {K::word, "REM"}}},
  });
}

// Data text ends at a ":" or "'" outside quotes, or at the line's end. Blanks before it are kept
// on the DATA line, but not on a continued line, where "  2, 3" reads as "2, 3". An open quote or
// a comment swallows the "_", so the next line is then an ordinary statement.
TEST(TokensTest, Data) {
  expect_tokens({
      {"DATA 1, \"a:b\", 3 : PRINT",
       {{K::word, "DATA"},
        {K::data_text, " 1, \"a:b\", 3"},
        {K::separator, ":"},
        {K::word, "PRINT"}}},
      // A "'" begins a comment, as the statement reader takes it.
      {"DATA  it's,  x  ", {{K::word, "DATA"}, {K::data_text, "  it"}, {K::comment, "'s,  x"}}},
      {"DATA \"it's\", x", {{K::word, "DATA"}, {K::data_text, " \"it's\", x"}}},
      {"DATA a ' _\nb*1",
       {{K::word, "DATA"},
        {K::data_text, " a"},
        {K::comment, "' _"},
        {K::line_end, "\n"},
        {K::word, "b"},
        {K::symbol, "*"},
        {K::number, "1"}}},
      {"data:x", {{K::word, "data"}, {K::separator, ":"}, {K::word, "x"}}},
      {"DATA 1, _\n  2, 3",
       {{K::word, "DATA"},
        {K::data_text, " 1,"},
        {K::continuation, "_"},
        {K::line_end, "\n"},
        {K::data_text, "2, 3"}}},
      {"DATA \"a _\nx",
       {{K::word, "DATA"}, {K::data_text, " \"a _"}, {K::line_end, "\n"}, {K::word, "x"}}},
      {"x = DATA", {{K::word, "x"}, {K::symbol, "="}, {K::word, "DATA"}}},
  });
}

// A label needs a name that starts the line, is no keyword, has no suffix and touches its colon;
// the colon is then part of the token. In the other rows the colon is a separator. A line number
// may hold a dot and may touch the word after it.
TEST(TokensTest, LabelsAndLineNumbers) {
  expect_tokens({
      {"Loop1: PRINT", {{K::label, "Loop1:"}, {K::word, "PRINT"}}},
      {"PRINT: CLS", {{K::word, "PRINT"}, {K::separator, ":"}, {K::word, "CLS"}}},
      {"Name :", {{K::word, "Name"}, {K::separator, ":"}}},
      {"a$:", {{K::word, "a$"}, {K::separator, ":"}}},
      {"x = 1: y:",
       {{K::word, "x"},
        {K::symbol, "="},
        {K::number, "1"},
        {K::separator, ":"},
        {K::word, "y"},
        {K::separator, ":"}}},
      {"10 PRINT 20", {{K::line_number, "10"}, {K::word, "PRINT"}, {K::number, "20"}}},
      {"3.1 END SUB", {{K::line_number, "3.1"}, {K::word, "END"}, {K::word, "SUB"}}},
      {"10REM x", {{K::line_number, "10"}, {K::word, "REM"}, {K::rem_text, " x"}}},
      {"  20 DATA 1", {{K::line_number, "20"}, {K::word, "DATA"}, {K::data_text, " 1"}}},
      {"Start: DATA 1", {{K::label, "Start:"}, {K::word, "DATA"}, {K::data_text, " 1"}}},
  });
}

// A carriage return counts as part of a line end only before "\n". Unknown input is split byte by
// byte, so one two-byte UTF-8 character gives two tokens.
TEST(TokensTest, LineEndsAndUnknownBytes) {
  expect_tokens({
      {"a\r\nb\nc",
       {{K::word, "a"},
        {K::line_end, "\r\n"},
        {K::word, "b"},
        {K::line_end, "\n"},
        {K::word, "c"}}},
      {"a  \t\r\n", {{K::word, "a"}, {K::line_end, "\r\n"}}},
      {"a\rb", {{K::word, "a"}, {K::unknown, "\r"}, {K::word, "b"}}},
      {"x @ y", {{K::word, "x"}, {K::unknown, "@"}, {K::word, "y"}}},
      {"\xC3\xA9", {{K::unknown, "\xC3"}, {K::unknown, "\xA9"}}},
      {"", {}},
  });
}

// A line number or label begins a statement, and so does the word after it: both "10" and "x" are
// flagged. THEN and ELSE are not flagged themselves, but what follows them is.
TEST(TokensTest, FlagsTellWhereStatementsBegin) {
  const std::string_view code = "10 x = 1: IF a THEN b ELSE c\nLoop1: d";
  std::vector<Token> tokens;
  read_tokens(code, tokens, keywords);
  std::vector<std::string_view> starts;
  for (const Token& token : tokens) {
    if ((token.flags & begins_statement) != 0) starts.push_back(token.text_in(code));
  }
  EXPECT_EQ(starts, (std::vector<std::string_view>{"10", "x", "IF", "b", "c", "Loop1:", "d"}));
  EXPECT_EQ(tokens.front().flags & begins_line, begins_line);
  // "x" begins a statement but not the line, since the line number stands first.
  EXPECT_EQ(tokens[1].flags & begins_line, 0);
}

TEST(TokensTest, NeedsBlankWhereTokensWouldMerge) {
  struct Pair {
    std::string_view code;
    bool needed;
  };
  // The answer depends on context. "Name :" needs its blank because "Name:" would be a label,
  // while the "x :" after another statement does not. "1E -" needs one because "1E-" is a single
  // number, but "- 1" reads as two tokens either way.
  const Pair pairs[] = {
      {"PRINT a", true},     {"a .5", true},         {"1 E", true},      {"< =", true},
      {"= >", true},         {"Name :", true},       {"x = 1E -", true}, {"a #", true},
      {". 5", true},         {"x @", true},          {"a$ b", true},     {"PRINT \"x\"", false},
      {"y = 1: x :", false}, {"a +", false},         {"+ b", false},     {"( a", false},
      {"a ,", false},        {"a _", false},         {"x = 1E _", true}, {"- 1", false},
      {"<> =", false},       {"\"a\" \"b\"", false},
  };
  for (const Pair& pair : pairs) {
    std::vector<Token> tokens;
    read_tokens(pair.code, tokens, keywords);
    // Stops the test before `size() - 2` can wrap around when a row yields fewer than two tokens.
    ASSERT_GE(tokens.size(), 2U) << pair.code;
    // Only the last two tokens are asked about; what comes before them, such as "y = 1:", just
    // sets the context.
    EXPECT_EQ(needs_blank_between(pair.code, tokens[tokens.size() - 2], tokens.back()), pair.needed)
        << pair.code;
  }
}

// The check of what laying out the inside of lines keeps.

TEST(TokenCheckTest, AcceptsBlanksAndKeywordCase) {
  const std::pair<std::string_view, std::string_view> same[] = {
      {"if x=1 then print a$", "IF x = 1 THEN PRINT a$"},
      {"  x  =  -1\r\n", "x = -1\r\n"},
      {"'$include: 'x.bi'\n", "'$INCLUDE: 'x.bi'\n"},
      {"rem $format:off\n", "REM $FORMAT:OFF\n"},
      {"PRINT a .5", "PRINT a .5"},
      {"Loop1:  print", "Loop1: PRINT"},
  };
  for (const auto& [input, output] : same) {
    // An empty string means that nothing but blanks and keyword case differs.
    EXPECT_EQ(token_change(input, output, keywords), "") << input;
  }
}

TEST(TokenCheckTest, TellsTheFirstChangedToken) {
  struct Change {
    std::string_view input;
    std::string_view output;
    std::string_view message;
  };
  // Only the first difference is told: splitting "ab" reports that it became "a" and says nothing
  // of "b". Blanks inside strings, DATA and REM text count as changes. Line ends are shown
  // escaped, while quotes inside a token are not.
  const Change changes[] = {
      {"x = 1\nPRINT y", "x = 1\nPRINT z", "line 2: \"y\" (word) became \"z\" (word)"},
      {"PRINT a", "PRINT A", "line 1: \"a\" (word) became \"A\" (word)"},
      {"PRINT \"a\"", "PRINT \"A\"", "line 1: \"\"a\"\" (string) became \"\"A\"\" (string)"},
      {"' hello", "' HELLO", "line 1: \"' hello\" (comment) became \"' HELLO\" (comment)"},
      {"DATA a,  b", "DATA a, b", "line 1: \" a,  b\" (DATA text) became \" a, b\" (DATA text)"},
      {"REM  x", "REM x", "line 1: \"  x\" (REM text) became \" x\" (REM text)"},
      // A joined token, a split one.
      {"PRINT a b", "PRINT ab", "line 1: \"a\" (word) became \"ab\" (word)"},
      {"x < = 1", "x <= 1", "line 1: \"<\" (symbol) became \"<=\" (symbol)"},
      {"PRINT ab", "PRINT a b", "line 1: \"ab\" (word) became \"a\" (word)"},
      {"PRINT a .5", "PRINT a.5", "line 1: \"a\" (word) became \"a.5\" (word)"},
      {"Name :", "Name:", "line 1: \"Name\" (word) became \"Name:\" (label)"},
      // A line end changed, lost or added.
      {"a\r\nb", "a\nb", "line 1: \"\\r\\n\" (line end) became \"\\n\" (line end)"},
      {"a\nb", "a b", "line 1: \"\\n\" (line end) became \"b\" (word)"},
      {"a\n", "a", "line 1: \"\\n\" (line end) is missing"},
      {"a", "a\n", "line 1: \"\\n\" (line end) was added"},
  };
  for (const Change& change : changes) {
    EXPECT_EQ(token_change(change.input, change.output, keywords), change.message) << change.input;
  }
}

// Layout changes only the blanks and tabs at the ends of lines: it keeps every token.
TEST(TokenCheckTest, LayoutKeepsTheTokensOfGeneratedPrograms) {
  const std::vector<FormatOptions> option_sets = every_option_set();
  for (unsigned seed = 0; seed < 200; ++seed) {
    // The seed also picks the options, going round the sets in turn. This is a copy, so the change
    // to it below leaves the shared set as it was.
    FormatOptions options = option_sets[seed % option_sets.size()];
    options.separators = false;  // separator lines are comments of their own
    const std::string programs[] = {generated_program(seed, options).input, token_soup(seed)};
    for (const std::string& program : programs) {
      const FormatResult result = format_source(program, options);
      // A text holding a NUL byte comes back unread and unchanged, so it has no layout to compare.
      if (result.binary) continue;
      EXPECT_EQ(layout_token_change(program, result.text, keywords), "") << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace velt
