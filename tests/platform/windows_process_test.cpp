// Child processes on Windows, driven through a small child program of the tests' own.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/executable.h"
#include "platform/process.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous: only a broken wrapper (a deadlock, a lost wake-up) comes near it.
constexpr std::chrono::milliseconds kSafety = 20s;

std::string child_program() {
  return (executable_path().parent_path() / "process_test_child.exe").string();
}

ProcessResult child(std::vector<std::string> arguments,
                    std::optional<std::chrono::milliseconds> limit = kSafety,
                    const fs::path& working_directory = {}) {
  arguments.insert(arguments.begin(), child_program());
  return run_process(arguments, limit, working_directory);
}

TEST(RunProcess, CapturesBothOutputsAndTheExitStatus) {
  ProcessResult run = child({"print", "out", "err", "3"});
  EXPECT_EQ(run.standard_output, "out");
  EXPECT_EQ(run.error_output, "err");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(child({"print", "", "", "0"}, std::nullopt).exit_status, 0);
}

// The command line is one string that the child splits again by the C runtime's rules; every
// argument must come back as it was given, whatever quotes and backslashes it holds.
TEST(RunProcess, ArgumentsReachTheChildUnchanged) {
  const std::vector<std::string> arguments = {
      "a b",       "",       "\"q\"", "back\\slash", "ends\\", "ends two\\\\", "\\\"mixed\\\" \\",
      "tab\there", "%PATH%", "*",     "'q'"};
  std::vector<std::string> call = {"echo-args"};
  call.insert(call.end(), arguments.begin(), arguments.end());
  std::string want;
  for (const auto& argument : arguments) want += argument + "|";
  ProcessResult run = child(call);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, want);
}

TEST(RunProcess, ProgramsAreLookedUpOnTheSearchPath) {
  ProcessResult run = run_process({"cmd", "/c", "exit 7"}, kSafety);
  EXPECT_EQ(run.exit_status, 7);
}

// A reader that finished one pipe before the other would leave the child stuck writing the
// second once its buffer filled.
TEST(RunProcess, LargeOutputOnBothPipesDoesNotDeadlock) {
  ProcessResult run = child({"flood"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, std::string(2000000, 'b'));
  EXPECT_EQ(run.error_output, std::string(3000000, 'a') + std::string(1000000, 'c'));
}

TEST(RunProcess, StandardInputIsTheNullDevice) {
  ProcessResult run = child({"count-input"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, "0");
}

TEST(RunProcess, AProgramThatCannotStartThrows) {
  try {
    run_process({"hushlog-no-such-program", "x"}, kSafety);
    FAIL() << "no error";
  } catch (const hushlog::Error& e) {
    std::string message = e.what();
    const std::string context = "cannot start 'hushlog-no-such-program': ";
    EXPECT_EQ(message.substr(0, context.size()), context);
    EXPECT_GT(message.size(), context.size()) << "the system's reason follows";
  }
  EXPECT_THROW(run_process({}, kSafety), hushlog::Error);
}

TEST(RunProcess, TheChildStartsInTheGivenDirectoryAndOursStaysPut) {
  hushlog::testing::TempDir dir;
  fs::create_directories(dir / "child room");
  fs::path ours = fs::current_path();
  ProcessResult run = child({"where"}, kSafety, dir / "child room");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(fs::equivalent(fs::path(run.standard_output), dir / "child room"))
      << run.standard_output;
  EXPECT_TRUE(fs::exists(dir / "child room" / "made.txt"));
  EXPECT_EQ(fs::current_path(), ours);
  // Without a directory the child shares ours.
  fs::current_path(dir.path());
  ProcessResult shared = child({"where"});
  fs::current_path(ours);
  EXPECT_TRUE(fs::equivalent(fs::path(shared.standard_output), dir.path()))
      << shared.standard_output;
}

TEST(RunProcess, AMissingWorkingDirectoryFailsTheStart) {
  hushlog::testing::TempDir dir;
  try {
    child({"print", "", "", "0"}, kSafety, dir / "gone");
    FAIL() << "no error";
  } catch (const hushlog::Error& e) {
    const std::string context =
        "cannot start '" + child_program() + "' in '" + (dir / "gone").string() + "': ";
    EXPECT_EQ(std::string(e.what()).substr(0, context.size()), context) << e.what();
  }
}

TEST(RunProcess, TheTimeLimitEndsAChildThatNeverEnds) {
  const std::vector<std::vector<std::string>> calls = {
      {"sleep", "30000", "begun"},
      // Outputs closed early: the wait for the exit must keep to the limit too.
      {"sleep", "30000", "begun", "close"},
  };
  for (const auto& call : calls) {
    // Long enough for a child to start on a loaded machine, far below its 30 seconds.
    auto start = std::chrono::steady_clock::now();
    ProcessResult run = child(call, 2000ms);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(run.timed_out) << call.size();
    EXPECT_FALSE(run.exit_status) << call.size();
    EXPECT_LT(elapsed, 10s) << call.size();
    EXPECT_EQ(run.standard_output, "begun");
  }
}

TEST(RunProcess, TheTimeLimitAlsoEndsWhatTheChildStarted) {
  ProcessResult run = child({"start-sleeper"}, 3000ms);
  ASSERT_TRUE(run.timed_out);
  ASSERT_FALSE(run.standard_output.empty());
  DWORD grandchild = std::stoul(run.standard_output);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, grandchild);
  if (process == nullptr) return;  // already gone
  DWORD waited = WaitForSingleObject(process, 5000);
  CloseHandle(process);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "process " << grandchild << " still runs";
}

}  // namespace
}  // namespace platform
