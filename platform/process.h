// Runs a program as a child process with both of its outputs captured.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How long the system's own queries may run before they are ended and count as failed.
inline constexpr std::chrono::milliseconds QUERY_TIME_LIMIT{60000};

// What a finished child left behind.
struct ProcessResult {
  // The exit status when the program ended by itself; none when a signal ended it.
  std::optional<int> exit_status;
  // True when the time limit ran out and the child (with its own children) was ended.
  bool timed_out = false;
  std::string standard_output;
  std::string error_output;
};

// Runs `arguments` (the program, looked up on the search path, then its arguments) without a
// shell, with the null device as standard input, the working directory and environment
// inherited, and both outputs read until the child ends. Waits at most `time_limit` when
// given. Throws hushlog::Error "cannot start '{program}': {problem}" when it cannot be started.
ProcessResult run_process(const std::vector<std::string>& arguments,
                          std::optional<std::chrono::milliseconds> time_limit);

}  // namespace platform
