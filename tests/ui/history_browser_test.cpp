/*
 * Tests how the history browser finds its report folders and turns what it finds into a listing.
 * Candidate roots come from `_roots_to_try`, which merges the parent chains built by
 * `_iter_parent_roots`, and `_pick_dirs_auto` chooses one root and its daily and weekly folders
 * from them. `list_scan_history` then reads those folders into entries with previews and links,
 * plus a meta object of counts and times. The `History` fixture builds every folder inside one
 * temporary tree and resets it between cases. `CachedHistory` checks that listings kept in an
 * `ArchiveCache` match a full read and follow writes, rewrites and removals.
 */
#include "ui/history_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_time.h"
#include "tests/native_text.h"
#include "tests/temp_dir.h"

namespace hushlog::ui::history_browser {
namespace {

namespace fs = std::filesystem;
using testing::native_path;
using testing::TempDir;
using Paths = std::vector<fs::path>;

TEST(ParentRoots, WalkUpAtMostHopLimitPlusOneFolders) {
  // With the default limit the chain holds the start and six parents: nine levels here end at
  // /a/b/c, seven entries in all.
  EXPECT_EQ(_iter_parent_roots("/a/b/c/d/e/f/g/h/i"),
            (Paths{"/a/b/c/d/e/f/g/h/i", "/a/b/c/d/e/f/g/h", "/a/b/c/d/e/f/g", "/a/b/c/d/e/f",
                   "/a/b/c/d/e", "/a/b/c/d", "/a/b/c"}));
  // A short path stops at the file system root instead of walking further up.
  EXPECT_EQ(_iter_parent_roots("/a/b"), (Paths{"/a/b", "/a", "/"}));
  // A trailing slash is dropped, so the chain matches the one for "/a/b".
  EXPECT_EQ(_iter_parent_roots("/a/b/"), (Paths{"/a/b", "/a", "/"}));
  EXPECT_EQ(_iter_parent_roots("/"), Paths{"/"});
  // A limit of 0 gives only the start folder, and each extra hop adds one parent.
  EXPECT_EQ(_iter_parent_roots("/a/b/c", 0), Paths{"/a/b/c"});
  EXPECT_EQ(_iter_parent_roots("/a/b/c", 1), (Paths{"/a/b/c", "/a/b"}));
}

// Every folder that the search looks at lies inside one temporary folder: the working
// directory, the resource directory and the executable's folder are each deep enough that
// their chains of seven folders end inside it.
class History : public ::testing::Test {
 protected:
  TempDir dir;
  // Canonical, so that paths the code resolves compare equal to these even when the temporary
  // folder's own path goes through a link.
  fs::path base = fs::canonical(dir.path());
  // Six levels under base/w, so the seven-folder chain from here ends at base/w and never leaves
  // the temporary tree.
  fs::path wd = base / "w/1/2/3/4/5/6";
  fs::path resource = base / "r/1/2/3/4/5/6";
  fs::path exe = base / "x/1/2/3/4/5/6";
  // The executable folder fills two of the layout's path slots and the resource folder one.
  paths::Layout layout{true, exe, resource, exe};

  void SetUp() override {
    // Only the deepest folders are made, which creates each whole chain; the case loop below calls
    // this again after wiping the trees.
    for (const auto& folder : {wd, resource, exe}) fs::create_directories(folder);
  }

