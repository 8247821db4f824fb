// The reader's own fast path against the JSON library's parser, which stays the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hushlog/text/json_reader.h"
#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "tests/mutation.h"

namespace hushlog {
namespace {

// What the library makes of `text`: the value, or the message parse_json must give. Where the
// library accepts a value followed by a NUL byte (it takes a NUL for the end of the text),
// parse_json must reject the NUL as trailing data at its line and column; the message is then
// known by its start and end, the middle being the library's echo of what it last read.
struct Reference {
  bool ok = false;
  Json value;
  std::string error;
  std::string error_end;
};

Reference reference(const std::string& text) {
  Reference out;
  try {
    out.value = Json::parse(text.begin(), text.end());
    out.ok = true;
  } catch (const Json::exception& e) {
    std::string what = e.what();
    out.error = "not valid JSON: " + what.substr(what.find("] ") + 2);
    return out;
  }
  std::size_t nul = text.find('\0');
  if (nul == std::string::npos) return out;
  std::size_t line_start = text.rfind('\n', nul);
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  out.ok = false;
  out.error = "not valid JSON: parse error at line " +
              std::to_string(1 + std::count(text.begin(), text.begin() + nul, '\n')) + ", column " +
              std::to_string(nul - line_start + 1) +
              ": syntax error while parsing value - invalid literal; last read: '";
  out.error_end = "<U+0000>'; expected end of input";
  return out;
}

// Returns where `a` and `b` differ in kind, order or bits, or "" when they do not: equality
// alone would take 1 for 1.0, an unsigned 5 for a signed one and 0.0 for -0.0.
std::string difference(const Json& a, const Json& b, const std::string& at = "$") {
  if (a.type() != b.type()) return at + ": " + a.type_name() + " vs " + b.type_name();
  switch (a.type()) {
    case Json::value_t::object: {
      if (a.size() != b.size()) return at + ": sizes differ";
      auto x = a.items().begin();
      auto y = b.items().begin();
      for (; x != a.items().end(); ++x, ++y) {
        if (x.key() != y.key()) return at + ": key " + x.key() + " vs " + y.key();
        std::string inner = difference(x.value(), y.value(), at + "." + x.key());
        if (!inner.empty()) return inner;
      }
      return "";
    }
    case Json::value_t::array:
      if (a.size() != b.size()) return at + ": sizes differ";
      for (std::size_t i = 0; i < a.size(); ++i) {
        std::string inner = difference(a[i], b[i], at + "[" + std::to_string(i) + "]");
        if (!inner.empty()) return inner;
      }
      return "";
    case Json::value_t::number_float:
      return std::bit_cast<std::uint64_t>(a.get<double>()) ==
                     std::bit_cast<std::uint64_t>(b.get<double>())
                 ? ""
                 : at + ": " + a.dump() + " vs " + b.dump();
    default:
      return a == b ? "" : at + ": " + a.dump() + " vs " + b.dump();
  }
}

// Checks that parse_json agrees with the library on `text`: the same tree, or the same error.
void expect_agreement(const std::string& text) {
  SCOPED_TRACE("input: " + text.substr(0, 80));
  Reference want = reference(text);
  try {
    Json got = parse_json(text);
    ASSERT_TRUE(want.ok) << "accepted, the library says " << want.error;
    EXPECT_EQ(difference(got, want.value), "");
  } catch (const Error& e) {
    ASSERT_FALSE(want.ok) << "rejected with " << e.what();
    std::string got = e.what();
    if (want.error_end.empty()) {
      EXPECT_EQ(got, want.error);
    } else {
      EXPECT_TRUE(got.starts_with(want.error) && got.ends_with(want.error_end))
          << got << "\nwanted " << want.error << "..." << want.error_end;
    }
  }
}

TEST(JsonParseDiff, Numbers) {
  const char* cases[] = {
      "0",
      "-0",
      "0.0",
      "-0.0",
      "7",
      "-7",
      "1.5",
      "-1.5e-3",
      "1e5",
      "1E+5",
      "2e-5",
      "0e0",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551615",
      "18446744073709551616",
      "123456789012345678901234567890",
      "-123456789012345678901234567890",
      "1e400",
      "-1e400",
      "1e-400",
      "-1e-400",
      "4.9e-324",
      "2.2250738585072011e-308",
      "1.7976931348623157e308",
      "1.7976931348623159e308",
      "0.1",
      "3.141592653589793238462643383279502884197",
      "0.30000000000000004",
      "9007199254740993",
      "9007199254740993.0",
      "1.00000000000000011102",
      "[0,-0,1,-1,0.5,-0.0,1e2,18446744073709551615,-9223372036854775808]",
      // Faults
      "01",
      "-01",
      "1.",
      ".5",
      "+1",
      "-",
      "1e",
      "1e+",
      "--1",
      "0x10",
      "NaN",
      "-Infinity",
      "1 2",
      "1.2.3",
      "[1e]",
      "[-]",
      "[01]",
      "1_000",
  };
  for (const char* text : cases) expect_agreement(text);
}

TEST(JsonParseDiff, Strings) {
  const std::string cases[] = {
      R"("")",
      R"("plain")",
      R"("a\"b\\c\/d\be\ff\ng\rh\ti")",
      R"("\u00e9\u4E2D\uD83D\uDE00")",
      R"("\uDBFF\uDFFF")",
      R"("\u0000 and \u001f")",
      R"(["\u0041", "\u00"])",
      "\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\"",
      "\"\x7F\"",
      // Faults: lone or broken surrogates, bad escapes, raw control characters, bad UTF-8,
      // no closing quote.
      R"("\uD800")",
      R"("\uDC00")",
      R"("\uD800\u0041")",
      R"("\uD800\uD800")",
      R"("\uD800x")",
      R"("\uD800\")",
      R"("\x")",
      R"("\u12G4")",
      R"("\u12")",
      R"("\')",
      R"("abc)",
      R"("\)",
      "\"a\x01b\"",
      "\"tab\tinside\"",
      "\"line\nbreak\"",
      std::string("\"nul\0here\"", 10),
      "\"\xC3\x28\"",
      "\"\xED\xA0\x80\"",
      "\"\xC0\xAF\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xC3\"",
      "\"\xFF\"",
      "[\"\xE2\x82\"]",
  };
  for (const std::string& text : cases) expect_agreement(text);
}

