/*
 * Tests the UTF-8 helpers through their expected outputs: validation of byte strings, trimming by
 * Unicode white space, lower-casing that ignores the locale and maps one character to several
 * where needed, title-casing by word, and counting code points.
 */
#include "hushlog/text/unicode.h"

#include <gtest/gtest.h>

namespace hushlog {
namespace {

TEST(Unicode, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("plain ascii"));
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  // Each of these byte strings is rejected as a whole, including one whose bad byte follows valid
  // ASCII.
  const char* invalid[] = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"};
  for (const char* text : invalid) EXPECT_FALSE(is_valid_utf8(text)) << text;
}

TEST(Unicode, TrimUsesUnicodeWhiteSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Wi-Fi  ", "Wi-Fi"},
      {"\t\r\n\v\f x \x1c\x1d\x1e\x1f", "x"},
      {"\xC2\xA0nbsp\xE3\x80\x80", "nbsp"},  // U+00A0, U+3000
      {"\xE2\x80\xA8y\xE2\x80\xAF", "y"},    // U+2028, U+202F
      {"\xE2\x80\x8Bzero-width\xE2\x80\x8B", "\xE2\x80\x8Bzero-width\xE2\x80\x8B"},  // not space
      {"   ", ""},
      {"", ""},
  };
  for (auto [text, want] : cases) EXPECT_EQ(trim(text), want) << text;
}

TEST(Unicode, LowerCaseIsLocaleIndependentAndFull) {
  // The lowered text may be longer than the input, as İ shows.
  const std::pair<const char*, const char*> cases[] = {
      {"Windows Update", "windows update"},
      {"I", "i"},
      {"\xC4\xB0", "i\xCC\x87"},  // İ lowers to i + combining dot
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ -> οδος
      {"STRASSE", "strasse"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(to_lower(text), want) << text;
}

TEST(Unicode, TitleCase) {
  // A word starts after any non-letter, so an apostrophe or a digit begins a new word; a first
  // letter whose title form is two letters expands, while ß inside a word stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"startup", "Startup"},
      {"NETWORK_proxy", "Network_Proxy"},
      {"they're", "They'Re"},
      {"3d-apps", "3D-Apps"},
      {"", ""},
      {"\xC3\x9F"
       "a",
       "Ssa"},  // ßa
      {"\xC7\x86"
       "emal",
       "\xC7\x85"
       "emal"},                                  // ǆemal -> ǅemal
      {"\xCE\xA3\xCE\xA3", "\xCE\xA3\xCF\x82"},  // ΣΣ -> Σς
      {"stra\xC3\x9F"
       "e",
       "Stra\xC3\x9F"
       "e"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(to_title(text), want) << text;
}

TEST(Unicode, CodePointCount) {
  // Counts code points, not bytes: the two-byte é counts once, and the four-byte sequence below
  // counts once.
  EXPECT_EQ(code_point_count("abc"), 3u);
  EXPECT_EQ(code_point_count("caf\xC3\xA9"), 4u);
  EXPECT_EQ(code_point_count("\xF0\x9F\x98\x80"), 1u);
}

}  // namespace
}  // namespace hushlog
