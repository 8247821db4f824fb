// The snapshot pipeline: collectors, both engine runs, the report archives and the snapshot log.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.h"
#include "ui/paths.h"

namespace hushlog::ui::snapshot {

// Turns on the engine runs' output on standard output when its trimmed value is exactly "1".
inline constexpr const char* VERBOSE_VARIABLE = "HUSHLOG_SNAPSHOT_VERBOSE";
inline constexpr const char* ENGINE_FAILED =
    "Engine run failed. See Data/logs/snapshot.log for details.";
inline constexpr const char* COMPLETED =
    "Snapshot completed. If something earns attention, it will appear in the report.";
inline constexpr const char* NO_OUTPUT = "(no output)";
// How long a snapshot waits for one that another process (or thread) is taking to end.
inline constexpr std::chrono::milliseconds SNAPSHOT_LOCK_WAIT{60'000};

// What one engine run left behind.
struct EngineRun {
  int exit_status = 0;
  std::string output;
  std::string error_output;
};

// Everything the pipeline reaches outside its own files; tests replace any of them.
struct Operations {
  using Collector = std::function<void(const std::filesystem::path& db_path)>;
  // The reboot collector keeps its state beside the resources rather than in the working
  // directory, so it also gets the resource directory.
  std::function<void(const std::filesystem::path& db_path,
                     const std::filesystem::path& resource_dir)>
      collect_reboot;
  Collector collect_long_uptime;
  Collector collect_disk_pressure;
  Collector collect_reboot_pattern;
  Collector collect_windows_updates;
  // Runs after the five: what went wrong on the machine, from the system journal.
  Collector collect_journal;
  // The local date and time; asked afresh for every day string and log timestamp.
  std::function<platform::LocalDateTime()> clock;
  // The value of an environment variable, or none when it is unset.
  std::function<std::optional<std::string>(const std::string& name)> environment;
  // Writes one line (given without its line break) to standard output.
  std::function<void(std::string_view line)> write_line;
  // Packaged mode: runs the engine inside this process with `args`, its weekly report written
  // into `working_dir`. Throws what the engine throws.
  std::function<EngineRun(const std::vector<std::string>& args,
                          const std::filesystem::path& working_dir)>
      run_engine_in_process;
  // Development mode: runs the engine program `program` with `args` as a child process started
  // in `working_dir`, waiting without a time limit. Throws Error when it cannot be started.
  std::function<EngineRun(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& working_dir)>
      run_engine_child;
  // How long to wait for the snapshot lock that another snapshot holds.
  std::chrono::milliseconds lock_wait = SNAPSHOT_LOCK_WAIT;
};

// Returns the operations that reach the real machine: the five system collectors and the
// journal collector, the local clock, the process environment, std::cout, hushlog::cli::main and
// platform::run_process.
Operations real_operations();

// Runs one snapshot under the runtime root of `layout`: collectors, the empty events file, the
// daily and weekly engine runs against Data/hushlog.db, the archives under Data/reports and the
// entries of Data/logs/snapshot.log, then the closing line on standard output. Both engine runs
// write their reports under the runtime root, whatever the working directory. The whole run holds
// Data/snapshot.lock, so a snapshot that another process or thread is taking is waited for, at
// most operations.lock_wait. Every file it writes is replaced whole, and the temporary files a
// killed snapshot left are removed. Throws Error (or the failing collector's or in-process
// engine's own error) when a step fails, leaving what was written before; a failed engine run
// throws Error(ENGINE_FAILED), a wait that runs out Error "cannot start the snapshot: ...".
void generate_snapshot(const paths::Layout& layout, const Operations& operations);

// generate_snapshot with real_operations().
void generate_snapshot(const paths::Layout& layout);

// Returns `output` and then, when `error_output` is not empty, `error_output`, with a line feed
// between them when `output` is neither empty nor ends in one.
std::string _combined_output(std::string_view output, std::string_view error_output);

// Returns true when `value` (an environment value, none when unset) without surrounding white
// space is exactly "1".
bool _is_verbose(const std::optional<std::string>& value);

// Returns `text` without trailing Unicode white space.
std::string _trim_end(std::string_view text);

// Appends one entry to the log at `log_path`, opening it for this entry alone: a line break,
// "[{timestamp of moment}] {title}", a line break, `content` without trailing white space and a
// line break, with the platform's line endings. Throws Error when the log cannot be written.
void _append_log(const std::filesystem::path& log_path, std::string_view title,
                 std::string_view content, const platform::LocalDateTime& moment);

// Writes the empty manual events file for `day` (a day string) to `path`, replacing it: four
// lines of indented JSON with `date` and `events`, no line break after the closing brace.
// Throws Error when it cannot be written.
void _write_today_events_file(const std::filesystem::path& path, const std::string& day);

// Returns the error kind name written in a "COLLECTORS ERROR" entry for the exception `error`:
// "Error" for hushlog::Error, "FilesystemError" for std::filesystem::filesystem_error,
// "SystemError" for other std::system_error, "Exception" for any other std::exception and
// "UnknownError" for anything else.
std::string _error_kind(const std::exception_ptr& error);

}  // namespace hushlog::ui::snapshot