// The fast path reads strings eight bytes at a time; put every kind of stop at every offset.
TEST(JsonParseDiff, StringsAcrossBlockBoundaries) {
  const std::string stops[] = {
      "\\n", "\\u00e9", "\\uD83D\\uDE00", "\xC3\xA9", "\x01", "\xC3", "\\", "\\q", "\"", ""};
  for (std::size_t before = 0; before < 18; ++before) {
    for (const std::string& stop : stops) {
      std::string body = std::string(before, 'x') + stop + std::string(before % 9, 'y');
      expect_agreement("\"" + body + "\"");
      expect_agreement("{\"" + body + "\": [\"" + body + "\"]}");
      expect_agreement("\"" + body);
    }
  }
}

TEST(JsonParseDiff, LiteralsAndStructure) {
  const std::string cases[] = {
      "true",
      "false",
      "null",
      " \t\r\n{} \t\r\n",
      "[true,false,null]",
      "[[],{},[[]],{\"a\":{}}]",
      R"({"a": [1, {"b": null}], "c": "d"})",
      // Faults
      "tru",
      "nul",
      "fals",
      "True",
      "truex",
      "[nulll]",
      "[1,]",
      "[,1]",
      "[1 2]",
      "[",
      "]",
      "{",
      "}",
      "",
      "   ",
      "[1]x",
      "{}{}",
      R"({"a":1,})",
      R"({"a"1})",
      R"({"a":})",
      "{1:2}",
      R"({"a":1 "b":2})",
      R"({"a",1})",
      R"({'a':1})",
      "\f{}",
      "{}\v",
      "/* c */ {}",
      "{} // c",
      std::string("\0", 1),
      std::string("{} \0", 4),
      std::string("{}\0garbage", 10),
      std::string("[\"a\"]\0\xFF", 7),
      std::string("[1, \0]", 6),
      std::string("{}\0", 3),
      std::string("{} \n\t\0 \r\n", 8),
      std::string("[1]\r\n\0[2]", 9),
      std::string("7\0\0", 3),
      std::string("-1.5e3\0x", 8),
      std::string("\"s\"\0\"t\"", 7),
      std::string("[\"<U+0001>\"]\0x", 14),
  };
  for (const std::string& text : cases) expect_agreement(text);
}

