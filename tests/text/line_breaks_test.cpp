#include "hushlog/text/line_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace hushlog {
namespace {

TEST(OneLine, EachLineBreakBecomesOneSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "a b"},
      {"a\rb", "a b"},
      {"a\r\nb", "a b"},
      {"a\n\rb", "a  b"},
      {"a\r\n\r\nb", "a  b"},
      {"a\vb\fc", "a b c"},
      {"a\x1c"
       "b\x1d"
       "c\x1e"
       "d",
       "a b c d"},
      {"a\u0085b\u2028c\u2029d", "a b c d"},
      {"\nlead and trail\r", " lead and trail "},
      {"\r", " "},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(one_line(text), want) << text;
}

// White space that is no line break, lone lead bytes of the multi-byte breaks and invalid UTF-8
// pass byte for byte.
TEST(OneLine, TextsWithoutALineBreakStayByteForByte) {
  const std::string cases[] = {
      "",
      "Disk usage change (3% change, now 91%).",
      "tab\there, unit\x1fseparator, no-break\u00a0space, ideographic\u3000space",
      "\xC2",
      "\xE2\x80",
      "\xE2\x80\xA7 and \xE2\x80\xAA",
      "\xC2\x84 \xff\xfe",
      "# not a header by itself",
  };
  for (const std::string& text : cases) EXPECT_EQ(one_line(text), text) << text;
}

}  // namespace
}  // namespace hushlog
