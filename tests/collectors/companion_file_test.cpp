/*
 * Tests the helpers that the companion-file importers share. _stable_id turns a prefix and parts
 * into a short hashed id, and _parse_generated_at picks a file timestamp or falls back to midnight
 * of a day. normal_path cleans paths in POSIX or Windows style, and source_file_of applies the
 * native style. read_companion_file returns the top-level JSON object or throws Error with a
 * message naming the file and the problem.
 */
#include "hushlog/collectors/companion_file.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/error.h"
#include "tests/temp_dir.h"

namespace hushlog::companion {
namespace {

using platform::PathStyle;

// The expected ids are fixed values, so any change to the hashing or to how parts are joined
// breaks them. Note that "None" and "False"/"True" are passed as ordinary text parts.
TEST(StableId, HashesThePrefixAndPartsJoinedWithBars) {
  struct Case {
    const char* prefix;
    std::vector<std::string> parts;
    const char* want;
  };
  const Case cases[] = {
      {"cfg", {"startup", "Updater", "enabled", "disabled", "False"}, "cfg-bbe41bcb6d"},
      {"cfg", {"None", "Updater", "enabled", "disabled", "False"}, "cfg-addeee725b"},
      // Non-ASCII parts are hashed as their UTF-8 bytes.
      {"cfg", {"Größe", "ǅ", "['a']", "{'k': None}", "True"}, "cfg-ba3899d08f"},
      {"plw", {"cpu_high", "92.5", "None", "None", "warning"}, "plw-9b31b92804"},
  };
  for (const Case& c : cases) EXPECT_EQ(_stable_id(c.prefix, c.parts), c.want) << c.want;
}

// Even with no parts, the result is the prefix, a dash and exactly ten lowercase hex digits.
TEST(StableId, IsTheBarePrefixAndTenLowerCaseHexDigits) {
  EXPECT_TRUE(std::regex_match(_stable_id("plw", {}), std::regex("plw-[0-9a-f]{10}")));
  // A bar inside a part is not escaped: the joined text is what counts.
  EXPECT_EQ(_stable_id("cfg", {"a|b", "c"}), _stable_id("cfg", {"a", "b|c"}));
}

// Any non-blank string is returned exactly as given, even with surrounding spaces or when it is
// not a time. A missing key, null, an empty string, a string of only whitespace (non-ASCII spaces
// included), a number or an array all give the passed day plus "T00:00:00".
TEST(ParseGeneratedAt, UsesANonBlankStringUnchangedElseTodayAtMidnight) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"generated_at": "2026-12-14T21:05:00"})", "2026-12-14T21:05:00"},
      {R"({"generated_at": " 2026-12-14T21:05:00 "})", " 2026-12-14T21:05:00 "},
      {R"({"generated_at": "not a time"})", "not a time"},
      {R"({})", "2026-12-14T00:00:00"},
      {R"({"generated_at": null})", "2026-12-14T00:00:00"},
      {R"({"generated_at": ""})", "2026-12-14T00:00:00"},
      {R"({"generated_at": "   "})", "2026-12-14T00:00:00"},
      {R"({"generated_at": "\t\n\r "})", "2026-12-14T00:00:00"},
      {R"({"generated_at": "\u00a0\u3000"})", "2026-12-14T00:00:00"},
      {R"({"generated_at": 1765670400})", "2026-12-14T00:00:00"},
      {R"({"generated_at": ["2026-12-01T00:00:00"]})", "2026-12-14T00:00:00"},
  };
  for (auto [json, want] : cases) {
    EXPECT_EQ(_parse_generated_at(Json::parse(json), "2026-12-14"), want) << json;
  }
}

