/*
 * Checks the text operations at their limits, the ending of the fatal report line, and the form in
 * which console text reaches the host. The console tests go through printable, directly or by way
 * of console_print.
 */
#include "common/short_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/console.h"
#include "common/fatal_stop.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

TEST(ShortText, TrimDropsTrailingBlanksButNotTrailingTabs) {
  // The two last blanks go, then trimming at the end stops at the tab; at the front, blanks and
  // tabs go in any order.
  EXPECT_EQ(trim_both(ShortText(" \t A B \t  ")), std::string_view("A B \t"));
  EXPECT_EQ(trim_both(ShortText(" \t \t ")), std::string_view(""));
  EXPECT_EQ(trim_both(ShortText("\t\tX")), std::string_view("X"));
}

TEST(ShortText, UpperCasesOnlyAsciiLetters) {
  // The bytes next to the letter ranges, such as the backquote before a and the brace after z,
  // catch a range that is off by one.
  EXPECT_EQ(upper_ascii("az{}@`\xe9 Zz9"), std::string_view("AZ{}@`\xe9 ZZ9"));
}

TEST(ShortText, Find) {
  EXPECT_EQ(find_text("THEN", "IF X THEN"), 6u);
  EXPECT_EQ(find_text("", "IF"), 0u);
  EXPECT_EQ(find_text("X", ""), 0u);
}

TEST(ShortText, JoinStopsAt255Characters) {
  EXPECT_EQ(join(std::string(200, 'a'), std::string(54, 'b')).length(), 254u);
  // The failure line is reached only if join returns instead of throwing.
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
  // "Error #" and six digits make 13 characters, so only the end of the line is compared and the
  // words in front may change.
  EXPECT_EQ(fatal_report_line(303).view().substr(fatal_report_line(303).length() - 13),
            "Error #000303");
  EXPECT_TRUE(fatal_report_line(5).view().ends_with("Error #000005"));
}

TEST(Console, ControlBytesShowAsTheirScreenGlyphs) {
  MemoryHost host;
  {
    Console console(host, host);
    console_print(console, "d\x01\x1b\x7f\x07\t\r\n\xe9");
    // The length is given because a view made from the bare literal would end at the NUL and never
    // bring it to printable.
    console_print(console, std::string_view("A\0B", 3));  // a NUL ends the text
    console_new_line(console);
    // Without this the text would still be in the buffer when host.console() is compared.
    console.flush();
  }
  EXPECT_EQ(host.console(),
            "d\u263A\u2190\u2302\a\t\r\n\u0398"
            "A\r\n");
}

TEST(Console, HighBytesPassOnlyAsPrintingUtf8) {
  // Refused sequences come out as one glyph per byte. ED A0 80 decodes to 0xD800, a surrogate, so
  // its three bytes show as three glyphs.
  const struct {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"\xc3\xa9", "\u00E9"},  // é in UTF-8 stays
      {"\xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80", "\u00A0\u20AC\U0001F600"},
      {"\xc2\x9b", "\u252C\u00A2"},            // CSI, a C1 control: two glyphs
      {"\xc2\x85", "\u252C\u00E0"},            // NEL, another
      {"\xc0\xa9", "\u2514\u2310"},            // an overlong form
      {"\xe2\x82", "\u0393\u00E9"},            // a character cut short
      {"\xed\xa0\x80", "\u03C6\u00E1\u00C7"},  // a surrogate
      {"\xe9x", "\u0398x"},                    // a lone high byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(printable(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace velt
