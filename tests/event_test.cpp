/*
 * Checks that event_data_member, which reads one member from an event's raw data text, agrees with
 * looking up the same key in the fully parsed data. It must agree both on whether the member
 * exists and on its dumped value. The texts include duplicate keys, brackets inside strings, an
 * escaped key name, escaped values, varied blanks and an integer beyond 64 bits.
 */
#include "hushlog/event.h"

#include <gtest/gtest.h>

#include <string>

#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_form.h"

namespace hushlog {
namespace {

// A member read from the data text alone is what the parsed data holds.
TEST(EventDataMember, ReadFromTheTextAsFromTheParsedData) {
  const std::string texts[] = {
      R"({})",
      R"({"count": 3, "interface": "Wi-Fi"})",
      R"( { "count" : 3 , "count" : "x\"y" , "interface" :null } )",
      R"({"a": {"count": 1, "s": "}]"}, "count": [1, {"b": "]"}], "interface": -2.5e3})",
      R"({"c\u006funt": 7, "count": 1})",
      R"({"interface": "caf\u00e9 \\", "count": true})",
      "{\n\t\"count\":\r\n18446744073709551616}",
  };
  for (const std::string& text : texts) {
    Event event;
    event.set_data_text(text);
    Json data = parse_json(text);
    for (const char* key : {"count", "interface", "missing"}) {
      const Json* expected = member(data, key);
      std::optional<Json> got = event_data_member(event, key);
      ASSERT_EQ(got.has_value(), expected != nullptr) << text << " " << key;
      if (got) {
        EXPECT_EQ(got->dump(), expected->dump()) << text << " " << key;
      }
    }
  }
}

}  // namespace
}  // namespace hushlog
