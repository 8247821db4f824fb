/*
 * Linux tests for the dpkg log installation count, the last boot time and boot id, the root
 * volume's space, and replace_file on a named pipe. DpkgLogTest gives each test its own temporary
 * folder, which it removes afterwards, and fixes the tested day at 2026-12-15.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "platform/boot_time.h"
#include "platform/error.h"
#include "platform/file_replace.h"
#include "platform/linux/dpkg_log.h"
#include "platform/system_drive.h"
#include "platform/volume.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

using std::chrono::December;
using std::chrono::year_month_day;
using namespace std::chrono_literals;

class DpkgLogTest : public ::testing::Test {
 protected:
  DpkgLogTest() {
    // The process id plus a static counter gives every fixture instance its own folder name.
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("hushlog-dpkg-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir_);
  }
  ~DpkgLogTest() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }

  std::filesystem::path dir_;
  year_month_day day_{2026y, December, 15d};
};

// Expected 2 for 12-15: libfoo 1.0-2 and newtool 0.11-1. newtool's repeated status lines and
// same-version reinstall count once; libc-bin, after trigproc, is not counted. broken never
// reaches installed, late completes on 12-16, and the garbage line is skipped. 12-14 counts old,
// giving 1, and 12-17 has nothing.
TEST_F(DpkgLogTest, CountsPackageVersionsInstalledThatDay) {
  auto log = write("dpkg.log",
                   "2026-12-14 23:59:59 upgrade old:amd64 1 2\n"
                   "2026-12-14 23:59:59 status installed old:amd64 2\n"
                   "2026-12-15 07:52:47 startup archives unpack\n"
                   "2026-12-15 07:52:47 upgrade libfoo:amd64 1.0-1 1.0-2\n"
                   "2026-12-15 07:52:47 install newtool:amd64 <none> 0.11-1\n"
                   "2026-12-15 07:52:48 install broken:amd64 <none> 3.0\n"
                   "2026-12-15 07:52:48 status half-installed broken:amd64 3.0\n"
                   "2026-12-15 07:52:49 configure libfoo:amd64 1.0-2 <none>\n"
                   "2026-12-15 07:52:49 status installed libfoo:amd64 1.0-2\n"
                   "2026-12-15 07:52:49 status installed newtool:amd64 0.11-1\n"
                   "2026-12-15 07:52:50 trigproc libc-bin:amd64 2.36 <none>\n"
                   "2026-12-15 07:52:50 status installed libc-bin:amd64 2.36\n"
                   "2026-12-15 07:52:50 status installed newtool:amd64 0.11-1\n"
                   "2026-12-15 09:00:00 install newtool:amd64 0.11-1 0.11-1\n"
                   "2026-12-15 09:00:01 status installed newtool:amd64 0.11-1\n"
                   "2026-12-15 09:00:02 upgrade late:amd64 1 2\n"
                   "2026-12-16 00:00:00 status installed late:amd64 2\n"
                   "garbage\n");
  EXPECT_EQ(count_dpkg_installations({log}, day_), 2);
  EXPECT_EQ(count_dpkg_installations({log}, year_month_day{2026y, December, 14d}), 1);
  EXPECT_EQ(count_dpkg_installations({log}, year_month_day{2026y, December, 17d}), 0);
}

TEST_F(DpkgLogTest, ReadsTheRotatedLogFirst) {
  auto rotated = write("dpkg.log.1", "2026-12-15 00:10:00 upgrade a:amd64 1 2\n");
  auto current = write("dpkg.log", "2026-12-15 00:10:05 status installed a:amd64 2\n");
  // The upgrade in the rotated log pairs with the status line in the current one, giving 1 when
  // both are read.
  EXPECT_EQ(count_dpkg_installations({rotated, current}, day_), 1);
  // A missing log among others is passed over, and the status line alone counts nothing.
  EXPECT_EQ(count_dpkg_installations({dir_ / "missing", current}, day_), 0);
  // When no log can be read at all, the count is empty rather than 0.
  EXPECT_EQ(count_dpkg_installations({dir_ / "missing"}, day_), std::nullopt);
}

// Expects the boot time with its UTC offset, whole seconds only, before now, and equal to what
// last_boot_time_local gives.
TEST(LinuxPlatform, BootTimeIsThisMachinesPastWithItsOffset) {
  auto boot = last_boot_time();
  ASSERT_TRUE(boot);
  EXPECT_TRUE(boot->utc_offset_seconds);
  EXPECT_EQ(boot->local.microsecond, 0);
  EXPECT_GT(seconds_between(boot->local, local_now()), 0);
  auto local = last_boot_time_local();
  ASSERT_TRUE(local);
  EXPECT_EQ(seconds_between(*local, boot->local), 0);
}

TEST(LinuxPlatform, BootTimeCarriesTheKernelsBootId) {
  std::string id;
  std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), id);
  ASSERT_EQ(id.size(), 36u) << "the kernel names each boot with a UUID";
  auto boot = last_boot_time();
  ASSERT_TRUE(boot);
  // boot_id must equal the first line the kernel gives for this boot.
  EXPECT_EQ(boot->boot_id, id);
}

TEST(LinuxPlatform, TheSystemDriveIsTheRootFileSystem) {
  EXPECT_EQ(system_drive_root(), "/");
  VolumeSpace root = volume_space(system_drive_root());
  EXPECT_GT(root.total_bytes, 0u);
  // The root volume reports a nonzero size, and free space no larger than that size.
  EXPECT_LE(root.free_bytes, root.total_bytes);
}

TEST(LinuxPlatform, AnUnreadableVolumeThrowsNamingThePath) {
  try {
    volume_space("/no/such/hushlog/path");
    FAIL() << "no error";
  } catch (const hushlog::Error& e) {
    // The message joins the volume path in quotes with the system's reason after ": ".
    EXPECT_STREQ(
        e.what(),
        "cannot read the size of volume '/no/such/hushlog/path': No such file or directory");
  }
}

// A pipe or a device has no content to keep whole: it is written in place, never replaced by a
// plain file (a report written to /dev/null must leave /dev/null a device).
TEST(ReplaceFileOnLinux, APipeIsWrittenInPlaceNotReplaced) {
  hushlog::testing::TempDir dir;
  const std::filesystem::path pipe = dir / "report.md";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opened without waiting, the reading end lets the writer open the pipe at once.
  int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // replace_file must write through the pipe, not replace it with a plain file.
  replace_file(pipe, "through the pipe\n", "cannot write report");
  char buffer[64] = {};
  // Reads at most 63 bytes, so the buffer keeps its terminator.
  ssize_t n = ::read(reader, buffer, sizeof buffer - 1);
  ::close(reader);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  // A failed read returns -1, which must not become a string length.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe\n");
  // The folder holds only the pipe, with no temporary left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace platform