  // Writes `bytes` to `file`, creating its folder.
  static fs::path put(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when `put` returns.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  static void folder(const fs::path& path) { fs::create_directories(path); }

  // The working directory is passed in, so the process's current directory is never consulted.
  HistoryListing list() { return list_scan_history(layout, wd); }
};

TEST_F(History, CandidateRootsFollowTheFourChainsWithoutDuplicates) {
  // Roots come in chain order: working directory, resource/ui, resource, executable.
  Paths roots = _roots_to_try(layout, wd);
  Paths expected;
  // Builds the same merge by hand, keeping the first place of any folder that appears twice.
  for (auto chain : {_iter_parent_roots(wd), _iter_parent_roots(resource / "ui"),
                     _iter_parent_roots(resource), _iter_parent_roots(exe)}) {
    for (const auto& folder : chain) {
      if (std::find(expected.begin(), expected.end(), folder) == expected.end()) {
        expected.push_back(folder);
      }
    }
  }
  EXPECT_EQ(roots, expected);
  // The resource chain repeats the resource ui chain but for its last folder.
  EXPECT_EQ(roots.size(), 7u + 7u + 1u + 7u);
  // Index 7 is the first folder after the working directory's seven.
  EXPECT_EQ(roots[7], resource / "ui");
  // Index 14 is base/r, the one folder that only the resource chain contributes.
  EXPECT_EQ(roots[14], base / "r");
}

TEST_F(History, WorkingDirectoryReachedThroughALinkIsResolved) {
  std::error_code error;
  // The error overload is used so that a platform without link rights skips the test instead of
  // failing it.
  fs::create_directory_symlink(wd, base / "link", error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  Paths roots = _roots_to_try(layout, base / "link");
  // The link is resolved, so the chain starts at the real folder, and the reported root is that
  // folder too.
  EXPECT_EQ(roots.front(), wd);
  EXPECT_EQ(list_scan_history(layout, base / "link").meta["root_used"], wd.string());
}

TEST_F(History, NoFoldersAnywhereListsNothingFromTheWorkingDirectory) {
  HistoryListing listing = list();
  EXPECT_TRUE(listing.daily.empty());
  EXPECT_TRUE(listing.weekly.empty());
  // With no folders at all, every path and time is null and both counts are zero, but the root is
  // still reported.
  Json expected = Json::parse(
      R"({"root_used": null, "daily_dir": null, "weekly_dir": null, "has_reports": false, "daily_count": 0,
      "weekly_count": 0, "latest_daily_ts": null, "latest_weekly_ts": null,
      "last_snapshot_ts": null, "sources_expected": 2, "sources_found": 0})");
  // The root falls back to the working directory, written in the platform's native path form.
  expected["root_used"] = native_path(wd);
  // Comparing dumps checks the key order as well as the values.
  EXPECT_EQ(listing.meta.dump(), expected.dump());
}

TEST_F(History, SnapshotFoldersOfTheWorkingDirectoryAreChosenFirst) {
  folder(wd / "Data/reports/daily");
  folder(wd / "Data/reports/weekly");
  folder(exe / "Data/daily");
  folder(exe / "Data/weekly");
  // Both roots have both folders, so the tie keeps the working directory, which comes first in the
  // root order.
  PickedDirs picked = _pick_dirs_auto(_roots_to_try(layout, wd));
  EXPECT_EQ(picked.root, wd);
  EXPECT_EQ(picked.daily_dir, wd / "Data/reports/daily");
  EXPECT_EQ(picked.weekly_dir, wd / "Data/reports/weekly");
}

TEST_F(History, AHigherScoreReplacesAndTiesKeepTheEarlierRoot) {
  struct Case {
    const char* what;
    std::vector<fs::path> folders;
    fs::path root;
    std::optional<fs::path> daily;
    std::optional<fs::path> weekly;
  };
  const fs::path parent = wd.parent_path();
  // Each case lists the folders to create and the root and folders expected. A root with both
  // kinds of folder scores 2, and a root with only one kind scores 1.
  const Case cases[] = {
      {"only daily, then both later",
       {wd / "Data/daily", parent / "reports/daily", parent / "Data/archive/weekly"},
       parent,
       parent / "reports/daily",
       parent / "Data/archive/weekly"},
      {"two roots with only a daily folder",
       {wd / "Data/daily", parent / "Data/daily"},
       wd,
       wd / "Data/daily",
       std::nullopt},
      {"daily first, weekly later: equal scores",
       {wd / "Data/daily", parent / "Data/weekly"},
       wd,
       wd / "Data/daily",
       std::nullopt},
      {"both in the executable's chain only",
       {exe / "Data/reports/daily", exe / "Data/reports/weekly"},
       exe,
       exe / "Data/reports/daily",
       exe / "Data/reports/weekly"},
      {"the resource ui folder comes before the resource directory",
       {resource / "ui/Data/weekly", resource / "Data/daily", resource / "Data/weekly"},
       resource,
       resource / "Data/daily",
       resource / "Data/weekly"},
      {"Data/daily before Data/reports/daily under one root",
       {wd / "Data/reports/daily", wd / "Data/daily", wd / "reports/weekly",
        wd / "Data/archive/weekly"},
       wd,
       wd / "Data/daily",
       wd / "Data/archive/weekly"},
      {"a file named like a folder does not count", {}, wd, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case starts from empty trees; `SetUp` is called directly to rebuild the deep folders.
    fs::remove_all(base / "w");
    fs::remove_all(base / "r");
    fs::remove_all(base / "x");
    SetUp();
    for (const auto& f : c.folders) folder(f);
    // The last case makes Data/daily a plain file, which counts as no folder, so the root falls
    // back to the working directory.
    if (c.folders.empty()) put(wd / "Data/daily", "not a folder");
    HistoryListing listing = list();
    EXPECT_EQ(listing.meta["root_used"], native_path(c.root)) << c.what;
    EXPECT_EQ(listing.meta["daily_dir"], c.daily ? Json(native_path(*c.daily)) : Json()) << c.what;
    EXPECT_EQ(listing.meta["weekly_dir"], c.weekly ? Json(native_path(*c.weekly)) : Json())
        << c.what;
    // `sources_found` counts the chosen daily and weekly folders, 0 to 2.
    EXPECT_EQ(listing.meta["sources_found"], (c.daily ? 1 : 0) + (c.weekly ? 1 : 0)) << c.what;
  }
}

TEST_F(History, ListsBothPatternsNewestNameFirstWithPreviewsAndLinks) {
  const fs::path daily = wd / "Data/reports/daily";
  const fs::path weekly = wd / "Data/reports/weekly";
  // Both .md and .txt names are listed, and the id is the file name without its extension.
  put(daily / "2024-05-10.md",
      "# Hushlog Daily Report \u2014 2024-05-10\n\n## Today\u2019s Story\nA.\n");
  put(daily / "2024-05-10.txt", "\n\n  plain text report  \n");
  put(daily / "2024-05-02.md", "# Hushlog Daily Report \u2014 2024-05-02\n");
  // Names match as the platform's file system matches them: ignoring letter case on Windows.
  put(daily / "2024-05-11.MD", "# Hushlog Daily Report \u2014 2024-05-11\n");
  // Other extensions and files inside subfolders are not listed.
  put(daily / "notes.log", "ignored\n");
  folder(daily / "sub");
  put(daily / "sub/2024-05-12.md", "not listed: only the folder itself\n");
  put(weekly / "2024-05-12.md", "# Hushlog Weekly Report \u2014 2024-05-06 to 2024-05-12\n");

  HistoryListing listing = list();
  std::vector<std::string> ids;
  for (const auto& entry : listing.daily) ids.push_back(entry.id);
  // Names sort newest first: "2024-05-10.txt" comes before "2024-05-10.md" because 't' sorts after
  // 'm', so the same id appears twice.
  std::vector<std::string> want = {"2024-05-10", "2024-05-10", "2024-05-02"};
  if (testing::kFileNamesIgnoreCase) want.insert(want.begin(), "2024-05-11");
  ASSERT_EQ(ids, want);
  const std::size_t first = testing::kFileNamesIgnoreCase ? 1 : 0;
  // The preview skips the leading blank lines and trims the spaces around the text.
  EXPECT_EQ(listing.daily[first].preview, "plain text report");
  EXPECT_EQ(listing.daily[first + 1].type, "Daily");
  EXPECT_EQ(listing.daily[first + 1].preview, "# Hushlog Daily Report \u2014 2024-05-10");
  // Daily links use ?day= and weekly links use ?week=, each followed by the id.
  EXPECT_EQ(listing.daily[first + 1].link, "/?day=2024-05-10");
  ASSERT_EQ(listing.weekly.size(), 1u);
  EXPECT_EQ(listing.weekly[0].type, "Weekly");
  EXPECT_EQ(listing.weekly[0].link, "/?week=2024-05-12");
  EXPECT_EQ(listing.weekly[0].preview, "# Hushlog Weekly Report \u2014 2024-05-06 to 2024-05-12");
  EXPECT_EQ(listing.meta["has_reports"], true);
  // The count equals the number of entries listed, which is 4 where letter case is ignored and 3
  // elsewhere.
  EXPECT_EQ(listing.meta["daily_count"], want.size());
  EXPECT_EQ(listing.meta["weekly_count"], 1);
}

TEST_F(History, PreviewSkipsNoneLinesAndSurvivesBadFiles) {
  const fs::path daily = wd / "Data/daily";
  // Lines that are blank or say "None", alone or after "- " in any letter case, are skipped, and
  // an empty result falls back to "No notable findings.". "-  none", with two spaces, is not
  // skipped and is kept as written. Byte sequences that are not valid UTF-8 leave no trace in the
  // preview. U+2028 and U+2029 end a line, and CR LF endings are handled.
  const std::pair<std::string, std::string> cases[] = {
      {"\n \t\nNone\n- none\n  - NONE  \n\u2028", "No notable findings."},
      {"", "No notable findings."},
      {"None\n-  none\nx", "-  none"},
      {"\xff\xfe# Ti\x80tle\xc3 \xe2\x80\n", "# Title"},
      {"\xed\xa0\x80\xc0\xafok", "ok"},
      {"first\u2029second", "first"},
      {"\r\n\r\n  body \r\n", "body"},
  };
  for (const auto& [bytes, preview] : cases) {
    fs::path file = put(daily / "case.txt", bytes);
    EXPECT_EQ(_first_meaningful_line(file), preview) << bytes;
  }
  // A folder named like a report is listed but cannot be read.
  folder(daily / "2024-05-01.md");
  // A folder or a missing file gives the fallback text instead of an error.
  EXPECT_EQ(_first_meaningful_line(daily / "2024-05-01.md"), "No notable findings.");
  EXPECT_EQ(_first_meaningful_line(daily / "missing.md"), "No notable findings.");
}

// A preview reads the top of a file only: a huge archive costs no more than a small one, and
// the temporary files of a replacement in progress are never listed as reports.
TEST_F(History, PreviewsReadOnlyTheTopOfAFileAndTemporaryFilesAreNotListed) {
  const fs::path daily = wd / "Data/reports/daily";
  fs::path huge = put(daily / "2024-05-10.md", "# Hushlog Daily Report \u2014 2024-05-10\n");
  // 1 << 30 bytes is 1 GiB.
  fs::resize_file(huge, std::uintmax_t{1} << 30);  // sparse: no gigabyte of disk is used
  // The heading sits after 64 KiB of newlines, beyond what the preview reads, so only blank lines
  // are seen and the fallback is shown.
  put(daily / "2024-05-09.md", std::string(64 * 1024, '\n') + "# Beyond the top\n");
  // Dot-prefixed files with a .tmp- suffix are left out, so only the two real reports are counted.
  put(daily / ".2024-05-10.md.tmp-0123abcd", "# A replacement in progress\n");
  put(daily / ".2024-05-08.txt.tmp-89abcdef", "# Another one\n");

  HistoryListing listing = list();
  ASSERT_EQ(listing.daily.size(), 2u);
  EXPECT_EQ(listing.daily[0].id, "2024-05-10");
  EXPECT_EQ(listing.daily[0].preview, "# Hushlog Daily Report \u2014 2024-05-10");
  EXPECT_EQ(listing.daily[1].id, "2024-05-09");
  EXPECT_EQ(listing.daily[1].preview, "No notable findings.");
}

TEST_F(History, DailyFolderWithoutFilesCountsAsFound) {
  folder(wd / "Data/daily");
  HistoryListing listing = list();
  // A folder with no reports still counts as found, and its time stays null.
  EXPECT_EQ(listing.meta["sources_found"], 1);
  EXPECT_EQ(listing.meta["has_reports"], false);
  EXPECT_EQ(listing.meta["daily_count"], 0);
  EXPECT_EQ(listing.meta["daily_dir"], native_path(wd / "Data/daily"));
  EXPECT_TRUE(listing.meta["weekly_dir"].is_null());
  EXPECT_TRUE(listing.meta["last_snapshot_ts"].is_null());
}

TEST_F(History, TimesAreNewestModificationPerListAndOverBoth) {
  const fs::path daily = wd / "Data/daily";
  const fs::path weekly = wd / "Data/weekly";
  // The fraction of a second is kept, so the expected maxima below are exact.
  platform::set_modification_time(put(daily / "2024-05-01.md", "a"), 1715000000.25);
  platform::set_modification_time(put(daily / "2024-05-02.md", "b"), 1715100000.5);
  platform::set_modification_time(put(daily / "2024-04-30.md", "c"), 1714000000.0);
  platform::set_modification_time(put(weekly / "2024-05-05.md", "w"), 1715200000.75);

  HistoryListing listing = list();
  // The daily maximum over .25, .5 and 1714000000.0 is 1715100000.5, and the overall maximum is
  // the weekly 1715200000.75.
  EXPECT_DOUBLE_EQ(listing.meta["latest_daily_ts"].get<double>(), 1715100000.5);
  EXPECT_DOUBLE_EQ(listing.meta["latest_weekly_ts"].get<double>(), 1715200000.75);
  EXPECT_DOUBLE_EQ(listing.meta["last_snapshot_ts"].get<double>(), 1715200000.75);

  // With the weekly file made older, the overall time falls back to the daily maximum.
  platform::set_modification_time(weekly / "2024-05-05.md", 1000.0);
  listing = list();
  EXPECT_DOUBLE_EQ(listing.meta["last_snapshot_ts"].get<double>(), 1715100000.5);

  fs::remove(weekly / "2024-05-05.md");
  listing = list();
  // With the weekly file gone, its time is null and the overall time is the daily one.
  EXPECT_TRUE(listing.meta["latest_weekly_ts"].is_null());
  EXPECT_DOUBLE_EQ(listing.meta["last_snapshot_ts"].get<double>(), 1715100000.5);
}

TEST_F(History, MetaKeysComeInTheirFixedOrder) {
  folder(wd / "Data/daily");
  put(wd / "Data/weekly/2024-05-05.md", "w");
  HistoryListing listing = list();
  std::vector<std::string> keys;
  for (const auto& item : listing.meta.items()) keys.push_back(item.key());
  // The expected order is not alphabetical: it is the order in which the listing writes the keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"root_used", "daily_dir", "weekly_dir", "has_reports",
                                            "daily_count", "weekly_count", "latest_daily_ts",
                                            "latest_weekly_ts", "last_snapshot_ts",
                                            "sources_expected", "sources_found"}));
}

// The listings that keep what they read: the same results as the listing that reads everything.
class CachedHistory : public History {
 protected:
  // Each test gets a fresh cache, so the first listing in a test always reads from disk.
  archive_cache::ArchiveCache cache;
  fs::path daily = wd / "Data/reports/daily";
  fs::path weekly = wd / "Data/reports/weekly";

