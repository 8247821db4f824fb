/*
 * Tests the state file functions. _load_state turns anything that is not a readable JSON object
 * into an empty object. _save_state keeps loaded keys in their order and appends new ones, while
 * _save_state_sorted orders keys by code point at every nesting level. Both writers emit two-space
 * indented JSON with native line endings and no final line break. Both go through a temporary
 * file, so a cut-short write keeps the old file and a finished one leaves only STATE_FILE behind.
 * Each test gets a fresh TempDir, and path_ names STATE_FILE inside it.
 */
#include "hushlog/collectors/state_file.h"

#include <gtest/gtest.h>

#include "collector_test_support.h"
#include "platform/error.h"
#include "tests/support/file_size_limit.h"

namespace hushlog::state_file {
namespace {

using collector_testing::native_lines;
using collector_testing::read_bytes;
using collector_testing::TempDir;
using collector_testing::write_bytes;

class StateFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Members initialise in declaration order, so dir_ must stay above path_; otherwise the join
  // would read an unconstructed TempDir.
  std::filesystem::path path_ = dir_ / STATE_FILE;
};

TEST_F(StateFileTest, AnythingButAReadableObjectLoadsAsEmpty) {
  // Valid JSON that is not an object still loads as empty, and a leading byte-order mark is not
  // skipped: it rejects the whole file.
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "{\"a\": "},
      {"not UTF-8", "{\"a\": \"\xff\"}"},
      {"an array", "[\"collector_x\"]"},
      {"a string", "\"2026-12-15\""},
      {"a number", "3"},
      {"null", "null"},
      {"a byte-order mark", "\xEF\xBB\xBF{\"a\": \"1\"}"},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : cases) {
    write_bytes(path_, bytes);
    // Each file is overwritten in place by the next case, so every case reads only its own bytes.
    EXPECT_EQ(_load_state(path_), Json::object()) << what;
  }
  // A path that does not exist and a path that is a directory both count as empty instead of
  // throwing.
  EXPECT_EQ(_load_state(dir_ / "missing.json"), Json::object());
  EXPECT_EQ(_load_state(dir_.path()), Json::object()) << "a directory";
}

// Reading such a file fails with the string's own length error rather than the project's
// Error; every failure to read the state must count as empty all the same.
TEST_F(StateFileTest, AFileTooLargeToHoldLoadsAsEmpty) {
  // 2^62 bytes, more than a std::string can be asked to hold, so reading the whole file fails on
  // the string's own length limit.
  constexpr std::uintmax_t kBeyondAnyString = std::uintmax_t{1} << 62;
  // A sparse file that large needs a file system that allows it, as shared memory does.
  const std::filesystem::path places[] = {
      path_, std::filesystem::path("/dev/shm") / dir_.path().filename() += STATE_FILE};
  // `+=` applies after `/`, so the second place is a single file directly in /dev/shm, named after
  // the temp folder with STATE_FILE appended, not a file inside a subfolder.
  for (const std::filesystem::path& file : places) {
    // The huge sparse file is deleted on every way out of the loop body, including the continue,
    // the return and a failed expectation; the error_code overload keeps the destructor from
    // throwing.
    struct RemoveOnExit {
      const std::filesystem::path& file;
      ~RemoveOnExit() {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
      }
    } remove_on_exit{file};
    write_bytes(file, "");
    std::error_code refused;
    std::filesystem::resize_file(file, kBeyondAnyString, refused);
    // A file system that refuses a file this large moves on to the next place instead of failing
    // the test.
    if (refused) continue;
    EXPECT_EQ(_load_state(file), Json::object()) << file;
    // Returning after the first place that accepted the size means the skip below runs only when
    // every place refused.
    return;
  }
  GTEST_SKIP() << "no file system here holds a sparse file that large";
}

// Folder and file names in any script, as a user's profile folder may be named.
TEST_F(StateFileTest, NamesInAnyScriptAreReadAndWritten) {
  // The u8 literal gives the path UTF-8 text, so the Cyrillic and CJK characters convert to the
  // platform's native path encoding.
  std::filesystem::path folder = dir_.path() / std::filesystem::path(u8"Профиль 用户");
  std::filesystem::create_directory(folder);
  std::filesystem::path path = folder / STATE_FILE;
  _save_state(Json{{"a", "1"}}, path);
  // The sorted writer takes the path first and the state second, the reverse of _save_state.
  _save_state_sorted(path, Json{{"b", "2"}, {"a", "1"}});
  EXPECT_EQ(_load_state(path), Json({{"a", "1"}, {"b", "2"}}));
}

TEST_F(StateFileTest, LoadsAnObjectWithItsKeysInFileOrder) {
  write_bytes(path_, "{\"z\": \"1\", \"a\": 2, \"m\": {\"k\": [1]}}");
  Json state = _load_state(path_);
  // Comparing dump() text rather than Json values pins the key order z, a, m taken from the file.
  EXPECT_EQ(state.dump(), R"({"z":"1","a":2,"m":{"k":[1]}})");
}

