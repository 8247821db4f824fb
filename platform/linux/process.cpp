#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/error.h"
#include "platform/os_error.h"

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

// Both ends are close-on-exec so that children started by other threads never inherit them;
// the child gets its copies through dup2, which clears the flag.
Pipe make_pipe(const std::string& start_context) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(start_context, errno);
  Pipe pipe;
  pipe.read_end = FileDescriptor(fds[0]);
  pipe.write_end = FileDescriptor(fds[1]);
  return pipe;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Reaps the child on every way out, killing its process group first unless it already ended,
// so that neither a zombie nor a runaway child outlives the call.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() {
    if (pid_ <= 0) return;
    kill_group();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  pid_t pid() const { return pid_; }
  void kill_group() const {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }
  void reaped() { pid_ = -1; }

 private:
  pid_t pid_;
};

// Returns the milliseconds poll may wait before `deadline` (rounded up), or -1 without one.
int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& arguments,
                          std::optional<std::chrono::milliseconds> time_limit,
                          const std::filesystem::path& working_directory) {
  if (arguments.empty()) throw hushlog::Error("cannot start a process: no program given");
  const std::string& program = arguments.front();
  std::string start_context = "cannot start '" + program + "'";
  if (!working_directory.empty()) start_context += " in '" + working_directory.string() + "'";
  std::optional<Clock::time_point> deadline;
  if (time_limit) deadline = Clock::now() + *time_limit;

  Pipe out = make_pipe(start_context);
  Pipe err = make_pipe(start_context);
  pid_t pid = -1;
  int spawn_error = 0;
  {
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions_, out.write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions_, err.write_end.get(), STDERR_FILENO);
    // The change of directory happens in the child, so this process's own directory (shared
    // by all its threads) never moves; a failed change fails the spawn with its error.
    if (!working_directory.empty()) {
      int error = posix_spawn_file_actions_addchdir_np(&setup.actions_, working_directory.c_str());
      if (error != 0) throw_os_error(start_context, error);
    }
    // Whatever this process ignores or blocks (SIGPIPE, say) must not leak into the child.
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigdefault(&setup.attributes_, &all_signals);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&setup.attributes_, &no_signals);
    // A group of its own lets the time limit end the child together with anything it started.
    posix_spawnattr_setpgroup(&setup.attributes_, 0);
    posix_spawnattr_setflags(
        &setup.attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    spawn_error = ::posix_spawnp(&pid, program.c_str(), &setup.actions_, &setup.attributes_,
                                 argv.data(), environ);
  }
  out.write_end.reset();
  err.write_end.reset();
  if (spawn_error != 0) throw_os_error(start_context, spawn_error);
  ChildGuard child(pid);

  ProcessResult result;
  pollfd fds[2] = {{out.read_end.get(), POLLIN, 0}, {err.read_end.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.standard_output, &result.error_output};
  int open_pipes = 2;
  char buffer[1 << 16];
  while (open_pipes > 0) {
    int wait_ms = poll_timeout(deadline);
    if (wait_ms == 0) {
      result.timed_out = true;
      break;
    }
    int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw_os_error("cannot read the output of '" + program + "'", errno);
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;  // poll skips negative descriptors; the Pipe closes it later
        --open_pipes;
      }
    }
  }

  int status = 0;
  if (!result.timed_out) {
    // The child may close its outputs and keep running; the limit still applies.
    auto pause = std::chrono::milliseconds(1);
    while (true) {
      pid_t done = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
      if (done == pid) break;
      if (done < 0) {
        if (errno == EINTR) continue;
        throw_os_error("cannot wait for '" + program + "'", errno);
      }
      if (Clock::now() >= *deadline) {
        result.timed_out = true;
        break;
      }
      timespec nap{0, static_cast<long>(std::chrono::nanoseconds(pause).count())};
      ::nanosleep(&nap, nullptr);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }
  if (result.timed_out) {
    child.kill_group();
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) throw_os_error("cannot wait for '" + program + "'", errno);
    }
  }
  // After a normal end, children that outlived the program are left running: not ours to end.
  child.reaped();
  if (!result.timed_out && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace platform
