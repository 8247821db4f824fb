/*
 * Checks how detect_layout tells a packaged run from a development run using only an executable's
 * path, and how locations turns the resulting Layout into every data path. Each layout test builds
 * a folder tree in a TempDir. Some tests put a PROJECT_MARKER file next to the executable, naming
 * a project folder. A marker that names an existing folder makes a development run rooted at that
 * folder. Otherwise the executable's own real folder is the runtime root, the resource folder and
 * the executable folder. All folders are compared in canonical form.
 */
#include "ui/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/temp_dir.h"

namespace hushlog::ui::paths {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The executable file is never created. With no marker beside it, the folder that would hold it
// becomes root, resource folder and executable folder alike.
TEST(Layout, PackagedFolderIsItsOwnRootWhereverItLies) {
  TempDir dir;
  fs::create_directories(dir / "pkg");
  Layout layout = detect_layout(dir / "pkg" / "hushlog-desktop");
  EXPECT_TRUE(layout.packaged);
  EXPECT_EQ(layout.runtime_root, fs::canonical(dir / "pkg"));
  EXPECT_EQ(layout.resource_dir, layout.runtime_root);
  EXPECT_EQ(layout.executable_dir, layout.runtime_root);
}

TEST(Layout, BuildTreeMarkerMakesADevelopmentRunOfTheProjectFolder) {
  TempDir dir;
  fs::create_directories(dir / "project" / "build" / "bin");
  // The marker holds the project folder's path and a trailing newline, and that line break must
  // not stop the folder from being found.
  dir.write("project/build/bin/" + std::string(PROJECT_MARKER), (dir / "project").string() + "\n");
  Layout layout = detect_layout(dir / "project" / "build" / "bin" / "hushlog-snapshot");
  EXPECT_FALSE(layout.packaged);
  EXPECT_EQ(layout.runtime_root, fs::canonical(dir / "project"));
  EXPECT_EQ(layout.resource_dir, layout.runtime_root);
  // In development mode the executable folder stays the build output folder, while both root and
  // resources move to the project folder.
  EXPECT_EQ(layout.executable_dir, fs::canonical(dir / "project" / "build" / "bin"));
}

TEST(Layout, MarkerNamingAMissingFolderLeavesThePackagedMode) {
  TempDir dir;
  // The marker names a folder that was never created, so detection stays in packaged mode instead
  // of failing.
  dir.write(PROJECT_MARKER, (dir / "gone").string());
  EXPECT_TRUE(detect_layout(dir / "hushlog").packaged);
}

TEST(Layout, CopiedPackagedFolderIsTheNewRoot) {
  TempDir dir;
  fs::create_directories(dir / "pkg" / "ui" / "templates");
  dir.write("pkg/hushlog-desktop", "");
  fs::create_directories(dir / "elsewhere");
  // The copy has no marker beside it, so detection must follow the copy's own location rather than
  // the folder it was copied from.
  fs::copy(dir / "pkg", dir / "elsewhere" / "copy", fs::copy_options::recursive);
  Layout layout = detect_layout(dir / "elsewhere" / "copy" / "hushlog-desktop");
  EXPECT_TRUE(layout.packaged);
  EXPECT_EQ(layout.runtime_root, fs::canonical(dir / "elsewhere" / "copy"));
  EXPECT_EQ(layout.resource_dir, layout.runtime_root);
}

// Each executable is detected from two different working directories, and the layouts must agree
// field by field. Any resolution of relative paths against the current directory would show up as
// a mismatch.
TEST(Layout, DetectionDoesNotDependOnTheWorkingDirectory) {
  TempDir dir;
  fs::create_directories(dir / "project" / "build" / "bin");
  fs::create_directories(dir / "pkg");
  dir.write("project/build/bin/" + std::string(PROJECT_MARKER), (dir / "project").string());
  const fs::path executables[] = {dir / "project" / "build" / "bin" / "hushlog-desktop",
                                  dir / "pkg" / "hushlog-desktop"};
  const fs::path saved = fs::current_path();
  for (const fs::path& executable : executables) {
    fs::current_path(dir.path());
    Layout from_dir = detect_layout(executable);
    fs::current_path(dir / "project");
    Layout from_project = detect_layout(executable);
    // The saved working directory is restored inside each iteration, so later tests run from where
    // the process started.
    fs::current_path(saved);
    EXPECT_EQ(from_dir.packaged, from_project.packaged) << executable;
    EXPECT_EQ(from_dir.runtime_root, from_project.runtime_root) << executable;
    EXPECT_EQ(from_dir.resource_dir, from_project.resource_dir) << executable;
    EXPECT_EQ(from_dir.executable_dir, from_project.executable_dir) << executable;
  }
}

TEST(Layout, MarkerWithWindowsLineEndingAndBlanksStillNamesTheProject) {
  TempDir dir;
  fs::create_directories(dir / "project" / "bin");
  // The leading blanks, trailing space and CR LF around the path are expected to be trimmed before
  // the folder is looked up.
  dir.write("project/bin/" + std::string(PROJECT_MARKER),
            "  " + (dir / "project").string() + " \r\n");
  Layout layout = detect_layout(dir / "project" / "bin" / "hushlog");
  EXPECT_FALSE(layout.packaged);
  EXPECT_EQ(layout.runtime_root, fs::canonical(dir / "project"));
}

TEST(Layout, EmptyMarkerLeavesThePackagedMode) {
  TempDir dir;
  // A marker holding only a line break names no folder, so the run stays packaged with the
  // temporary folder as its root.
  dir.write(PROJECT_MARKER, "\n");
  Layout layout = detect_layout(dir / "hushlog");
  EXPECT_TRUE(layout.packaged);
  EXPECT_EQ(layout.runtime_root, fs::canonical(dir.path()));
}

TEST(Layout, ExecutableReachedThroughALinkUsesItsRealFolder) {
  TempDir dir;
  fs::create_directories(dir / "pkg");
  dir.write("pkg/hushlog-desktop", "");
  std::error_code error;
  fs::create_symlink(dir / "pkg" / "hushlog-desktop", dir / "launcher", error);
  // Making a link can fail for lack of platform support or permission, and the test then skips
  // rather than fails.
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  // The link sits in the temporary folder itself, yet the root is the target's folder. So the
  // executable path is resolved through links before its parent folder is taken.
  EXPECT_EQ(detect_layout(dir / "launcher").runtime_root, fs::canonical(dir / "pkg"));
}

TEST(Layout, ThisTestRunsInDevelopmentModeFromTheCheckout) {
  // process_layout describes the running test binary, which is expected to find a marker naming
  // the source checkout. Comparing addresses shows that repeated calls hand back the same object.
  const Layout& layout = process_layout();
  EXPECT_FALSE(layout.packaged);
  EXPECT_EQ(layout.runtime_root, fs::canonical(HUSHLOG_SOURCE_DIR));
  EXPECT_EQ(&layout, &process_layout());
}

TEST(Locations, HangOffTheResourceDirectoryAndTheRuntimeRoot) {
  // The fields are packaged, runtime root, resource folder and executable folder. Distinct fake
  // folders show which paths hang off resources (daily report, weekly archive, templates) and
  // which off the runtime root (database, log, daily reports, events file, runtime weekly report).
  // No files are touched.
  Layout layout{false, "/root", "/res", "/root/build/bin"};
  Locations at = locations(layout);
  EXPECT_EQ(at.daily_report_path, fs::path("/res/Data/daily_report.md"));
  EXPECT_EQ(at.weekly_archive_dir, fs::path("/res/Data/weekly_archive"));
  EXPECT_EQ(at.templates_dir, fs::path("/res/ui/templates"));
  EXPECT_EQ(at.db_path, fs::path("/root/Data/hushlog.db"));
  EXPECT_EQ(at.log_path, fs::path("/root/Data/logs/snapshot.log"));
  EXPECT_EQ(at.daily_reports_dir, fs::path("/root/Data/reports/daily"));
  EXPECT_EQ(at.events_file, fs::path("/root/tools/events.empty.json"));
  EXPECT_EQ(at.runtime_weekly_report, fs::path("/root/weekly_report.md"));
}

}  // namespace
}  // namespace hushlog::ui::paths
