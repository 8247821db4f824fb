/*
 * Tests lock_file on one lock path. A second lock fails at once or after its wait while the first
 * is held, succeeds once the holder resets, and a path whose folder is missing throws Error
 * prefixed by the given context.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/error.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(FileLock, ASecondHolderWaitsUntilTheFirstReleases) {
  hushlog::testing::TempDir dir;
  const auto path = dir / "snapshot.lock";
  FileLock first = lock_file(path, 0ms, "cannot lock");
  ASSERT_TRUE(first);
  EXPECT_FALSE(lock_file(path, 0ms, "cannot lock"));
  // Nothing releases the first lock, so even a 100 ms wait ends without the lock.
  EXPECT_FALSE(lock_file(path, 100ms, "cannot lock"));

  std::thread release([&] {
    std::this_thread::sleep_for(150ms);
    first.reset();
  });
  // This 30 s wait must end as soon as the thread resets the first lock about 150 ms later.
  FileLock second = lock_file(path, 30s, "cannot lock");
  release.join();
  EXPECT_TRUE(second);
  second.reset();
  EXPECT_TRUE(lock_file(path, 0ms, "cannot lock"));
}

TEST(FileLock, AFileThatCannotBeOpenedFailsWithItsContext) {
  hushlog::testing::TempDir dir;
  try {
    lock_file(dir / "missing" / "snapshot.lock", 0ms, "cannot lock 'snapshot.lock'");
    FAIL() << "no error";
  } catch (const hushlog::Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("cannot lock 'snapshot.lock': ")) << e.what();
  }
}

}  // namespace
}  // namespace platform
