#include "common/short_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/console.h"
#include "common/fatal_stop.h"
#include "host/memory_host.h"

namespace velt {
namespace {

TEST(ShortText, TrimDropsTrailingBlanksButNotTrailingTabs) {
  EXPECT_EQ(trim_both(ShortText(" \t A B \t  ")), std::string_view("A B \t"));
  EXPECT_EQ(trim_both(ShortText(" \t \t ")), std::string_view(""));
  EXPECT_EQ(trim_both(ShortText("\t\tX")), std::string_view("X"));
}

TEST(ShortText, UpperCasesOnlyAsciiLetters) {
  EXPECT_EQ(upper_ascii("az{}@`\xe9 Zz9"), std::string_view("AZ{}@`\xe9 ZZ9"));
}

TEST(ShortText, FindAndPrefix) {
  EXPECT_EQ(find_text("THEN", "IF X THEN"), 6u);
  EXPECT_EQ(find_text("", "IF"), 0u);
  EXPECT_EQ(find_text("X", ""), 0u);
  EXPECT_TRUE(starts_with("ENDX = 1", "END"));
  EXPECT_FALSE(starts_with("END", ""));
  EXPECT_FALSE(starts_with(" END", "END"));
}

TEST(ShortText, JoinStopsAt255Characters) {
  EXPECT_EQ(join(std::string(200, 'a'), std::string(54, 'b')).length(), 254u);
  try {
    join(std::string(200, 'a'), std::string(55, 'b'));
    ADD_FAILURE() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.number, 303);
  }
}

TEST(ShortText, RepeatKeepsWholeCopiesThatFit) {
  EXPECT_EQ(repeat_text(" ", 0), std::string_view(""));
  EXPECT_EQ(repeat_text("-", 3), std::string_view("---"));
  EXPECT_EQ(repeat_text("-", 1000).length(), 255u);
  EXPECT_EQ(repeat_text("ab", 200).length(), 254u);
}

TEST(ShortText, CutsAndCapacity) {
  EXPECT_EQ(first_chars("LONGFILENAME", 8), std::string_view("LONGFILE"));
  EXPECT_EQ(first_chars("AB", 8), std::string_view("AB"));
  EXPECT_EQ(cut_before("DEMO.BAS", '.'), std::string_view("DEMO"));
  EXPECT_EQ(cut_before("DEMO", '.'), std::string_view("DEMO"));
  EXPECT_EQ(ShortText(std::string(300, 'x')).length(), 255u);
}

TEST(FatalReport, NumberInSixDigits) {
  EXPECT_EQ(fatal_report_line(303).view().substr(fatal_report_line(303).length() - 13),
            "Error #000303");
  EXPECT_TRUE(fatal_report_line(5).view().ends_with("Error #000005"));
}

TEST(Console, ControlBytesShowAsTheirScreenGlyphs) {
  MemoryHost host;
  {
    Console console(host);
    console_print(console, "d\x01\x1b\x7f\x07\t\r\n\xe9");
    console_print(console, std::string_view("A\0B", 3));  // a NUL ends the text
    console_new_line(console);
    console.flush();
  }
  EXPECT_EQ(host.console(), "d\u263A\u2190\u2302\a\t\r\n\xe9" "A\r\n");
}

}  // namespace
}  // namespace velt