  void SetUp() override {
    History::SetUp();
    // The fixture's reports: two files with the same id, one with only a skipped "- None" line,
    // and one weekly report, each with a story section.
    put(daily / "2024-05-10.md",
        "# Hushlog Daily Report \u2014 2024-05-10\n\n## Today\u2019s Story\nA warning day.\n");
    put(daily / "2024-05-10.txt", "plain text report\n");
    put(daily / "2024-05-09.md", "\n- None\n");
    put(weekly / "2024-05-12.md",
        "# Hushlog Weekly Report \u2014 2024-05-06 to 2024-05-12\n\n## Week\u2019s Story\nCalm.\n");
  }

  static void expect_same(const HistoryListing& got, const HistoryListing& want, bool previews,
                          const std::string& what) {
    // Meta must match exactly, and entries must match one for one in order.
    EXPECT_EQ(got.meta.dump(), want.meta.dump()) << what;
    for (auto [got_list, want_list] :
         {std::pair{&got.daily, &want.daily}, {&got.weekly, &want.weekly}}) {
      ASSERT_EQ(got_list->size(), want_list->size()) << what;
      for (std::size_t i = 0; i < got_list->size(); ++i) {
        const ScanEntry& a = (*got_list)[i];
        const ScanEntry& b = (*want_list)[i];
        EXPECT_EQ(a.id + " " + a.type + " " + a.link, b.id + " " + b.type + " " + b.link) << what;
        // A names-only reading leaves every preview empty.
        EXPECT_EQ(a.preview, previews ? b.preview : "") << what;
      }
    }
  }