TEST_F(StateFileTest, OneKeyIsWrittenAsThreeLinesWithoutAFinalLineBreak) {
  _save_state(Json{{"collector_disk_pressure_last_emitted_date", "2026-12-15"}}, path_);
  EXPECT_EQ(read_bytes(path_),
            native_lines("{\n  \"collector_disk_pressure_last_emitted_date\": \"2026-12-15\"\n}"));
  // The sorted writer lays out a single key the same way as the plain one.
  _save_state_sorted(path_, Json{{"windows:last_boot_time", "2026-12-01T08:00:00+02:00"}});
  EXPECT_EQ(read_bytes(path_),
            native_lines("{\n  \"windows:last_boot_time\": \"2026-12-01T08:00:00+02:00\"\n}"));
}

TEST_F(StateFileTest, PlainRewriteKeepsKeysWhereTheyWereAndAppendsNewOnes) {
  write_bytes(path_, R"({"windows:last_boot_time": "2026-12-01T08:00:00", "b": 7, "a": "x"})");
  Json state = _load_state(path_);
  // An existing key changed in place keeps its position; the new key below goes after all loaded
  // keys.
  state["b"] = "changed";
  state["collector_long_uptime_last_emitted_date"] = "2026-12-15";
  _save_state(state, path_);
  EXPECT_EQ(read_bytes(path_),
            native_lines("{\n"
                         "  \"windows:last_boot_time\": \"2026-12-01T08:00:00\",\n"
                         "  \"b\": \"changed\",\n"
                         "  \"a\": \"x\",\n"
                         "  \"collector_long_uptime_last_emitted_date\": \"2026-12-15\"\n"
                         "}"));
}

TEST_F(StateFileTest, SortedRewriteOrdersKeysByCodePointAndKeepsOtherValues) {
  // "B" (U+0042) sorts before "b" (U+0062), and the object nested inside the array is sorted too
  // (x before y), while array elements keep their order and null survives.
  write_bytes(path_, R"({"windows:last_boot_time": "old", "b": [1, {"y": 2, "x": 1}], "B": null})");
  Json state = _load_state(path_);
  state["collector_reboot_pattern_last_week_end"] = "2026-12-20";
  _save_state_sorted(path_, state);
  EXPECT_EQ(read_bytes(path_),
            native_lines("{\n"
                         "  \"B\": null,\n"
                         "  \"b\": [\n"
                         "    1,\n"
                         "    {\n"
                         "      \"x\": 1,\n"
                         "      \"y\": 2\n"
                         "    }\n"
                         "  ],\n"
                         "  \"collector_reboot_pattern_last_week_end\": \"2026-12-20\",\n"
                         "  \"windows:last_boot_time\": \"old\"\n"
                         "}"));
}

// The plain rewrite goes through a temporary file too: a write that fails half-way must not
// leave the other collectors' markers truncated.
TEST_F(StateFileTest, FailedRewritesLeaveTheOldFileWhole) {
  const std::string old_text = "{\n  \"collector_a\": \"2026-12-14\"\n}";
  write_bytes(path_, old_text);
  Json state = _load_state(path_);
  // 8192 bytes is twice the file size limit below, so whichever writer runs cannot finish the
  // temporary file.
  state["collector_b"] = std::string(8192, 'x');
  {
    auto limit = testing::limit_file_size(4096);  // the write runs out of room half-way
    if (!limit) GTEST_SKIP() << "this system cannot limit the size of a process's files";
    EXPECT_THROW(_save_state(state, path_), Error);
    // Both writers must throw the project's Error, not another exception type, when the disk write
    // is cut short.
    EXPECT_THROW(_save_state_sorted(path_, state), Error);
  }
  // The old text must be byte-for-byte unchanged after both failed attempts.
  EXPECT_EQ(read_bytes(path_), old_text);
}

TEST_F(StateFileTest, RewritesLeaveNoTemporaryFileBehind) {
  _save_state(Json{{"a", "1"}}, path_);
  _save_state_sorted(path_, Json{{"a", "2"}});
  // A temporary file left behind would show up here as a second entry with another name.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename(), STATE_FILE);
  }
  EXPECT_EQ(_load_state(path_), Json({{"a", "2"}}));
}

TEST_F(StateFileTest, AWriteIntoAMissingDirectoryFailsNamingTheFile) {
  std::filesystem::path nowhere = dir_ / "missing" / STATE_FILE;
  try {
    _save_state(Json{{"a", "1"}}, nowhere);
    FAIL() << "no error";
  } catch (const Error& e) {
    // The message must contain the full target path, not just the file name, so a user can tell
    // which folder is missing.
    EXPECT_NE(std::string(e.what()).find(nowhere.string()), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace hushlog::state_file
