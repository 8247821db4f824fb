// Runs a program as a child process with both of its outputs captured.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
// shell, with the null device as standard input, the environment inherited, and both outputs
// read until the child ends. The child starts in `working_directory`, or in this process's
// working directory when it is empty (give an absolute program path with a directory: systems
// differ in which directory a relative one is taken from). Waits at most `time_limit` when
// given. Throws hushlog::Error "cannot start '{program}': {problem}" ("cannot start '{program}'
// in '{directory}': {problem}" with a directory) when it cannot be started.
ProcessResult run_process(const std::vector<std::string>& arguments,
                          std::optional<std::chrono::milliseconds> time_limit,
                          const std::filesystem::path& working_directory = {});

// Runs one of the system's queries and returns what it left behind. The queries' readers take
// their runner as an argument, so that the reading runs (and is tested) on any system.
using QueryRunner = std::function<ProcessResult(const std::vector<std::string>& arguments)>;

// Returns run_process(arguments, QUERY_TIME_LIMIT): how the system's queries are really run.
ProcessResult run_query(const std::vector<std::string>& arguments);

// Returns the standard output of a query that `run` ran with `arguments`, without the ASCII
// white space around it (a console program ends its line with CR LF); no value when the query
// could not start, timed out or ended with a status other than 0. Never throws.
std::optional<std::string> query_output(const QueryRunner& run,
                                        const std::vector<std::string>& arguments);

// Returns `text` without leading and trailing ASCII white space.
std::string_view trim_ascii_space(std::string_view text);

}  // namespace platform
