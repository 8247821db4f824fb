/*
 * Pins down text_form, which renders a parsed Json in the textual form the expected strings show:
 * True, False and None, strings quoted with ' unless they hold only ", escapes for control and
 * non-printing characters, and floats that keep a .0 or switch to exponent form. The same file
 * checks the falsy and integer tests, the member lookups and the inline and indented JSON writers.
 */
#include "hushlog/text/text_form.h"

#include <gtest/gtest.h>

#include "hushlog/text/json_writer.h"

namespace hushlog {
namespace {

TEST(TextForm, MatchesTheReferenceRules) {
  // Exponent form begins at 1e16 while 1234567890123456.0 stays positional; on the small side
  // 0.0001 stays and 0.00001 becomes 1e-05. A string holding only a double quote is wrapped in
  // single quotes; one holding both gets single quotes with the inner one escaped.
  const std::pair<const char*, const char*> cases[] = {
      {R"("plain")", "plain"},
      {"85", "85"},
      {"-3", "-3"},
      {"18446744073709551615", "18446744073709551615"},
      {"85.0", "85.0"},
      {"92.5", "92.5"},
      {"0.1", "0.1"},
      {"-0.0", "-0.0"},
      {"1e16", "1e+16"},
      {"1.5e16", "1.5e+16"},
      {"123456789012345.0", "123456789012345.0"},
      {"1234567890123456.0", "1234567890123456.0"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"5e-324", "5e-324"},
      {"true", "True"},
      {"false", "False"},
      {"null", "None"},
      {"[]", "[]"},
      {"{}", "{}"},
      {R"(["it's"])", R"(["it's"])"},
      {R"(["say \"hi\""])", R"(['say "hi"'])"},
      {R"(["both ' and \""])", R"(['both \' and "'])"},
      {R"({"a": null, "b": [1, 2.0, true]})", "{'a': None, 'b': [1, 2.0, True]}"},
      {R"(["back\\slash", "line\nbreak", "tab\t"])", R"(['back\\slash', 'line\nbreak', 'tab\t'])"},
      {R"(["caf\u00e9", "\u00a0", "\u0007"])", R"(['café', '\xa0', '\x07'])"},
      {R"({"nested": {"x": "y"}})", "{'nested': {'x': 'y'}}"},
  };
  for (auto [json, want] : cases) EXPECT_EQ(text_form(Json::parse(json)), want) << json;
}

TEST(TextForm, FalsyAndIntegerTests) {
  // Zero of either number kind, the empty string and empty containers are falsy.
  const char* falsy[] = {"null", "false", "0", "0.0", "\"\"", "[]", "{}"};
  for (const char* json : falsy) EXPECT_TRUE(is_falsy(Json::parse(json))) << json;
  // A non-empty string is truthy whatever it says, so "false" as a string counts as true.
  const char* truthy[] = {"true", "1", "-1", "0.5", "\" \"", "[0]", "{\"a\":0}", "\"false\""};
  for (const char* json : truthy) EXPECT_FALSE(is_falsy(Json::parse(json))) << json;
  // A null pointer, not only a Json null, counts as falsy.
  EXPECT_TRUE(is_falsy(nullptr));

  // Booleans pass the integer test as 1 and 0, while floats, numeric strings and null do not; an
  // unsigned value above INT64_MAX gives INT64_MAX rather than no value.
  const std::pair<const char*, std::optional<std::int64_t>> integers[] = {
      {"85", 85},
      {"true", 1},
      {"false", 0},
      {"-4", -4},
      {"85.0", std::nullopt},
      {"\"85\"", std::nullopt},
      {"null", std::nullopt},
      {"18446744073709551615", INT64_MAX},
  };
  for (auto [json, want] : integers) {
    Json value = Json::parse(json);
    EXPECT_EQ(integer_value(&value), want) << json;
    // passes_integer_test must agree with whether integer_value gives a value.
    EXPECT_EQ(passes_integer_test(&value), want.has_value()) << json;
  }
}

TEST(TextForm, MemberLookups) {
  // member_text renders a present member through its text form or returns the fallback;
  // data_member looks inside the "data" object and gives nullptr when the member is absent or data
  // is null.
  Json event = Json::parse(R"({"id": 5, "data": {"count": 3}, "other": []})");
  EXPECT_EQ(member_text(event, "id", "x"), "5");
  EXPECT_EQ(member_text(event, "missing", "fallback"), "fallback");
  ASSERT_NE(data_member(event, "count"), nullptr);
  EXPECT_EQ(*data_member(event, "count"), 3);
  EXPECT_EQ(data_member(event, "absent"), nullptr);
  EXPECT_EQ(data_member(Json::parse(R"({"data": null})"), "count"), nullptr);
  // member on a non-object answers nullptr.
  EXPECT_EQ(member(Json::array(), "id"), nullptr);
}

// Insertion order keeps keys as parsed, sorted order sorts them at every nesting level; both keep
// 1.0 as written and escape the quote and newline but leave é as raw UTF-8.
TEST(JsonWriter, InlineAndIndentedForms) {
  Json value =
      Json::parse(R"({"b": 1, "a": {"d": [], "c": "é\"\n"}, "e": [1.0, null, false, {}]})");
  EXPECT_EQ(inline_json(value, KeyOrder::kInsertion),
            R"({"b": 1, "a": {"d": [], "c": "é\"\n"}, "e": [1.0, null, false, {}]})");
  EXPECT_EQ(inline_json(value, KeyOrder::kSorted),
            R"({"a": {"c": "é\"\n", "d": []}, "b": 1, "e": [1.0, null, false, {}]})");
  // The indented form uses two spaces per level and puts each array element on its own line, but
  // writes an empty array as [].
  EXPECT_EQ(
      indented_json(Json::parse(R"({"date": "2024-05-02", "events": []})"), KeyOrder::kInsertion),
      "{\n  \"date\": \"2024-05-02\",\n  \"events\": []\n}");
  EXPECT_EQ(indented_json(Json::parse(R"({"z": 1, "collector_x": {"k": [2]}})"), KeyOrder::kSorted),
            "{\n  \"collector_x\": {\n    \"k\": [\n      2\n    ]\n  },\n  \"z\": 1\n}");
  // Keys sort by code point, so non-ASCII keys come after every ASCII one.
  EXPECT_EQ(inline_json(Json::parse(R"({"é": 1, "z": 2, "A": 3})"), KeyOrder::kSorted),
            R"({"A": 3, "z": 2, "é": 1})");
  EXPECT_EQ(inline_json(Json::parse(R"("\u0001")"), KeyOrder::kSorted), R"("\u0001")");
}

}  // namespace
}  // namespace hushlog
