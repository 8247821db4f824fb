/*
 * Tests replace_file and its temporaries. A replacement writes the whole content under a temporary
 * named "." + target + ".tmp-" + suffix, leaves no temporary behind, and clears the stale
 * temporaries of its own target. A failure leaves the target as it was, a concurrent reader never
 * sees a cut file, and a link keeps pointing at the file that was rewritten. read_all and names_in
 * read back contents and folder listings for the checks.
 */
#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/error.h"
#include "platform/path_style.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as written, with no line-ending translation.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Sorted, so the comparisons do not depend on directory iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, TemporaryNamesMatchNoReportPattern) {
  std::string name = _temporary_name("2024-05-10.md");
  EXPECT_TRUE(name.starts_with(".2024-05-10.md.tmp-")) << name;
  EXPECT_TRUE(is_replacement_temporary(name)) << name;
  // Not ending in .md or .txt keeps a temporary apart from finished report names.
  EXPECT_FALSE(name.ends_with(".md") || name.ends_with(".txt")) << name;
  // Two calls for the same target give different names.
  EXPECT_NE(_temporary_name("a"), _temporary_name("a"));
  // Accepted form: a leading dot, a non-empty name, ".tmp-", then exactly eight lowercase hex
  // digits. The rejected cases break one part each: no leading dot, seven digits, a 'g', an empty
  // name, uppercase hex, a plain name, no suffix.
  const std::pair<const char*, bool> cases[] = {
      {".daily_report.md.tmp-0123abcd", true},
      {".x.tmp-ffffffff", true},
      {"daily_report.md.tmp-0123abcd", false},
      {".x.tmp-0123abc", false},
      {".x.tmp-0123abcg", false},
      {"..tmp-01234567", false},
      {".x.tmp-0123ABCD", false},
      {"2024-05-10.md", false},
      {".hushlog_state.json.tmp", false},
  };
  for (auto [file_name, temporary] : cases) {
    EXPECT_EQ(is_replacement_temporary(file_name), temporary) << file_name;
  }
}

TEST(ReplaceFile, ReplacesTheContentAndLeavesNoTemporary) {
  hushlog::testing::TempDir dir;
  fs::path target = dir / "report.md";
  replace_file(target, "old\n", "cannot write report");
  replace_file(target, "new\n", "cannot write report");
  EXPECT_EQ(read_all(target), "new\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"report.md"});
}

// A killed run leaves its temporary behind; the next replacement of the same file removes it and
// leaves everything else alone, the temporaries of other files included.
TEST(ReplaceFile, RemovesTheTemporariesAKilledReplacementLeft) {
  hushlog::testing::TempDir dir;
  dir.write(".report.md.tmp-0123abcd", "cut");
  dir.write(".report.md.tmp-ffff0000", "");
  dir.write(".other.md.tmp-0123abcd", "another file's");
  dir.write(".report.md.tmp-notmine", "kept");
  dir.write("report.md.bak", "kept");
  // Only the report.md temporaries with hex suffixes go; the other file's temporary, the "notmine"
  // suffix and the .bak stay.
  replace_file(dir / "report.md", "whole\n", "cannot write report");
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{".other.md.tmp-0123abcd", ".report.md.tmp-notmine",
                                      "report.md", "report.md.bak"}));
  // The folder-wide sweep also removes the temporary belonging to other.md.
  remove_stale_temporaries(dir.path());
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{".report.md.tmp-notmine", "report.md", "report.md.bak"}));
  remove_stale_temporaries(dir / "missing");  // nothing to do, nothing thrown
}

TEST(ReplaceFile, AFailureLeavesTheTargetAsItWas) {
  hushlog::testing::TempDir dir;
  // A directory at the target path makes the replacement fail.
  fs::create_directory(dir / "folder.md");
  try {
    replace_file(dir / "folder.md", "text", "cannot write report 'folder.md'");
    FAIL() << "no error";
  } catch (const hushlog::Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("cannot write report 'folder.md': ")) << e.what();
  }
  // The directory is still there after the failure.
  EXPECT_TRUE(fs::is_directory(dir / "folder.md"));
  EXPECT_THROW(replace_file(dir / "missing" / "report.md", "text", "cannot write report"),
               hushlog::Error);
  // Neither failure leaves a temporary in the folder.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder.md"});
}

// A reader that opens the file while it is rewritten gets one version whole, never a cut one.
TEST(ReplaceFile, AConcurrentReaderSeesOneWholeVersion) {
  if (kNativePathStyle == PathStyle::kWindows) {
    GTEST_SKIP() << "Windows cannot replace a file while a reader holds it open: a replacement "
                    "waits a second at most for readers to let go, which a reader that never "
                    "pauses does not";
  }
  hushlog::testing::TempDir dir;
  fs::path target = dir / "report.md";
  // The two sizes differ, so a truncated file or a mix of both versions equals neither of them and
  // is counted as cut.
  const std::string versions[] = {std::string(256 * 1024, 'a'), std::string(200 * 1024, 'b')};
  replace_file(target, versions[0], "cannot write report");
  std::atomic<bool> done{false};
  std::atomic<int> cut{0};
  std::thread reader([&] {
    while (!done) {
      std::string seen = read_all(target);
      if (seen != versions[0] && seen != versions[1]) ++cut;
    }
  });
  // Alternates between the versions 100 times while the reader keeps reading.
  for (int i = 0; i < 100; ++i) replace_file(target, versions[i % 2], "cannot write report");
  done = true;
  reader.join();
  EXPECT_EQ(cut, 0);
}

TEST(ReplaceFile, WritesThroughALinkOntoTheFileItNames) {
  hushlog::testing::TempDir dir;
  dir.write("real.md", "old\n");
  std::error_code error;
  fs::create_symlink(dir / "real.md", dir / "link.md", error);
  if (error) GTEST_SKIP() << "this system does not let the test make a link: " << error.message();
  replace_file(dir / "link.md", "new\n", "cannot write report");
  // The link is still a link, and real.md now holds the new content.
  EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
  EXPECT_EQ(read_all(dir / "real.md"), "new\n");
}

}  // namespace
}  // namespace platform
