/*
 * Checks that sorted_inline_json_of_flat_object, which works on the raw text, either declines an
 * input or returns exactly what inline_json gives for the parsed value with sorted keys. The cases
 * mix flat objects it takes with ones it must decline: string escapes, fractions, exponents,
 * negative zero, a 19-digit integer, nested values, duplicate keys and a non-object.
 */
#include "hushlog/text/json_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "hushlog/text/json_reader.h"

namespace hushlog {
namespace {

// The text-based writing of flat objects gives what writing the parsed value gives, and
// declines everything it cannot write unchanged.
TEST(SortedFlatObject, AgreesWithTheParsedValueOrDeclines) {
  // One input and whether the text path should take it rather than decline.
  struct Case {
    std::string text;
    bool taken;
  };
  const Case cases[] = {
      {R"({})", true},
      {R"( { } )", true},
      {R"({"b": 1, "a": "x", "c": true, "d": false, "e": null, "f": -12})", true},
      {R"({"z":"caf\u00e9"})", false},
      {"{\"\xC3\xA9\": 1, \"e\": 2, \"\xF0\x9F\x98\x80\": \"\xC3\xA9\"}", true},
      {R"({"a": "say \"hi\""})", false},
      {R"({"a": 1.5})", false},
      {R"({"a": 1e3})", false},
      {R"({"a": -0})", false},
      {R"({"a": 123456789012345678})", true},
      {R"({"a": 1234567890123456789})", false},
      {R"({"a": [1]})", false},
      {R"({"a": {"b": 1}})", false},
      {R"({"a": 1, "a": 2})", false},
      {R"({"a\"b": 1})", false},
      {"{\n\t\"b\" :\r\n 2 ,\"a\":1}", true},
      {R"([1, 2])", false},
  };
  for (const Case& c : cases) {
    std::optional<std::string> flat = sorted_inline_json_of_flat_object(c.text);
    EXPECT_EQ(flat.has_value(), c.taken) << c.text;
    if (flat) {
      // Compared only when taken, since a declined input has no text to match.
      EXPECT_EQ(*flat, inline_json(parse_json(c.text), KeyOrder::kSorted)) << c.text;
    }
  }
}

}  // namespace
}  // namespace hushlog
