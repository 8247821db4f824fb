/*
 * Tests reading and writing text and JSON files through the library's file helpers. It covers line
 * endings, error messages that name the file and the problem, the size cap, a NUL after a JSON
 * value, file names outside ASCII, repeated keys, and replacing writes that leave no temporary
 * file behind. The TextFiles fixture gives each test its own directory, which is created in SetUp
 * and removed in TearDown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_file.h"
#include "platform/error.h"
#include "tests/support/file_size_limit.h"

namespace hushlog {
namespace {

namespace fs = std::filesystem;

// Each test's directory name joins gtest's random seed with the test name, so the tests of one run
// never share a directory.
class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("hushlog_text_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes the bytes in binary, so line endings are not translated; the stream is a temporary, so
  // it is closed and flushed before the path is returned.
  fs::path write_raw(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  static std::string read_raw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(TextFiles, ReadsAnyLineEnding) {
  // A CRLF and a lone CR each become LF: "one\r\ntwo\rthree\n" reads as "one\ntwo\nthree\n".
  EXPECT_EQ(read_text_file(write_raw("a.txt", "one\r\ntwo\rthree\n"), "file"), "one\ntwo\nthree\n");
}

TEST_F(TextFiles, BadFilesNameTheFileAndTheProblem) {
  // Each case pairs the file's bytes with a phrase the message must contain; an empty file counts
  // as invalid JSON.
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF{}", "byte-order mark"},
      {"{\"a\": \xFF}", "not valid UTF-8"},
      {"{\"a\": }", "not valid JSON"},
      {"{\"a\": \"\\x\"}", "not valid JSON"},
      {std::string(100000, '['), "nested deeper"},
      {"", "not valid JSON"},
  };
  for (const auto& [bytes, problem] : cases) {
    fs::path path = write_raw("bad.json", bytes);
    try {
      read_json_file(path, "events file");
      ADD_FAILURE() << "no error for " << bytes.substr(0, 20);
    } catch (const Error& e) {
      std::string message = e.what();
      // Whatever the problem, the message starts by naming the kind of file and its path.
      EXPECT_NE(message.find("cannot read events file '" + path.string() + "'"), std::string::npos)
          << message;
      EXPECT_NE(message.find(problem), std::string::npos) << message;
    }
  }
  EXPECT_THROW(read_json_file(dir_ / "missing.json", "events file"), Error);
  // A directory given as the file is refused like a missing file.
  EXPECT_THROW(read_json_file(dir_, "events file"), Error);
  // Refused by its size before any of it is read (sparse, so it costs no disk).
  fs::path huge = write_raw("huge.json", "{}");
  // One byte past the cap; the expected message gives that cap as 1024 MiB.
  fs::resize_file(huge, MAX_TEXT_FILE_SIZE + 1);
  try {
    read_json_file(huge, "events file");
    ADD_FAILURE() << "no error for a file too large";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot read events file '" + huge.string() + "': too large (more than 1024 MiB)");
  }
}

// The JSON library stops reading at a NUL byte; a NUL after the value is still trailing data,
// whatever follows it, and is reported where it stands.
TEST_F(TextFiles, NulAfterTheValueIsTrailingData) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("{\"a\": 1}\0{\"b\": 2}", 17),
       "parse error at line 1, column 9: syntax error while parsing value - invalid literal; "
       "last read: '1}<U+0000>'; expected end of input"},
      // Only white space after the NUL, or nothing at all.
      {std::string("[1]\n\t\0   \n", 10),
       "parse error at line 2, column 2: syntax error while parsing value - invalid literal; "
       "last read: '1]<U+000A><U+0009><U+0000>'; expected end of input"},
      {std::string("{}\0", 3),
       "parse error at line 1, column 3: syntax error while parsing value - invalid literal; "
       "last read: '{}<U+0000>'; expected end of input"},
      // The library ends a number at the NUL.
      {std::string("12\0 3", 5),
       "parse error at line 1, column 3: syntax error while parsing value - invalid literal; "
       "last read: '12<U+0000>'; expected end of input"},
      // A NUL inside the value keeps the library's own message.
      {std::string("{\"a\": \0}", 8),
       "parse error at line 1, column 7: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {std::string("\"a\0\"", 4),
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "control character U+0000 (NUL) must be escaped to \\u0000; last read: '\"a<U+0000>'"},
  };
  for (const auto& [bytes, problem] : cases) {
    fs::path path = write_raw("trailing-nul.json", bytes);
    try {
      read_json_file(path, "events file");
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(bytes);
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "cannot read events file '" + path.string() + "': not valid JSON: " + problem);
    }
    // For the same bytes, try_parse_json returns an empty result instead of throwing.
    EXPECT_FALSE(try_parse_json(bytes).has_value()) << ::testing::PrintToString(bytes);
  }
}

TEST_F(TextFiles, NamesInAnyScriptAreReadWrittenAndNamedInUtf8) {
  // The u8 literals make these names UTF-8 on every platform.
  fs::path folder = dir_ / fs::path(u8"Отчёты 报告");
  fs::create_directory(folder);
  fs::path path = folder / fs::path(u8"день.json");
  write_text_file(path, "{\"a\": 1}\n", "report");
  EXPECT_EQ(read_json_file(path, "report"), Json({{"a", 1}}));
  const std::string missing = path_utf8(folder / fs::path(u8"нет.md"));
  const std::string utf8_tail =
      "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B \xE6\x8A\xA5\xE5\x91\x8A";
  // Written as escapes, the expected bytes do not depend on how the compiler encodes the u8
  // literals above.
  EXPECT_TRUE(path_utf8(folder).ends_with(utf8_tail)) << path_utf8(folder);
  EXPECT_TRUE(missing.ends_with("\xD0\xBD\xD0\xB5\xD1\x82.md")) << missing;
  try {
    read_text_file(folder / fs::path(u8"нет.md"), "report");
    ADD_FAILURE() << "no error for a missing file";
  } catch (const Error& e) {
    // The error names the path in the same UTF-8 form that path_utf8 gives.
    EXPECT_TRUE(std::string(e.what()).starts_with("cannot read report '" + missing + "': "))
        << e.what();
  }
}

TEST_F(TextFiles, DuplicateKeysKeepFirstPlaceAndLastValue) {
  Json value = parse_json(R"({"a": 1, "b": 2, "a": 3})");
  // The dump shows "a" still first, yet holding its last value, 3.
  EXPECT_EQ(value.dump(), R"({"a":3,"b":2})");
}

TEST_F(TextFiles, WriteReplacesAndFailsInMissingDirectory) {
  fs::path path = dir_ / "out.md";
  write_text_file(path, "old\n", "report");
  write_text_file(path, "new\n", "report");
  EXPECT_EQ(read_text_file(path, "report"), "new\n");
  // The directory holds only out.md, so replacing a file leaves no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
  // A missing parent directory is not created; the write throws.
  EXPECT_THROW(write_text_file(dir_ / "no" / "such" / "dir.md", "x", "report"), Error);
}

// A write that runs out of room, as on a full disk, fails with its message and leaves the
// previous file whole, without a temporary file beside it.
TEST_F(TextFiles, AWriteThatRunsOutOfRoomKeepsThePreviousFile) {
  fs::path path = dir_ / "weekly_report.md";
  const std::string previous = "# Previous report\n\n## Suggested Actions\n- None\n";
  write_text_file(path, previous, "weekly report");
  // The bytes on disk are kept, not `previous`, so the final check compares against whatever form
  // write_text_file gave the file.
  const std::string platform_previous = read_raw(path);
  {
    // The new content is 16385 bytes, four times the 4096-byte limit, so the write fails as it
    // would on a full disk.
    auto limit = testing::limit_file_size(4096);
    // limit_file_size returns null on a system without such a limit, as it does on Windows.
    if (!limit) GTEST_SKIP() << "this system cannot limit the size of a process's files";
    try {
      write_text_file(path, std::string(16384, 'x') + "\n", "weekly report");
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("cannot write weekly report '" +
                                                    path_utf8(path) + "': "))
          << e.what();
    }
  }
  // The failed write leaves the previous report byte for byte as it was.
  EXPECT_EQ(read_raw(path), platform_previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
}

}  // namespace
}  // namespace hushlog
