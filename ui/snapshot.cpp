/*
 * Takes one snapshot: under a file lock it clears leftover temporary files, runs the collectors
 * against the database, writes an empty events file for today, runs the engine for the daily and
 * then the weekly report, and copies each report into its archive folder. Every step with an
 * outcome is appended to the snapshot log. All side effects go through Operations, which
 * real_operations fills with the real collectors, clock, environment, console and engine runners,
 * so another set can replace them. A failing step throws and the rest do not run.
 */
#include "ui/snapshot.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <system_error>

#include "hushlog/cli.h"
#include "hushlog/collectors/disk_pressure.h"
#include "hushlog/collectors/journal_events.h"
#include "hushlog/collectors/long_uptime.h"
#include "hushlog/collectors/reboot_pattern.h"
#include "hushlog/collectors/state_file.h"
#include "hushlog/collectors/windows_reboot.h"
#include "hushlog/collectors/windows_updates.h"
#include "hushlog/json.h"
#include "hushlog/text/days.h"
#include "hushlog/text/json_writer.h"
#include "hushlog/text/text_file.h"
#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"
#include "platform/process.h"

namespace hushlog::ui::snapshot {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEngineProgram = "hushlog";

// create_directories reports no error for a folder that already exists, so only a real failure
// throws.
void ensure_dir(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw Error("cannot create directory '" + dir.string() + "': " + error.message());
}

std::string today_str(const Operations& operations) { return format_day(operations.clock().date); }

// Names the weekly archive, so every snapshot within one week rewrites the same archive file.
std::string week_end_str(const Operations& operations) {
  return format_day(week_end_date(operations.clock().date));
}

// Joins with single spaces and no quoting; the result only titles a log entry.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

// A child's outputs arrive with whatever line endings it wrote; the log and the console take
// them with line feeds, as the in-process sinks give them.
std::string with_line_feeds(std::string text) {
  // Text without CR is returned as it came, with no copy.
  if (text.find('\r') == std::string::npos) return text;
  std::string normalized;
  normalized.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      normalized += text[i];
    } else {
      // CR LF becomes one LF and a lone CR becomes LF: "a\r\nb\rc" gives "a\nb\nc".
      normalized += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return normalized;
}

// The archive is a fresh text file, so a report written with other line endings is archived
// with this platform's; it replaces the previous archive whole, which a reader may hold.
void copy_report(const fs::path& from, const fs::path& to, std::string_view what) {
  std::string content = read_text_file(from, what);
  write_text_file(to, content, std::string(what) + " archive");
}

EngineRun run_in_process(const std::vector<std::string>& args, const fs::path& working_dir) {
  std::ostringstream out;
  std::ostringstream err;
  EngineRun run;
  // The engine writes into the two string streams instead of the console, so its output reaches
  // the log just as a child's does.
  run.exit_status = cli::main(args, out, err, working_dir);
  run.output = std::move(out).str();
  run.error_output = std::move(err).str();
  return run;
}

EngineRun run_child(const fs::path& program, const std::vector<std::string>& args,
                    const fs::path& working_dir) {
  // The program path comes first, ahead of the engine arguments.
  std::vector<std::string> command{program.string()};
  command.insert(command.end(), args.begin(), args.end());
  platform::ProcessResult result = platform::run_process(command, std::nullopt, working_dir);
  EngineRun run;
  // A child ended by a signal left no status of its own; it counts as failed.
  run.exit_status = result.exit_status.value_or(-1);
  run.output = with_line_feeds(std::move(result.standard_output));
  run.error_output = with_line_feeds(std::move(result.error_output));
  return run;
}

// One engine run and its log entry. Packaged, the engine runs in this process; in development
// the build tree's engine program runs as a child. Either way its working directory is the
// runtime root, so the weekly report lands where the archive step reads it.
void run_engine(const paths::Layout& layout, const std::vector<std::string>& args,
                const fs::path& log_path, bool verbose, const Operations& operations) {
  EngineRun run;
  std::string title;
  if (layout.packaged) {
    run = operations.run_engine_in_process(args, layout.runtime_root);
    title = "ENGINE RUN (in-process): " + joined(args);
  } else {
    run = operations.run_engine_child(layout.executable_dir / kEngineProgram, args,
                                      layout.runtime_root);
    title = "ENGINE RUN: " + joined(args);
  }
  std::string combined = _combined_output(run.output, run.error_output);
  // The log entry is written before the exit status is checked, so a failed run's output is still
  // logged; output that is empty gets NO_OUTPUT in its place.
  _append_log(log_path, title, combined.empty() ? NO_OUTPUT : combined, operations.clock());
  if (run.exit_status != 0) throw Error(ENGINE_FAILED);
  // Output is echoed only when verbose and not blank, without its trailing white space.
  if (verbose && !trim(combined).empty()) operations.write_line(_trim_end(combined));
}

std::string wait_text(std::chrono::milliseconds wait) {
  // Whole seconds are shown in seconds: 2000 ms gives "2 s", 1500 ms gives "1500 ms", 0 gives "0
  // s".
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
  return std::to_string(wait.count()) + " ms";
}

// Two snapshots at once, from two processes, would rewrite the same files under each other.
platform::FileLock take_snapshot_lock(const fs::path& lock_path, std::chrono::milliseconds wait) {
  platform::FileLock lock = platform::lock_file(
      lock_path, wait, "cannot open the snapshot lock '" + path_utf8(lock_path) + "'");
  // A lock that is still empty after `wait` means another snapshot holds it, and this one refuses
  // to start.
  if (!lock) {
    throw Error("cannot start the snapshot: another snapshot still holds '" + path_utf8(lock_path) +
                "' after " + wait_text(wait) + " of waiting");
  }
  return lock;
}

// A snapshot killed while it replaced a file left the temporary file beside it. Holding the
// lock, this one clears them, whether or not it rewrites the same files: archives of other days,
// the state files of collectors that report nothing new.
void remove_stale_temporaries(const paths::Layout& layout, const paths::Locations& at) {
  // The archive folders are searched without a file name, unlike the single files below.
  platform::remove_stale_temporaries(at.daily_reports_dir);
  platform::remove_stale_temporaries(at.weekly_reports_dir);
  const fs::path files[] = {at.events_file, at.runtime_daily_report, at.runtime_weekly_report,
                            layout.resource_dir / state_file::STATE_FILE,
                            state_file::DEFAULT_STATE_PATH};
  for (const fs::path& file : files) {
    fs::path dir = file.parent_path();
    // A bare file name has an empty parent, which is taken as the current directory.
    platform::remove_stale_temporaries(dir.empty() ? fs::path(".") : dir,
                                       path_utf8(file.filename()));
  }
}

std::optional<std::string> read_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable gives nothing; a variable set to the empty string gives "".
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void write_standard_output_line(std::string_view line) {
  std::cout << line << '\n';
  // Flushing shows each line at once, even when output goes to a pipe.
  std::cout.flush();
}

// Gives a message for any thrown value; one that is not a std::exception reads "unknown error".
std::string exception_message(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

// lock_wait is not set here and keeps the value Operations starts with.
Operations real_operations() {
  Operations operations;
  operations.collect_reboot = [](const fs::path& db_path, const fs::path& resource_dir) {
    windows_reboot::collect_reboot_event(db_path, resource_dir);
  };
  operations.collect_long_uptime = [](const fs::path& db_path) {
    long_uptime::collect_long_uptime_event(db_path);
  };
  operations.collect_disk_pressure = [](const fs::path& db_path) {
    disk_pressure::collect_disk_pressure_event(db_path);
  };
  operations.collect_reboot_pattern = [](const fs::path& db_path) {
    reboot_pattern::collect_reboot_pattern_event(db_path);
  };
  operations.collect_windows_updates = [](const fs::path& db_path) {
    windows_updates::collect_windows_updates_event(db_path);
  };
  operations.collect_journal = [](const fs::path& db_path) {
    journal_events::collect_journal_events(db_path);
  };
  operations.clock = platform::local_now;
  operations.environment = read_environment;
  operations.write_line = write_standard_output_line;
  operations.run_engine_in_process = run_in_process;
  operations.run_engine_child = run_child;
  return operations;
}

void generate_snapshot(const paths::Layout& layout) {
  generate_snapshot(layout, real_operations());
}

void generate_snapshot(const paths::Layout& layout, const Operations& operations) {
  const paths::Locations at = paths::locations(layout);
  ensure_dir(at.logs_dir);
  // The environment is read once; the engine runs below use this value.
  const bool verbose = _is_verbose(operations.environment(VERBOSE_VARIABLE));

  ensure_dir(at.runtime_data_dir);
  // The lock lives in this local until the function returns or throws, covering every step below,
  // including the temporary cleanup.
  platform::FileLock lock = take_snapshot_lock(at.snapshot_lock, operations.lock_wait);
  ensure_dir(at.reports_dir);
  ensure_dir(at.daily_reports_dir);
  ensure_dir(at.weekly_reports_dir);
  remove_stale_temporaries(layout, at);
  _append_log(at.log_path, "SNAPSHOT START",
              "date=" + today_str(operations) + " root=" + layout.runtime_root.string() +
                  " frozen=" + (layout.packaged ? "True" : "False"),
              operations.clock());

  try {
    // The collectors run in this order on the same database; the first to throw stops the rest.
    operations.collect_reboot(at.db_path, layout.resource_dir);
    operations.collect_long_uptime(at.db_path);
    operations.collect_disk_pressure(at.db_path);
    operations.collect_reboot_pattern(at.db_path);
    operations.collect_windows_updates(at.db_path);
    operations.collect_journal(at.db_path);
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    _append_log(at.log_path, "COLLECTORS ERROR",
                _error_kind(error) + "('" + exception_message(error) + "')", operations.clock());
    // The exception is rethrown unchanged after its kind and message are logged, so no engine runs
    // on a partial collection.
    throw;
  }

  ensure_dir(at.tools_dir);
  // The engine reads today's date and an empty list of events from this file through --events.
  _write_today_events_file(at.events_file, today_str(operations));

  const std::string events = at.events_file.string();
  const std::string db = at.db_path.string();
  // The daily report is archived only after its engine run succeeded, since run_engine throws on a
  // non-zero exit status.
  run_engine(layout, {"--events", events, "--db", db, "--output", at.runtime_daily_report.string()},
             at.log_path, verbose, operations);
  copy_report(at.runtime_daily_report, at.daily_reports_dir / (today_str(operations) + ".md"),
              "daily report");

  run_engine(
      layout,
      {"--events", events, "--db", db, "--output", at.runtime_weekly_report.string(), "--weekly"},
      at.log_path, verbose, operations);
  copy_report(at.runtime_weekly_report, at.weekly_reports_dir / (week_end_str(operations) + ".md"),
              "weekly report");

  _append_log(
      at.log_path, "SNAPSHOT END",
      "daily=" + at.runtime_daily_report.string() + " weekly=" + at.runtime_weekly_report.string(),
      operations.clock());
  // Reached only when every step above succeeded.
  operations.write_line(COMPLETED);
}

std::string _combined_output(std::string_view output, std::string_view error_output) {
  std::string combined(output);
  if (!error_output.empty()) {
    // A newline goes between the two outputs when the first lacks one: "ok" and "warn" give
    // "ok\nwarn"; empty error output leaves `output` as it is.
    if (!combined.empty() && combined.back() != '\n') combined += '\n';
    combined += error_output;
  }
  return combined;
}

// Surrounding white space is ignored, so " 1\n" counts; "true" or "2" do not.
bool _is_verbose(const std::optional<std::string>& value) { return value && trim(*value) == "1"; }

std::string _trim_end(std::string_view text) {
  // A leading character that is not white space keeps trim from touching the front.
  std::string guarded = "x";
  guarded += text;
  // Traced: "a b \n" becomes "xa b \n", is trimmed to "xa b", and gives "a b"; empty text gives
  // "".
  return trim(guarded).substr(1);
}

void _append_log(const fs::path& log_path, std::string_view title, std::string_view content,
                 const platform::LocalDateTime& moment) {
  // Each entry begins with a newline, so entries in the log stay apart even when the file did not
  // end with one.
  std::string entry = "\n[" + seconds_timestamp(moment) + "] " + std::string(title) + "\n" +
                      _trim_end(content) + "\n";
  append_text_file(log_path, entry, "snapshot log");
}

void _write_today_events_file(const fs::path& path, const std::string& day) {
  Json document = Json::object();
  document["date"] = day;
  document["events"] = Json::array();
  // Insertion order keeps "date" ahead of "events" in the written file.
  write_text_file(path, indented_json(document, KeyOrder::kInsertion), "events file");
}

std::string _error_kind(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error&) {
    return "Error";
  } catch (const fs::filesystem_error&) {
    return "FilesystemError";
  } catch (const std::system_error&) {
    return "SystemError";
  } catch (const std::exception&) {
    return "Exception";
  } catch (...) {
    return "UnknownError";
  }
}

}  // namespace hushlog::ui::snapshot
