/*
 * Exercises the archive cache between the pages and the report folders. list_folder hands out a
 * shared listing in descending name order and keeps it while that folder's watch reports no
 * change; without a watch it reads the folder on every call. archive_text keeps texts by path,
 * reusing one only while both size and modified time match, and drops the least recently used past
 * max_texts. The watch_folder hook is replaceable, so tests decide when a folder counts as
 * changed. The threaded test checks that concurrent readers never see a partial listing or another
 * file's text.
 */
#include "ui/archive_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/temp_dir.h"

namespace hushlog::ui::archive_cache {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Flattens a listing to its file names in listed order for comparison with expected vectors.
std::vector<std::string> names(const FolderListing& listing) {
  std::vector<std::string> out;
  for (const ListedFile& file : listing.files) out.push_back(file.name);
  return out;
}

// A cache whose watches change only when the test says so.
struct FakeWatches {
  // Held through shared_ptr so each returned watch keeps the flag alive on its own.
  std::shared_ptr<std::atomic<bool>> changed = std::make_shared<std::atomic<bool>>(false);
  int started = 0;
  bool available = true;

  void install(ArchiveCache& cache) {
    // Each new watch clears the flag, so a change seen once leads to a single relisting. Returning
    // an empty FolderChanged leaves the cache with no watch, and it then reads the folder every
    // time.
    cache.watch_folder = [this](const fs::path&) -> platform::FolderChanged {
      ++started;
      if (!available) return {};
      changed->store(false);
      auto flag = changed;
      return [flag] { return flag->load(); };
    };
  }
};

TEST(ArchiveCacheFolders, AListingIsKeptUntilItsFolderChanges) {
  TempDir dir;
  std::ofstream(dir / "2024-05-01.md") << "a";
  std::ofstream(dir / "2024-05-03.md") << "bb";
  ArchiveCache cache;
  FakeWatches watches;
  watches.install(cache);

  auto first = list_folder(cache, dir.path());
  EXPECT_EQ(names(*first), (std::vector<std::string>{"2024-05-03.md", "2024-05-01.md"}));
  EXPECT_EQ(first->files[0].size, 2u);
  EXPECT_TRUE(first->files[0].is_file);
  EXPECT_TRUE(first->files[0].modified.has_value());

  std::ofstream(dir / "2024-05-02.md") << "c";
  // The new file is missed because the watch still reports no change, and the very same shared
  // listing comes back.
  EXPECT_EQ(list_folder(cache, dir.path()), first) << "unchanged, as far as the watch knows";
  watches.changed->store(true);
  auto second = list_folder(cache, dir.path());
  EXPECT_EQ(names(*second),
            (std::vector<std::string>{"2024-05-03.md", "2024-05-02.md", "2024-05-01.md"}));
  EXPECT_EQ(list_folder(cache, dir.path()), second);
  // One watch for the first listing and one more after the change was seen.
  EXPECT_EQ(watches.started, 2);
}

TEST(ArchiveCacheFolders, WithoutAWatchAFolderIsReadEveryTime) {
  TempDir dir;
  ArchiveCache cache;
  FakeWatches watches;
  watches.available = false;
  watches.install(cache);
  EXPECT_TRUE(list_folder(cache, dir.path())->files.empty());
  std::ofstream(dir / "x.md") << "x";
  EXPECT_EQ(names(*list_folder(cache, dir.path())), std::vector<std::string>{"x.md"});

  // A missing folder gives its error and is not kept either.
  auto missing = list_folder(cache, dir / "missing");
  EXPECT_TRUE(missing->error);
  // A failed listing is not stored in folders, so a later call tries the folder again.
  EXPECT_TRUE(cache.folders.empty());
}

// The default watch_folder is left in place, so this depends on the platform's own folder
// notification.
TEST(ArchiveCacheFolders, TheSystemsWatchSeesANewArchiveAtOnce) {
  TempDir dir;
  ArchiveCache cache;
  auto first = list_folder(cache, dir.path());
  EXPECT_TRUE(first->files.empty());
  std::ofstream(dir / "2024-05-10.md") << "x";
  // The watch may tell a moment after the write; the listing then follows at once.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (list_folder(cache, dir.path())->files.empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(names(*list_folder(cache, dir.path())), std::vector<std::string>{"2024-05-10.md"});
}

// Builds the ListedFile a listing would give for path with the given size and modified time. The
// aggregate fields are, in order, name, stem, path, the is_file flag, size and modified.
ListedFile stamped(const fs::path& path, std::uintmax_t size, double modified) {
  return {path.filename().string(), path.stem().string(), path, true, size, modified};
}

TEST(ArchiveCacheTexts, AnArchiveIsReadAgainOnlyWhenItsSizeOrTimeChanged) {
  ArchiveCache cache;
  int reads = 0;
  // The preview carries the read count, so every real read shows in the result.
  auto read = [&](const fs::path& path) {
    ++reads;
    return ArchiveText{path.filename().string() + " #" + std::to_string(reads), ""};
  };
  const fs::path file = "/archive/2024-05-10.md";
  EXPECT_EQ(archive_text(cache, stamped(file, 10, 100.5), read).preview, "2024-05-10.md #1");
  EXPECT_EQ(archive_text(cache, stamped(file, 10, 100.5), read).preview, "2024-05-10.md #1");
  EXPECT_EQ(archive_text(cache, stamped(file, 11, 100.5), read).preview, "2024-05-10.md #2");
  EXPECT_EQ(archive_text(cache, stamped(file, 11, 100.75), read).preview, "2024-05-10.md #3");
  EXPECT_EQ(archive_text(cache, stamped("/archive/other.md", 11, 100.75), read).preview,
            "other.md #4");
  // With no modified time the cached text cannot be checked, so both calls read again, bringing
  // reads to 6.
  ListedFile unknown = stamped(file, 11, 100.75);
  unknown.modified.reset();
  archive_text(cache, unknown, read);
  archive_text(cache, unknown, read);
  EXPECT_EQ(reads, 6);

  // A read that fails keeps nothing.
  auto failing = [](const fs::path&) -> ArchiveText { throw std::runtime_error("unreadable"); };
  EXPECT_THROW(archive_text(cache, stamped("/archive/bad.md", 1, 1), failing), std::runtime_error);
  EXPECT_EQ(cache.texts.count("/archive/bad.md"), 0u);
}

TEST(ArchiveCacheTexts, StaysWithinItsBoundKeepingTheRecentlyUsed) {
  ArchiveCache cache;
  cache.max_texts = 20;
  auto read = [](const fs::path& path) { return ArchiveText{path.string(), ""}; };
  for (int i = 0; i < 100; ++i) {
    archive_text(cache, stamped("/a/" + std::to_string(i), 1, 1), read);
    // The first file stays in use all along.
    archive_text(cache, stamped("/a/0", 1, 1), read);
    EXPECT_LE(cache.texts.size(), 20u);
  }
  EXPECT_EQ(cache.texts.count("/a/0"), 1u);
  EXPECT_EQ(cache.texts.count("/a/99"), 1u);
  EXPECT_EQ(cache.texts.count("/a/1"), 0u);
}

TEST(ArchiveCacheThreads, ConcurrentRequestsSeeWholeListingsAndTexts) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) std::ofstream(dir / (std::to_string(i) + ".md")) << i;
  ArchiveCache cache;
  cache.max_texts = 8;  // evictions too
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int round = 0; !stop; ++round) {
      std::ofstream(dir / ("new-" + std::to_string(round % 5) + ".md")) << round;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<std::thread> readers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto listing = list_folder(cache, dir.path());
        // The 20 original files never go away, so a listing holding fewer than 20 would be
        // partial.
        if (listing->files.size() < 20) ++failures;
        for (const ListedFile& file : listing->files) {
          ArchiveText text = archive_text(cache, file, [](const fs::path& path) {
            return ArchiveText{path.filename().string(), ""};
          });
          // A preview differing from the file's name would mean a text was served for the wrong
          // path.
          if (text.preview != file.name) ++failures;
        }
      }
    });
  }
  for (auto& reader : readers) reader.join();
  stop = true;
  writer.join();
  EXPECT_EQ(failures, 0);
  // Evictions under contention must still respect the bound.
  EXPECT_LE(cache.texts.size(), 8u);
}

}  // namespace
}  // namespace hushlog::ui::archive_cache
