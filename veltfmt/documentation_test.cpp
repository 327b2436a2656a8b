// The help, the bash completion, the README and the manual page name every layout option as
// the table of options has it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "settings/layout_options.h"
#include "veltfmt/format_run.h"

namespace velt {
namespace {

/// The pieces one after the other (appended, which GCC 12 does not take for an overlap).
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

std::string source_file(const std::string& name) {
  // Binary mode keeps the bytes as they are, which the searches for "\n" rely on. A file that
  // can't be opened fails the check and yields an empty text.
  std::ifstream file(cat({VELT_SOURCE_DIR, "/", name}), std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

/// The part of `text` from the first `from` on, up to the next `to` after it.
std::string part(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return {};
  // The result starts with `from` and leaves out `to`. If `to` does not follow, the length becomes
  // huge and substr takes everything up to the end of the text.
  return text.substr(start, text.find(to, start + from.size()) - start);
}

/// The lines of the help's entry that begins with `head`, up to the next option's.
std::string help_entry(const std::string& help, const std::string& head) {
  // The line break in front ties the head to the start of a line, and the blank behind it keeps an
  // option from matching a longer one that begins the same way.
  std::size_t at = help.find(cat({"\n", head, " "}));
  if (at == std::string::npos) return {};
  std::string entry;
  // Each pass adds one line with the line break before it. The entry goes on while the next line
  // is indented by two blanks and starts neither a short option ("  -") nor a long one without a
  // short form (six blanks and "--").
  do {
    const std::size_t end = help.find('\n', at + 1);
    entry += help.substr(at, end - at);
    at = end;
  } while (at != std::string::npos && help.compare(at, 3, "\n  ") == 0 &&
           help.compare(at, 4, "\n  -") != 0 && help.compare(at, 9, "\n      --") != 0);
  return entry;
}

/// `text` with its lines joined by blanks, as Markdown reads a paragraph.
std::string flowed(std::string text) {
  // Without this, a search for a phrase would miss it where the source wraps the line.
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

std::string joined(std::span<const std::string_view> words, std::string_view between) {
  std::string text;
  for (const std::string_view word : words) {
    if (!text.empty()) text += between;
    text += word;
  }
  return text;
}

/// `-` as the manual page writes it.
std::string roff(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '-') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A row whose short_option is 0 has none, and the result would then hold a NUL. Callers test for
// that first, except for rows of kind count, which are taken to have one.
std::string short_option(const LayoutOptionRow& row) { return {'-', row.short_option}; }

TEST(Documentation, TheHelpListsEachLayoutOptionWithItsValues) {
  const std::string help = veltfmt_help();
  for (const LayoutOptionRow& row : layout_option_rows()) {
    // The six blanks are as wide as "  -x, ", so long options line up whether or not a short one
    // stands before them.
    std::string head = row.short_option != 0 ? cat({"  ", short_option(row), ", "}) : "      ";
    head += cat({"--", row.long_option});
    head += row.kind == ValueKind::on_off ? "[=BOOL]" : cat({"=", row.value_name});
    const std::string entry = help_entry(help, head);
    EXPECT_FALSE(entry.empty()) << head;
    // The words are looked for in this option's own entry, since a word found elsewhere in the
    // help would prove nothing.
    if (row.kind == ValueKind::word) {
      for (const std::string_view word : row.words) {
        EXPECT_NE(entry.find(word), std::string::npos) << head << ": " << word;
      }
    }
    if (!row.editor_config_property.empty()) {
      EXPECT_NE(help.find(row.editor_config_property), std::string::npos) << head;
    }
  }
  EXPECT_NE(help.find("BOOL is true or false"), std::string::npos);
}

TEST(Documentation, TheCompletionOffersEachLayoutOptionAndItsValues) {
  const std::string completion = source_file("completion/veltfmt.bash");
  const std::string options = part(completion, "local options='", "'\n");
  // The branch of the script's case statement that starts at "--tabs |"; every on/off option has
  // to be in it, as they share one list of values.
  const std::string after_equals = part(completion, "--tabs |", ";;");
  for (const LayoutOptionRow& row : layout_option_rows()) {
    const std::string long_option = cat({"--", row.long_option});
    EXPECT_NE(options.find(cat({" ", long_option})), std::string::npos) << long_option;
    if (row.short_option != 0) {
      EXPECT_NE(options.find(cat({short_option(row), " ", long_option})), std::string::npos);
    }
    switch (row.kind) {
      case ValueKind::count:
        // Matches the label of a case branch, so both spellings of the option must lead to the
        // same completion, the short one first.
        EXPECT_NE(completion.find(cat({short_option(row), " | ", long_option, ")"})),
                  std::string::npos);
        break;
      case ValueKind::on_off:
        EXPECT_NE(after_equals.find(long_option), std::string::npos) << long_option;
        EXPECT_NE(after_equals.find("compgen -W 'true false'"), std::string::npos);
        break;
      case ValueKind::word:
        // A word option has a branch of its own, and its values must stand there in the order of
        // the table of options.
        EXPECT_NE(part(completion, cat({"    ", long_option, ")"}), ";;")
                      .find(cat({"compgen -W '", joined(row.words, " "), "'"})),
                  std::string::npos)
            << long_option;
        break;
    }
  }
}

TEST(Documentation, TheReadmeTableAndSettingsNameEachLayoutOption) {
  const std::string readme = source_file("README.md");
  const std::string table = part(readme, "    veltfmt [OPTION]... [PATH]...", "\n\n\n");
  // Joined into one line because a setting and its list of values may be wrapped anywhere in the
  // paragraph.
  const std::string server = flowed(part(readme, "### As a language server", "\n### "));
  const std::string editor_config = part(readme, "### .editorconfig", "\n### ");
  for (const LayoutOptionRow& row : layout_option_rows()) {
    const std::string long_option = cat({"--", row.long_option});
    std::string cell;
    switch (row.kind) {
      case ValueKind::count:
        cell = cat({"`", short_option(row), " ", row.value_name, "`, `", long_option, " ",
                    row.value_name, "`"});
        break;
      case ValueKind::on_off:
        if (row.short_option != 0) cell = cat({"`", short_option(row), "`, "});
        // A bare | would end the cell of a Markdown table, so the README writes it as \| and so
        // does the text searched for.
        cell += cat({"`", long_option, "[=true\\|false]`"});
        break;
      case ValueKind::word:
        cell = cat({"`", long_option, "=", joined(row.words, "\\|"), "`"});
        break;
    }
    // The bars on both sides make this the whole first cell of a row: an extra value or a missing
    // short form fails the test.
    EXPECT_NE(table.find(cat({"\n| ", cell, " | "})), std::string::npos) << cell;
    std::string setting = cat({"`", row.server_key, "`"});
    // For the words a and b the text sought is the key followed by (`a`, `b`), in the order of the
    // table.
    if (row.kind == ValueKind::word) setting += cat({" (`", joined(row.words, "`, `"), "`)"});
    EXPECT_NE(server.find(setting), std::string::npos) << setting;
    if (!row.editor_config_property.empty()) {
      EXPECT_NE(editor_config.find(cat({"`", row.editor_config_property, "`"})), std::string::npos)
          << row.editor_config_property;
    }
  }
}

TEST(Documentation, TheManualPageListsEachLayoutOptionAndServerSetting) {
  const std::string page = source_file("veltfmt.1");
  const std::string options = part(page, ".SH OPTIONS", "\n.SH ");
  // Only the entry of this one option, up to the next .TP, so a key named elsewhere on the page
  // does not count.
  const std::string server = part(page, ".B \\-\\-lsp\n", "\n.TP");
  const std::string files = part(page, ".SH FILES", "\n.SH ");
  for (const LayoutOptionRow& row : layout_option_rows()) {
    // .BR sets its arguments in bold and roman by turns, which is why the comma between the two
    // spellings is a quoted argument of its own. An option x with the long form long and the value
    // N gives .BR \-x ", " \-\-long =\fIN\fR.
    std::string head = ".TP\n.BR ";
    if (row.short_option != 0) head += cat({roff(short_option(row)), " \", \" "});
    head += roff(cat({"--", row.long_option}));
    head += row.kind == ValueKind::on_off ? " [=\\fIBOOL\\fR]"
                                          : cat({" =\\fI", row.value_name, "\\fR"});
    EXPECT_NE(options.find(cat({head, "\n"})), std::string::npos) << head;
    const std::string key(row.server_key);
    // A key stands in a list, so it may be followed by a comma or a semicolon, or by nothing when
    // it is the last.
    EXPECT_TRUE(server.find(cat({"\n.BR ", key, " ,\n"})) != std::string::npos ||
                server.find(cat({"\n.B ", key, "\n"})) != std::string::npos ||
                server.find(cat({"\n.BR ", key, " ;\n"})) != std::string::npos)
        << key;
    if (!row.editor_config_property.empty()) {
      EXPECT_NE(files.find(cat({"\n.B ", row.editor_config_property, "\n"})), std::string::npos)
          << row.editor_config_property;
    }
  }
}

TEST(Documentation, EachFrontEndTakesTheIndentsLimitOfTheRules) {
  // The page, the completion, the README and the manual page each hold this number as plain text,
  // so changing largest_indent fails here until all four follow. Each search includes the
  // character after the number, or 16 would also be found in 160.
  const std::string limit = std::to_string(largest_indent);
  EXPECT_NE(source_file("playground/index.html")
                .find(cat({"id=\"indent\" type=\"number\" min=\"0\" max=\"", limit, "\""})),
            std::string::npos);
  EXPECT_NE(source_file("completion/veltfmt.bash").find(cat({"_veltfmt_numbers 0 ", limit, ")"})),
            std::string::npos);
  EXPECT_NE(source_file("README.md").find(cat({"blanks per level, 0 to ", limit, " (default"})),
            std::string::npos);
  EXPECT_NE(source_file("veltfmt.1").find(cat({"blanks per level, 0 to ", limit, ";"})),
            std::string::npos);
}

TEST(Documentation, ThePageHasAControlForEachLayoutOptionAndNoOther) {
  const std::string page = source_file("playground/index.html");
  const std::string form = part(page, "<form id=\"options\"", "</form>");
  std::set<std::string> controls;
  // Starting behind the first > passes over the form's own id, which is not a control.
  for (std::size_t at = form.find(" id=\"", form.find('>')); at != std::string::npos;
       at = form.find(" id=\"", at + 1)) {
    // Skips the five characters of ` id="`, leaving the name up to the closing quote.
    const std::size_t start = at + 5;
    controls.insert(form.substr(start, form.find('"', start) - start));
  }
  std::set<std::string> rows;
  for (const LayoutOptionRow& row : layout_option_rows()) rows.emplace(row.page_control);
  // Equal sets fail both ways: for an option without a control, and for a control that no option
  // names.
  EXPECT_EQ(controls, rows);
}

TEST(Documentation, TheReadmesCommandsInstallWhatTheyNeedAndCiRunsThemAsWritten) {
  const std::string section =
      part(source_file("README.md"), "\n## Building and testing\n", "\n## ");
  std::vector<std::string> commands;
  for (std::size_t at = section.find("\n    sudo "); at != std::string::npos;
       at = section.find("\n    sudo ", at + 1)) {
    // `at` is the line break before the command; 5 skips it and the four blanks that make the line
    // a Markdown code block.
    commands.push_back(section.substr(at + 5, section.find('\n', at + 1) - at - 5));
  }
  // Stops the test here if the count differs, as the next lines index both. The order matters too:
  // the build command comes first, the one for the tests second.
  ASSERT_EQ(commands.size(), 2u);
  const std::string& build = commands[0];
  const std::string& tests = commands[1];
  // A fresh system has no package lists: they are read first.
  const std::string build_packages =
      "sudo apt-get update && sudo apt-get install -y cmake g++ make nlohmann-json3-dev";
  EXPECT_TRUE(build.starts_with(build_packages + " && ")) << build;
  EXPECT_NE(build.find(" -DVELT_BUILD_TESTS=OFF "), std::string::npos) << build;
  EXPECT_NE(build.find("../run/velt DEMO"), std::string::npos) << build;
  // The tests need the same packages and one more, which must follow them directly in the same
  // install.
  EXPECT_TRUE(tests.starts_with(build_packages + " libgtest-dev ")) << tests;
  EXPECT_NE(tests.find(" -DVELT_BUILD_TESTS=ON "), std::string::npos) << tests;
  EXPECT_NE(tests.find(" && ctest --test-dir build "), std::string::npos) << tests;
  // CI takes both from the README, so that what it runs is what a newcomer copies.
  const std::string ci = source_file(".ci/run");
  EXPECT_NE(ci.find("readme_command.sh test README.md"), std::string::npos);
  EXPECT_NE(ci.find("\nbash tests/first_contact/build_on_fresh_debian.sh ."), std::string::npos);
  EXPECT_NE(source_file("tests/first_contact/build_on_fresh_debian.sh")
                .find("readme_command.sh\" build "),
            std::string::npos);
}

TEST(Documentation, TheReadmeLayoutNamesEveryFolder) {
  const std::string layout = part(source_file("README.md"), "\n## Layout\n", "\n## ");
  // A missing section would otherwise be reported once for every folder.
  ASSERT_FALSE(layout.empty());
  // Looks at the top level only; folders inside these need not be named.
  for (const auto& entry : std::filesystem::directory_iterator(VELT_SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    // Build folders, wherever a build was made, are no part of the sources.
    if (!entry.is_directory() || name == ".git" ||
        std::filesystem::exists(entry.path() / "CMakeCache.txt")) {
      continue;
    }
    // There is no closing backquote after the slash, so an entry for a path further down, such as
    // `name/part`, also counts as naming the folder.
    const std::string shown = name == ".ci" ? "`.ci/run`" : cat({"`", name, "/"});
    EXPECT_NE(layout.find(shown), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace velt
