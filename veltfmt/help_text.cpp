/*
 * Assembles the usage message as one string, appended piece by piece in the order it is printed.
 * Most of it is fixed text; the breaks between pieces fall where the wording depends on something
 * else: whether a backslash separates path parts, the indent's range and default from the layout
 * options, and whether the build has threads. Nothing is printed here and no state is kept, so the
 * caller gets a complete string of its own. The tests search this text for exact phrases, so
 * rewording it can mean changing them too.
 */
#include "veltfmt/help_text.h"

#include <string>

#include "settings/layout_options.h"
#include "veltfmt/messages.h"
#include "veltfmt/thread_support.h"

namespace velt {

// Each call builds the text anew. An option added to the parser does not show up here by itself:
// apart from the indent's two numbers, names, defaults and descriptions are written out by hand
// and must be kept in step.
std::string veltfmt_help() {
  // The usage line must stay first, as a test checks how the text starts. This piece stops in
  // mid-sentence, after "holds a", and the next append completes it.
  std::string help =
      "Usage: veltfmt [OPTION]... [PATH]...\n"
      "Lay out QuickBASIC programs by their blocks: each line is indented by the blocks its\n"
      "statements stand in. Only the blanks and tabs at the start and end of lines change (and\n"
      "with -s, separator lines); line ends and every other byte are kept.\n"
      "\n"
      "With no PATH, or PATH -, standard input is formatted to standard output. A directory is\n"
      "walked for *.bas, *.bi and *.bm files in any letter case, hidden entries skipped. Without\n"
      "-w, -l, -c or -d, each result is printed to standard output. A file reached twice is\n"
      "formatted once. A name is printed in double quotes with C escapes where it holds a\n";
  // A name such as a\b.bas is ordinary where the backslash separates directories, so there a
  // backslash is not listed as a reason for quoting. Both endings must go on from "holds a" and
  // close the line.
  help += backslash_separates ? "control byte or a double quote.\n"
                              : "control byte, a double quote or a backslash.\n";
  // Descriptions begin after 27 characters, and the tests hold every indented line to that: "  -i,
  // --indent=N" takes 16, so 11 blanks follow. Only a name that reaches the column, such as
  // --stdin-filename=NAME, pushes its words further right. Tabs and trailing blanks fail the tests
  // as well. Adjacent literals merge before + applies, so the first + already has a std::string on
  // its right, which joining with a literal requires.
  help +=
      "\n"
      "  -w, --write              rewrite each file whose layout changes, in place\n"
      "  -l, --list               print the names of the files whose layout would change\n"
      "                           (with -w: of the files rewritten)\n"
      "  -c, --check              like --list, and exit with status 1 when any would change\n"
      "  -d, --diff               print a unified diff of the changes (patch -p0 applies it)\n"
      "  -z, --null               end each name -l and -c print with NUL, not newline, and\n"
      "                           write it as it is\n"
      "  -i, --indent=N           N blanks per level, 0 to " +
      std::to_string(largest_indent) + " (default " +
      std::string(row_of(LayoutOption::indent).default_value) + ")\n" +
      "  -t, --tabs[=BOOL]        one tab per level (--tabs=false: blanks)\n"
      "      --labels=PLACE       where labels and line numbers that begin a line stand:\n"
      "                           as-written (default: in the first column where written\n"
      "                           there, else at their statement's level), left (all in the\n"
      "                           first column) or block (all at their statement's level)\n"
      "      --continuation=HOW   the lines after a continuation mark: keep (default: their\n"
      "                           offset from the statement's first line) or indent (one\n"
      "                           level deeper than the statement)\n"
      "  -s, --separators[=BOOL]  comment lines of dashes around SUB and FUNCTION headers\n"
      "      --flat-procedures[=BOOL]  do not indent the bodies of SUB, FUNCTION and DEF FN\n"
      "      --case=CASE          how keywords are spelled: keep (default: as written), upper,\n"
      "                           lower or camel (GoSub, LBound, _KeyHit); names, strings\n"
      "                           and comments stay as they are\n"
      "      --spacing=SPACING    the blanks between tokens: keep (default: as written) or\n"
      "                           normal (one around operators and between words, none\n"
      "                           in calls); strings and comments stay as they are\n"
      "      --strict[=BOOL]      take structure warnings as errors: such files are not changed\n"
      "  -j, --jobs=N             format N files at a time (default: as many as pay for\n"
      "                           themselves, up to one per processor: one more starts\n"
      "                           while it would save more time on the files waiting than\n"
      "                           it costs)\n"
      "      --stdin-filename=NAME  the name of standard input, for messages and .editorconfig\n"
      "                           (a name not yet saved too)\n"
      "      --lines=FIRST:LAST   lay out only lines FIRST to LAST (from 1) of each file,\n"
      "                           as the whole layout has them; repeatable; not with a\n"
      "                           directory\n"
      "      --exclude=PATTERN    leave out the paths PATTERN matches, as in .gitignore: * and\n"
      "                           ? within a name, ** across directories; without a / it\n"
      "                           matches any name in the path, with one the path from each\n"
      "                           directory given (or a file's path as given); repeatable\n"
      "      --lsp                serve an editor as a language server (LSP) on standard\n"
      "                           input and output: formatting, diagnostics, outline\n"
      "      --help               print this help and exit\n"
      "      --version            print the version and exit\n"
      "\n"
      "BOOL is true or false; alone, an option that takes one is true, and =false switches\n"
      "off what .editorconfig switches on.\n"
      "\n";
  // Each property in the option table must appear here as a word of its own, after a blank or
  // newline and before a blank, comma or newline; "(indent_size" would not count.
  help +=
      "What the command line does not give comes from .editorconfig files: indent_style\n"
      "and indent_size (unless -i or -t), veltfmt_labels, veltfmt_continuation,\n"
      "veltfmt_case, veltfmt_spacing, and veltfmt_separators and veltfmt_flat_procedures (true or "
      "false).\n";
  // An ordinary if, so VELT_HAS_THREADS has to be defined with a value even in builds without
  // threads. The next piece opens with a newline, which leaves one blank line whether or not this
  // sentence is added.
  if (!VELT_HAS_THREADS) help += "This build formats one file at a time, whatever -j says.\n";
  // The closing words are matched by a test, so new paragraphs belong before the exit statuses.
  help +=
      "\n"
      "A binary file (one holding a NUL byte, such as a program saved in QuickBASIC's binary\n"
      "form) is skipped with a note; on standard input it is copied through, with status 2.\n"
      "\n"
      "A playground page, where the package has one: /usr/share/velt/playground/index.html.\n"
      "\n"
      "Exit status: 0 done; 1 --check found files to change; 2 an error (usage, a file that\n"
      "could not be read or written, binary standard input, warnings under --strict, a\n"
      "standard output closed or refused).\n";
  return help;
}

}  // namespace velt