  // Waits until a cached listing shows `preview` for the first daily entry, as the watch may
  // tell of a write a moment after it.
  std::string first_preview_once(const std::string& want) {
    // Gives up after five seconds and returns the last preview seen, so a failing check shows what
    // was listed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string got;
    do {
      HistoryListing listing = list_scan_history(layout, wd, Reading::kPreviews, cache);
      got = listing.daily.empty() ? "" : listing.daily.front().preview;
    } while (got != want && std::chrono::steady_clock::now() < deadline);
    return got;
  }
};

TEST_F(CachedHistory, ListingsWithAndWithoutPreviewsMatchTheFullOne) {
  for (int round = 0; round < 2; ++round) {  // the second round comes from the cache
    std::string what = "round " + std::to_string(round);
    HistoryListing full = list();
    expect_same(list_scan_history(layout, wd, Reading::kNames, cache), full, false, what);
    expect_same(list_scan_history(layout, wd, Reading::kPreviews, cache), full, true, what);
    // The history page carries a listing that matches the full read too.
    expect_same(list_history_page(layout, wd, cache)->listing, full, true, what);
  }
}

TEST_F(CachedHistory, TheHistoryPageHasEachReportsFirstStoryLine) {
  // An extra report whose lines after the heading are not valid UTF-8.
  put(daily / "2024-05-08.md", "# Hushlog Daily Report \u2014 2024-05-08\n\xff\xfe\n");
  auto page = list_history_page(layout, wd, cache);
  EXPECT_EQ(page->daily_story_lines,
            (std::vector<std::string>{"plain text report", "A warning day.", "", ""}));
  EXPECT_EQ(page->weekly_story_lines, std::vector<std::string>{"Calm."});
}

TEST_F(CachedHistory, WrittenRewrittenAndRemovedArchivesShowAtOnce) {
  EXPECT_EQ(first_preview_once("plain text report"), "plain text report");
  put(daily / "2024-05-10.txt", "rewritten\n");
  EXPECT_EQ(first_preview_once("rewritten"), "rewritten");
  // The new name sorts first, so the wait sees it once the cache has caught up.
  put(daily / "2024-05-11.md", "a new day\n");
  EXPECT_EQ(first_preview_once("a new day"), "a new day");
  fs::remove(daily / "2024-05-11.md");
  // After the removal, 2024-05-10.txt is first again, with its rewritten text.
  EXPECT_EQ(first_preview_once("rewritten"), "rewritten");
  expect_same(list_scan_history(layout, wd, Reading::kPreviews, cache), list(), true, "at the end");
}

TEST_F(CachedHistory, AnArchiveWithTheSameSizeAndTimeIsNotReadAgain) {
  const fs::path file = daily / "2024-05-10.txt";
  EXPECT_EQ(first_preview_once("plain text report"), "plain text report");
  // Through the platform, which keeps the fraction of a second on every system.
  const double time = platform::modification_time(file).value();
  // The new text has the same 18-byte length as the old, and the time is put back, so size and
  // time both match what was cached.
  put(file, "PLAIN TEXT REPORT\n");
  platform::set_modification_time(file, time);
  // A new archive makes the folder be listed again; the rewritten file's size and time are
  // those it was read with, so its preview is the one kept.
  put(daily / "2024-05-11.md", "a new day\n");
  EXPECT_EQ(first_preview_once("a new day"), "a new day");
  HistoryListing listing = list_scan_history(layout, wd, Reading::kPreviews, cache);
  // The entries are 11.md, 10.txt, 10.md and 09.md, so 10.txt sits at index 1.
  ASSERT_EQ(listing.daily.size(), 4u);
  EXPECT_EQ(listing.daily[1].id + " " + listing.daily[1].preview, "2024-05-10 plain text report");

  // Moving the time by one second makes the file differ from what was cached, so it is read again.
  platform::set_modification_time(file, time + 1);
  fs::remove(daily / "2024-05-11.md");
  EXPECT_EQ(first_preview_once("PLAIN TEXT REPORT"), "PLAIN TEXT REPORT");
}

TEST(HistoryProcess, OneArgumentFormUsesTheProcessWorkingDirectory) {
  TempDir dir;
  fs::path saved = fs::current_path();
  // Seven levels deep, so the search's seven-folder chain stays inside the temporary tree.
  fs::path deep = fs::canonical(dir.path()) / "a/b/c/d/e/f/g";
  fs::create_directories(deep / "Data/daily");
  fs::create_directories(deep / "Data/weekly");
  fs::current_path(deep);
  paths::Layout layout{true, deep, deep, deep};
  HistoryListing listing = list_scan_history(layout);
  // The directory is restored before the checks, so a failed expectation does not leave later
  // tests in the wrong folder.
  fs::current_path(saved);
  EXPECT_EQ(listing.meta["root_used"], native_path(deep));
  EXPECT_EQ(listing.meta["sources_found"], 2);
}

}  // namespace
}  // namespace hushlog::ui::history_browser
