/*
 * Tests run_process: argument passing without a shell, capture of both outputs and the exit
 * status, an empty standard input, and the child's working directory. It also covers start
 * failures as Error, a time limit that ends the child and what it started, default signal handling
 * in the child, and waits that survive EINTR. shell runs a script through sh -c with kSafety as
 * its default limit. SignalScope puts a signal's disposition and this thread's mask back when a
 * test ends.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <fstream>
#include <thread>

#include "platform/error.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Generous: only a broken wrapper (a deadlock, a lost wake-up) comes near it.
constexpr std::chrono::milliseconds kSafety = 20s;

ProcessResult shell(const std::string& script,
                    std::optional<std::chrono::milliseconds> limit = kSafety) {
  return run_process({"sh", "-c", script}, limit);
}

TEST(RunProcess, CapturesBothOutputsAndTheExitStatus) {
  ProcessResult run = shell("printf out; printf err >&2; exit 3");
  EXPECT_EQ(run.standard_output, "out");
  EXPECT_EQ(run.error_output, "err");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_FALSE(run.timed_out);
  // With std::nullopt as the limit the run still returns its exit status.
  EXPECT_EQ(shell("true", std::nullopt).exit_status, 0);
}

TEST(RunProcess, PassesArgumentsWithoutAShell) {
  // printf prints each argument followed by "|", so "$HOME", "*" and the quotes arrive literally,
  // and the empty argument shows as "||".
  ProcessResult run = run_process({"printf", "%s|", "a b", "$HOME", "*", "", "'q'"}, kSafety);
  EXPECT_EQ(run.standard_output, "a b|$HOME|*||'q'|");
  EXPECT_EQ(run.exit_status, 0);
}

// A reader that finished one pipe before the other would leave the child stuck writing the
// second once its buffer filled.
TEST(RunProcess, LargeOutputOnBothPipesDoesNotDeadlock) {
  // Megabytes on both streams, with stderr written before and after stdout, fill both pipe
  // buffers. Each expected string also checks order within its stream.
  ProcessResult run = shell(
      "head -c 3000000 /dev/zero | tr '\\0' a >&2; head -c 2000000 /dev/zero | tr '\\0' b; "
      "head -c 1000000 /dev/zero | tr '\\0' c >&2");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, std::string(2000000, 'b'));
  EXPECT_EQ(run.error_output, std::string(3000000, 'a') + std::string(1000000, 'c'));
}

TEST(RunProcess, StandardInputIsTheNullDevice) {
  // cat copies standard input until end of file, so it exits 0 with empty output only if that
  // input is empty.
  ProcessResult run = run_process({"cat"}, kSafety);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, "");
}

TEST(RunProcess, AProgramThatCannotStartThrows) {
  try {
    run_process({"hushlog-no-such-program", "x"}, kSafety);
    FAIL() << "no error";
  } catch (const hushlog::Error& e) {
    EXPECT_STREQ(e.what(), "cannot start 'hushlog-no-such-program': No such file or directory");
  }
  // An empty argument list also throws.
  EXPECT_THROW(run_process({}, kSafety), hushlog::Error);
}

TEST(RunProcess, TheChildStartsInTheGivenDirectoryAndOursStaysPut) {
  hushlog::testing::TempDir dir;
  std::filesystem::create_directories(dir / "child room");
  std::filesystem::path ours = std::filesystem::current_path();
  // The folder name has a space, and pwd -P prints the physical path, so the check compares
  // against the canonical form.
  ProcessResult run =
      run_process({"sh", "-c", "pwd -P; printf made >made.txt"}, kSafety, dir / "child room");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, std::filesystem::canonical(dir / "child room").string() + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "child room" / "made.txt"));
  // Our own working directory is unchanged after the run.
  EXPECT_EQ(std::filesystem::current_path(), ours);
  // Without a directory the child shares ours.
  EXPECT_EQ(run_process({"sh", "-c", "pwd -P"}, kSafety).standard_output,
            std::filesystem::canonical(ours).string() + "\n");
}

TEST(RunProcess, AMissingWorkingDirectoryFailsTheStart) {
  hushlog::testing::TempDir dir;
  try {
    run_process({"sh", "-c", "true"}, kSafety, dir / "gone");
    FAIL() << "no error";
  } catch (const hushlog::Error& e) {
    // With a directory given, the message names it after the program: "cannot start 'sh' in
    // '<dir>': <reason>".
    EXPECT_EQ(std::string(e.what()),
              "cannot start 'sh' in '" + (dir / "gone").string() + "': No such file or directory");
  }
}

TEST(RunProcess, TheTimeLimitEndsAChildThatNeverEnds) {
  const char* scripts[] = {
      "printf begun; sleep 30",
      // Outputs closed early: the wait for the exit must keep to the limit too.
      "exec >/dev/null 2>&1; sleep 30",
  };
  for (const char* script : scripts) {
    auto start = std::chrono::steady_clock::now();
    // A 300 ms limit against 30 s sleeps: the run must report a timeout, no exit status, and
    // return well under 5 s.
    ProcessResult run = shell(script, 300ms);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(run.timed_out) << script;
    EXPECT_FALSE(run.exit_status) << script;
    EXPECT_LT(elapsed, 5s) << script;
  }
  // Output written before the limit is kept.
  EXPECT_EQ(shell("printf begun; sleep 30", 300ms).standard_output, "begun");
}

// Treats a process as gone when its /proc stat file cannot be read or its state letter, after ")
// ", is 'Z' (a zombie).
bool process_gone(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] == 'Z';
}

TEST(RunProcess, TheTimeLimitAlsoEndsWhatTheChildStarted) {
  // The shell starts sleep in the background, prints its pid, then waits; after the timeout that
  // grandchild must end too.
  ProcessResult run = shell("sleep 30 & echo $!; wait", 300ms);
  ASSERT_TRUE(run.timed_out);
  std::string grandchild = run.standard_output.substr(0, run.standard_output.find('\n'));
  ASSERT_FALSE(grandchild.empty());
  bool gone = false;
  // Polls for up to 2 s (100 times 20 ms).
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = process_gone(grandchild);
    if (!gone) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone) << "process " << grandchild << " still runs";
}

// Restores a signal's disposition and mask when the test ends.
class SignalScope {
 public:
  explicit SignalScope(int signal) : signal_(signal) {
    sigaction(signal_, nullptr, &saved_action_);
    pthread_sigmask(SIG_SETMASK, nullptr, &saved_mask_);
  }
  // Restoring both keeps the changed disposition and mask from reaching later tests in this
  // process.
  ~SignalScope() {
    sigaction(signal_, &saved_action_, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }

 private:
  int signal_;
  struct sigaction saved_action_ {};
  sigset_t saved_mask_{};
};

TEST(RunProcess, TheChildStartsWithDefaultSignalHandling) {
  {
    SignalScope scope(SIGINT);
    signal(SIGINT, SIG_IGN);  // an ignored signal stays ignored across exec unless reset
    // SIGINT is ignored here. The child shell sends itself SIGINT and must die before printing, so
    // its handling was reset to the default.
    ProcessResult run = shell("kill -INT $$; printf survived");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_FALSE(run.exit_status) << "a signal ended it";
  }
  {
    SignalScope scope(SIGTERM);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // SIGTERM is blocked in this thread's mask, which a child inherits; the child must still die
    // from its own SIGTERM.
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    ProcessResult run = shell("kill -TERM $$; printf survived");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_FALSE(run.exit_status);
  }
}

// The empty handler makes SIGALRM interrupt blocking calls instead of ending the process.
extern "C" void count_alarm(int) {}

TEST(RunProcess, SignalsToThisProcessDoNotDisturbTheWait) {
  SignalScope scope(SIGALRM);
  struct sigaction action {};
  action.sa_handler = count_alarm;  // no SA_RESTART: poll, read and waitpid see EINTR
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  itimerval every_millisecond{{0, 1000}, {0, 1000}};
  // Fires every millisecond, so poll, read and waitpid keep seeing EINTR throughout both runs.
  setitimer(ITIMER_REAL, &every_millisecond, nullptr);
  ProcessResult limited = shell("sleep 0.3; printf done; exit 4");
  // With stdout closed early and no limit, this run exercises the exit wait without a deadline.
  ProcessResult unlimited = shell("exec >/dev/null; sleep 0.2; exit 5", std::nullopt);
  itimerval off{};
  // The timer is stopped before the checks, so alarms do not reach later code.
  setitimer(ITIMER_REAL, &off, nullptr);
  EXPECT_EQ(limited.standard_output, "done");
  EXPECT_EQ(limited.exit_status, 4);
  EXPECT_EQ(unlimited.exit_status, 5);
}

}  // namespace
}  // namespace platform
