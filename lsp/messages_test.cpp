/*
 * Tests parsing and the reading of typed params without a server: JSON text goes in, and a struct,
 * a discarded value or BadParams comes out. The parsing tests sit on both sides of the nesting
 * limit and check that strings are skipped. The params tests go through read_params, the entry
 * that also turns the JSON library's own exceptions into BadParams.
 */
#include "lsp/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace velt::lsp {
namespace {

// nested(2) is `[[]]`: balanced, so below the limit it is valid JSON and depth alone decides the
// outcome.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseMessage, TakesNestingUpToTheLimit) {
  EXPECT_FALSE(parse_message(nested(deepest_nesting)).is_discarded());
}

TEST(ParseMessage, RefusesNestingPastTheLimit) {
  EXPECT_TRUE(parse_message(nested(deepest_nesting + 1)).is_discarded());
  // The outer object takes one level itself, so the scan stops at the 100th of the million
  // brackets.
  EXPECT_TRUE(parse_message("{\"a\":" + nested(1'000'000) + "}").is_discarded());
}

TEST(ParseMessage, BracketsInStringsDoNotNest) {
  // 200 brackets, twice the limit: counting those of either string would be enough to refuse the
  // message.
  const std::string brackets(2 * deepest_nesting, '[');
  // "a" opens with an escaped quote and closes after an escaped backslash. Ending it at the first
  // quote, or missing its end after `\\`, would throw the scan out of step with the strings.
  const Json message = parse_message(R"({"a":"\")" + brackets + R"(\\","b":")" + brackets + "\"}");
  ASSERT_FALSE(message.is_discarded());
  EXPECT_EQ(message["b"], brackets);
}

TEST(ParseMessage, RefusesWhatIsNoJson) {
  EXPECT_TRUE(parse_message("{\"id\": 1,").is_discarded());
}

// ---------------------------------------------------------------------------------------------
// Typed requests

struct MalformedRow {
  // Becomes the suffix of the test's name, which GoogleTest wants unique and made of letters,
  // digits and underscores.
  const char* name;
  const char* params;
};

class MalformedParams : public ::testing::TestWithParam<MalformedRow> {};

TEST_P(MalformedParams, AreBadParams) {
  // Each row is valid JSON, so this parse succeeds and the exception can come from read_params
  // alone.
  const Json params = Json::parse(GetParam().params);
  EXPECT_THROW(read_params<OnTypeFormattingParams>(params), BadParams);
}

INSTANTIATE_TEST_SUITE_P(
    OnTypeFormatting, MalformedParams,
    ::testing::Values(
        MalformedRow{"NoObject", "[]"},
        MalformedRow{"NoDocument", R"({"position":{"line":1,"character":0},"ch":"\n"})"},
        MalformedRow{"UriNoString",
                     R"({"textDocument":{"uri":3},"position":{"line":1,"character":0},"ch":"\n"})"},
        MalformedRow{"NegativeLine", R"({"textDocument":{"uri":"u"},)"
                                     R"("position":{"line":-1,"character":0},"ch":"\n"})"},
        MalformedRow{"CharacterNoNumber", R"({"textDocument":{"uri":"u"},)"
                                          R"("position":{"line":1,"character":"0"},"ch":"\n"})"},
        MalformedRow{"NoCh",
                     R"({"textDocument":{"uri":"u"},"position":{"line":1,"character":0}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadParams, AChangeWithARangeOfNoPositionsIsBad) {
  // The first change is sound and has no range; the second has an empty one, which fails for want
  // of "start".
  const Json params = Json::parse(
      R"({"textDocument":{"uri":"u"},"contentChanges":[{"text":"A"},{"range":{},"text":"B"}]})");
  EXPECT_THROW(read_params<ChangeParams>(params), BadParams);
}

TEST(ReadParams, ChangesComeInOrderWithTheirRanges) {
  const auto params = read_params<ChangeParams>(Json::parse(
      R"({"textDocument":{"uri":"u","version":7},"contentChanges":[{"text":"A"},)"
      R"({"range":{"start":{"line":1,"character":2},"end":{"line":3,"character":4}},"text":"B"}]})"));
  EXPECT_EQ(params.uri, "u");
  EXPECT_EQ(params.version, 7);
  ASSERT_EQ(params.changes.size(), 2u);
  // No range marks a replacement of the whole document.
  EXPECT_FALSE(params.changes[0].range);
  EXPECT_EQ(params.changes[1].range, (Range{{1, 2}, {3, 4}}));
  EXPECT_EQ(params.changes[1].text, "B");
}

TEST(ReadParams, FormattingOptionsOfNoUseAreLeftUnset) {
  // -4 is parsed as a signed number and "yes" is no boolean: both are dropped without failing the
  // request.
  const auto params = read_params<FormattingParams>(
      Json::parse(R"({"textDocument":{"uri":"u"},"options":{"tabSize":-4,"insertSpaces":"yes"}})"));
  ASSERT_TRUE(params.options);
  EXPECT_FALSE(params.options->tab_size);
  EXPECT_FALSE(params.options->insert_spaces);
}

TEST(ReadParams, InitializeSeesUtf8OnlyWhereOffered) {
  EXPECT_TRUE(read_params<InitializeParams>(
                  Json::parse(R"({"capabilities":{"general":{"positionEncodings":["utf-8"]}}})"))
                  .utf8_offered);
  // A bare string in place of the list is no offer, even though it spells the right name.
  EXPECT_FALSE(read_params<InitializeParams>(
                   Json::parse(R"({"capabilities":{"general":{"positionEncodings":"utf-8"}}})"))
                   .utf8_offered);
  EXPECT_FALSE(read_params<InitializeParams>(Json::parse(R"({"capabilities":[]})")).utf8_offered);
  // Wrong capabilities merely mean no UTF-8, but params that are no object at all are refused.
  EXPECT_THROW(read_params<InitializeParams>(Json(nullptr)), BadParams);
}

}  // namespace
}  // namespace velt::lsp