// Without a day argument, the fallback day is today(), which has the form YYYY-MM-DD.
TEST(ParseGeneratedAt, DefaultsToTheCurrentLocalDate) {
  EXPECT_EQ(_parse_generated_at(Json::object()), today() + "T00:00:00");
  EXPECT_TRUE(std::regex_match(today(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
}

// POSIX style collapses repeated slashes, drops "." segments and a trailing slash, and maps an
// empty path to ".". ".." is kept as it is. A leading "//" becomes "/". Backslashes and drive
// letters are ordinary characters.
TEST(NormalPath, PosixDropsRepeatsAndDotsButKeepsDotDotAndRelativity) {
  const std::pair<const char*, const char*> cases[] = {
      {"pulsewell.json", "pulsewell.json"},
      {"data//today/./pulsewell.json", "data/today/pulsewell.json"},
      {"./pulsewell.json", "pulsewell.json"},
      {"../exports/pulsewell.json", "../exports/pulsewell.json"},
      {"data/../pulsewell.json", "data/../pulsewell.json"},
      {"/var//lib/./hushlog/x.json", "/var/lib/hushlog/x.json"},
      {"//var/x.json", "/var/x.json"},
      {"exports/", "exports"},
      {"/", "/"},
      {".", "."},
      {"./", "."},
      {"", "."},
      {"C:/data/x.json", "C:/data/x.json"},
      {"back\\slash.json", "back\\slash.json"},
  };
  for (auto [path, want] : cases) EXPECT_EQ(normal_path(path, PathStyle::kPosix), want) << path;
}

// Windows style accepts both separators and always writes backslashes. "C:./x.json" becomes the
// drive-relative "C:x.json". A leading double separator is kept as a "\\\\" share prefix. A path
// starting with one slash stays rooted as "\\x.json".
TEST(NormalPath, WindowsAlsoTurnsSlashesIntoBackslashes) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:/data/pulsewell.json", "C:\\data\\pulsewell.json"},
      {"C:\\data\\\\today\\.\\pulsewell.json", "C:\\data\\today\\pulsewell.json"},
      {"c:/Data/", "c:\\Data"},
      {"C:/", "C:\\"},
      {"C:", "C:"},
      {"C:./x.json", "C:x.json"},
      {"exports/../x.json", "exports\\..\\x.json"},
      {"./x.json", "x.json"},
      {"/x.json", "\\x.json"},
      {"//server/share/dir//x.json", "\\\\server\\share\\dir\\x.json"},
      {"\\\\server\\share\\", "\\\\server\\share"},
      {"mixed\\and/slashes//x.json", "mixed\\and\\slashes\\x.json"},
      {".", "."},
      {"", "."},
  };
  for (auto [path, want] : cases) {
    EXPECT_EQ(normal_path(path, PathStyle::kWindows), want) << path;
  }
}

TEST(SourceFileOf, UsesTheNativeStyle) {
  EXPECT_EQ(source_file_of("a//./b.json"), normal_path("a//./b.json", platform::kNativePathStyle));
}

// CRLF line endings are accepted, and the result equals the same object parsed directly.
TEST(ReadCompanionFile, ReturnsTheTopLevelObject) {
  testing::TempDir dir;
  std::string path = dir.write("ok.json", "{\r\n  \"changes\": [],\r\n  \"extra\": 1\r\n}\r\n");
  EXPECT_EQ(read_companion_file(path, "Driftmark file"),
            Json::parse(R"({"changes": [], "extra": 1})"));
}

// Every message starts with "cannot read {label} '{path}': " and then names the problem. A
// non-object top level is described by its JSON type. An empty file counts as invalid JSON.
TEST(ReadCompanionFile, NamesTheFileAndTheProblem) {
  testing::TempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "the top level is an array, not a JSON object"},
      {"\"text\"", "the top level is a string, not a JSON object"},
      {"null", "the top level is null, not a JSON object"},
      {"\xEF\xBB\xBF{}", "byte-order mark"},
      {"{\"generated_at\": \"caf\xE9\"}", "not valid UTF-8"},
      {"{\"changes\": [", "not valid JSON"},
      {"", "not valid JSON"},
  };
  for (auto [bytes, problem] : cases) {
    std::string path = dir.write("bad.json", bytes);
    try {
      read_companion_file(path, "Pulsewell file");
      ADD_FAILURE() << "no error for " << bytes;
    } catch (const Error& e) {
      std::string message = e.what();
      EXPECT_EQ(message.rfind("cannot read Pulsewell file '" + path + "': ", 0), 0u) << message;
      EXPECT_NE(message.find(problem), std::string::npos) << message;
    }
  }
}

// A missing path and a directory with a .json name both throw Error with the same message prefix.
TEST(ReadCompanionFile, MissingFileOrADirectoryIsAnError) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "folder.json");
  for (const char* name : {"absent.json", "folder.json"}) {
    std::string path = (dir.path() / name).string();
    try {
      read_companion_file(path, "Driftmark file");
      ADD_FAILURE() << "no error for " << name;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot read Driftmark file '" + path + "': ", 0), 0u)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace hushlog::companion