TEST(JsonParseDiff, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
  std::vector<std::string> cases = {
      R"({"a": 1, "b": 2, "a": 3})",
      R"({"a": {"x": 1}, "b": 2, "a": [2], "a": "last"})",
      R"({"": 1, "": 2})",
  };
  // Objects large enough to find repeats through the hash index.
  for (int size : {15, 16, 17, 40}) {
    std::string text = "{";
    for (int i = 0; i < size; ++i)
      text += "\"k" + std::to_string(i % 23) + "\": " + std::to_string(i) + ",";
    text += "\"k3\": \"end\"}";
    cases.push_back(text);
  }
  for (const std::string& text : cases) expect_agreement(text);
}

TEST(JsonParseDiff, DepthLimitAndByteOrderMark) {
  auto nested = [](int depth, const char* open, const char* close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  EXPECT_NO_THROW(parse_json(nested(kMaxJsonDepth, "[", "]")));
  expect_agreement(nested(kMaxJsonDepth, "[", "]"));
  expect_agreement(nested(kMaxJsonDepth - 1, "{\"a\":", "}"));
  const std::string too_deep[] = {
      nested(kMaxJsonDepth + 1, "[", "]"),
      nested(kMaxJsonDepth + 1, "{\"a\":", "}"),
      std::string(100000, '['),
      nested(kMaxJsonDepth + 1, "[", "]").substr(0, kMaxJsonDepth + 3),
  };
  for (const std::string& text : too_deep) {
    try {
      parse_json(text);
      ADD_FAILURE() << "no error at length " << text.size();
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "nested deeper than 500 levels");
    }
  }
  try {
    parse_json("\xEF\xBB\xBF{}");
    ADD_FAILURE() << "no error for a byte-order mark";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "starts with a byte-order mark");
  }
}

// Random edits of a document that holds every kind of token, so faults land everywhere.
TEST(JsonParseDiff, MutatedDocuments) {
  const std::string seed =
      R"({"id": "evt-1", "n": [0, -0, 12, -3.5e2, 18446744073709551615, 1e-7], )"
      R"("s": "a\"b\\c\u00e9\uD83D\uDE00\n", "t": true, "f": false, "z": null, )"
      "\"u\": \"caf\xC3\xA9\", \"o\": {\"a\": {}, \"b\": []}}";
  const char alphabet[] = "{}[]\",:\\u0123456789-+.eEtrufalsn \t\n\x01\xC3\xA9\xFF";
  std::mt19937 random(20240502);
  for (int round = 0; round < 3000; ++round) {
    expect_agreement(testing::mutated(seed, {alphabet, sizeof alphabet - 1}, random));
    if (HasFailure()) return;
  }
}

// A NUL at every place of a document, with nothing, white space or more JSON after it.
TEST(JsonParseDiff, NulAnywhere) {
  const std::string seed =
      "{\"a\": [1, -2.5e3, \"x\\u00e9\"],\n \"b\": {\"c\": null, \"d\": true}}";
  const std::string tails[] = {"", " \n", "{}", "\0", "\xFF"};
  for (std::size_t at = 0; at <= seed.size(); ++at) {
    for (const std::string& tail : tails) {
      std::string text = seed;
      text.insert(at, std::string(1, '\0') + tail);
      expect_agreement(text);
      if (HasFailure()) return;
    }
  }
}

// Raw UTF-8 inside strings is checked by the same routine as whole files; it must refuse what
// the standard refuses (overlong forms, surrogates, values past U+10FFFF, broken sequences).
bool strictly_valid(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char lead = b(i);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (length > 1 && (b(i + 1) < low || b(i + 1) > high)) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (b(i + k) < 0x80 || b(i + k) > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

TEST(JsonParseDiff, Utf8CheckIsStrict) {
  const unsigned char tails[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  std::vector<std::string> samples;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      samples.push_back({static_cast<char>(a), static_cast<char>(b)});
      if (a < 0xE0) continue;
      for (unsigned char c : tails) {
        samples.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        if (a < 0xF0) continue;
        for (unsigned char d : tails) {
          samples.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                             static_cast<char>(d)});
        }
      }
    }
  }
  for (const std::string& bytes : samples) {
    // Also inside longer text, where the check runs on whole blocks.
    std::string padded = std::string(37, 'a') + bytes + std::string(29, 'b');
    ASSERT_EQ(is_valid_utf8(bytes), strictly_valid(bytes)) << std::hex << bytes.size();
    ASSERT_EQ(is_valid_utf8(padded), strictly_valid(bytes));
  }
}

}  // namespace
}  // namespace hushlog
