/*
 * Tests watch_folder, whose FolderChanged callable answers whether the folder has changed since
 * the watch began. Each kind of change runs in a fresh reports folder holding old.md. The answer
 * must be false before the change, turn true within seen's five-second poll, and stay true
 * afterwards. A missing path or a plain file gives a watch that tests false.
 */
#include "platform/folder_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Asks until the watch answers true, for at most a few seconds: a system may tell of a change a
// little after it was made.
bool seen(const FolderChanged& changed) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!changed()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Polls every 10 ms until the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(FolderWatch, SeesEveryKindOfChangeAndKeepsSayingSo) {
  const std::pair<const char*, std::function<void(const fs::path&)>> changes[] = {
      {"a new file", [](const fs::path& dir) { std::ofstream(dir / "new.md") << "x"; }},
      {"a file written in place",
       [](const fs::path& dir) { std::ofstream(dir / "old.md", std::ios::app) << "more"; }},
      {"a file's time",
       [](const fs::path& dir) {
         // Moves only the file's time, one hour back, with no change to its content.
         fs::last_write_time(dir / "old.md",
                             fs::last_write_time(dir / "old.md") - std::chrono::hours(1));
       }},
      {"a file renamed",
       [](const fs::path& dir) { fs::rename(dir / "old.md", dir / "renamed.md"); }},
      {"a file replaced by a rename",
       [](const fs::path& dir) {
         // Writes a new file beside old.md and renames it over, replacing old.md in one step.
         std::ofstream(dir / "old.md.tmp") << "new";
         fs::rename(dir / "old.md.tmp", dir / "old.md");
       }},
      {"a file removed", [](const fs::path& dir) { fs::remove(dir / "old.md"); }},
      {"the folder removed", [](const fs::path& dir) { fs::remove_all(dir); }},
  };
  for (const auto& [what, change] : changes) {
    // A fresh TempDir per case keeps one change from showing up in the next case's watch.
    hushlog::testing::TempDir temp;
    fs::path dir = temp / "reports";
    fs::create_directories(dir);
    std::ofstream(dir / "old.md") << "old";
    FolderChanged changed = watch_folder(dir);
    ASSERT_TRUE(changed) << what;
    EXPECT_FALSE(changed()) << what << ": nothing happened yet";
    change(dir);
    EXPECT_TRUE(seen(changed)) << what;
    // A second call after the change still answers true.
    EXPECT_TRUE(changed()) << what << ": still changed";
  }
}

TEST(FolderWatch, AMissingFolderCannotBeWatched) {
  hushlog::testing::TempDir temp;
  EXPECT_FALSE(watch_folder(temp / "missing"));
  std::ofstream(temp / "file") << "x";
  // A plain file cannot be watched either.
  EXPECT_FALSE(watch_folder(temp / "file"));
}

}  // namespace
}  // namespace platform
