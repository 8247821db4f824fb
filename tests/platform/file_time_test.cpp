/*
 * Tests reading and setting modification times as fractional seconds since the epoch, on a file
 * and on a folder. A fresh file reads as about now, and a missing file reads as empty, while
 * setting its time throws Error.
 */
#include "platform/file_time.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/error.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

TEST(ModificationTime, KeepsTheFractionOfASecond) {
  hushlog::testing::TempDir dir;
  const std::filesystem::path file = dir.write("report.md", "x");
  // The fractions .5, .75 and .125 are exact in a double at this size, so each set-then-read round
  // trip can compare equal.
  for (double seconds : {1715100000.5, 1715200000.75, 1715300000.125, 1000.0}) {
    set_modification_time(file, seconds);
    auto read = modification_time(file);
    ASSERT_TRUE(read) << seconds;
    EXPECT_DOUBLE_EQ(*read, seconds);
  }
  set_modification_time(dir.path(), 1715100000.25);
  EXPECT_DOUBLE_EQ(modification_time(dir.path()).value_or(0), 1715100000.25);
}

TEST(ModificationTime, AFreshFileIsStampedNow) {
  hushlog::testing::TempDir dir;
  double before =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto read = modification_time(dir.write("new.md", "x"));
  ASSERT_TRUE(read);
  // Allows five seconds between the clock reading and the file's stamp.
  EXPECT_NEAR(*read, before, 5.0);
}

TEST(ModificationTime, AMissingFileHasNone) {
  hushlog::testing::TempDir dir;
  EXPECT_FALSE(modification_time(dir / "gone.md"));
  EXPECT_THROW(set_modification_time(dir / "gone.md", 1000.0), hushlog::Error);
}

}  // namespace
}  // namespace platform
