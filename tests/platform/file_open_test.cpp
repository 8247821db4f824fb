/*
 * Tests open_file on a path whose folder and file names mix Cyrillic, CJK and accented letters,
 * writing two bytes and reading them back. A missing file must give a null FILE with errno ENOENT.
 * FileCloser lets a unique_ptr close each FILE when it leaves scope.
 */
#include "platform/file_open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/temp_dir.h"

namespace platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Names beyond any one ANSI code page, as a user's profile folder may carry.
TEST(OpenFile, OpensNamesInAnyScript) {
  hushlog::testing::TempDir dir;
  std::filesystem::path folder = dir.path() / std::filesystem::path(u8"Профиль 用户 é");
  std::filesystem::create_directory(folder);
  std::filesystem::path path = folder / std::filesystem::path(u8"состояние 状态.json");
  {
    // The inner block closes the writer before the reopen, so both bytes have reached the file.
    File out(open_file(path, "wb"));
    ASSERT_TRUE(out);
    ASSERT_EQ(std::fwrite("{}", 1, 2, out.get()), 2u);
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  File in(open_file(path, "rb"));
  ASSERT_TRUE(in);
  // The zeroed eight-byte buffer leaves a terminator after the two bytes read, so
  // std::string(buffer) stops there.
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in.get()), 2u);
  EXPECT_EQ(std::string(buffer), "{}");
}

TEST(OpenFile, AMissingFileGivesNullAndTheSystemsReason) {
  hushlog::testing::TempDir dir;
  // Cleared first so the check sees only the errno this call sets.
  errno = 0;
  File in(open_file(dir.path() / std::filesystem::path(u8"нет.json"), "rb"));
  EXPECT_FALSE(in);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace platform
