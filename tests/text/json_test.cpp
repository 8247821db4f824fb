#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hushlog/error.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_file.h"

namespace hushlog {
namespace {

namespace fs = std::filesystem;

class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("hushlog_text_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write_raw(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  fs::path dir_;
};

TEST_F(TextFiles, ReadsAnyLineEnding) {
  EXPECT_EQ(read_text_file(write_raw("a.txt", "one\r\ntwo\rthree\n"), "file"), "one\ntwo\nthree\n");
}

TEST_F(TextFiles, BadFilesNameTheFileAndTheProblem) {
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
      EXPECT_NE(message.find("cannot read events file '" + path.string() + "'"), std::string::npos)
          << message;
      EXPECT_NE(message.find(problem), std::string::npos) << message;
    }
  }
  EXPECT_THROW(read_json_file(dir_ / "missing.json", "events file"), Error);
  EXPECT_THROW(read_json_file(dir_, "events file"), Error);
}

TEST_F(TextFiles, DuplicateKeysKeepFirstPlaceAndLastValue) {
  Json value = parse_json(R"({"a": 1, "b": 2, "a": 3})");
  EXPECT_EQ(value.dump(), R"({"a":3,"b":2})");
}

TEST_F(TextFiles, WriteReplacesAndFailsInMissingDirectory) {
  fs::path path = dir_ / "out.md";
  write_text_file(path, "old\n", "report");
  write_text_file(path, "new\n", "report");
  EXPECT_EQ(read_text_file(path, "report"), "new\n");
  write_text_file_atomic(path, "atomic\n", "state file");
  EXPECT_EQ(read_text_file(path, "report"), "atomic\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.md.tmp"));
  EXPECT_THROW(write_text_file(dir_ / "no" / "such" / "dir.md", "x", "report"), Error);
}

}  // namespace
}  // namespace hushlog
