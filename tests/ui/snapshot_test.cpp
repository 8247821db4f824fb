/*
 * Tests generate_snapshot end to end against a runtime root in a temporary folder. The Pipeline
 * fixture fills an Operations table with collectors and an engine that record each call, write
 * reports and return scripted results; each test then reads back the snapshot log, the archives
 * and the printed lines. The cases pin down the order of a snapshot: a START entry, six collectors
 * in a fixed order, the empty events file, the daily run and its archive, the weekly run and its
 * archive, then an END entry. They also check how each failure stops the snapshot and what it
 * leaves behind, how engine output is logged and echoed, and how the day and the coming Sunday
 * name the archives. Parameterised cases cover packaged and development modes, and a few use the
 * real engine or the real journal collector.
 */
#include "ui/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hushlog/collectors/journal_events.h"
#include "hushlog/text/days.h"
#include "hushlog/text/text_file.h"
#include "platform/error.h"
#include "platform/file_lock.h"
#include "tests/collectors/journal_files.h"
#include "tests/native_text.h"
#include "tests/support/file_size_limit.h"
#include "tests/temp_dir.h"
#include "ui/timeline.h"

namespace hushlog::ui::snapshot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::native_lines;
using testing::native_path;
using testing::TempDir;

// Reads the whole file as raw bytes, so tests can compare exact line endings; a file that cannot
// be opened yields an empty string.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a local time on the given day at the given hour, with the remaining fields zero; the
// default hour of 10 gives log stamps such as [2024-05-08T10:00:00].
platform::LocalDateTime at(year_month_day day, int hour = 10) { return {day, hour, 0, 0, 0}; }

// A runtime root in a temporary folder, with fake collectors and a fake engine that writes its
// reports the way the real one does: the daily report to --output, the weekly report into its
// working directory.
class Pipeline {
 public:
  // Only the runtime root is created here. Data, tools and the report folders are left for the
  // snapshot to make, while resource_dir and executable_dir are only paths handed to the
  // collectors and the child engine.
  explicit Pipeline(bool packaged) {
    layout.packaged = packaged;
    layout.runtime_root = dir / "root";
    layout.resource_dir = dir / "resources";
    layout.executable_dir = dir / "bin";
    fs::create_directories(layout.runtime_root);

    // Each collector only appends a line naming itself and its arguments to calls, so tests can
    // check both the order and the paths passed; only the reboot collector also receives the
    // resource folder.
    ops.collect_reboot = [this](const fs::path& db, const fs::path& resources) {
      collector("reboot " + db.string() + " " + resources.string());
    };
    ops.collect_long_uptime = [this](const fs::path& db) { collector("uptime " + db.string()); };
    ops.collect_disk_pressure = [this](const fs::path& db) { collector("disk " + db.string()); };
    ops.collect_reboot_pattern = [this](const fs::path& db) {
      collector("pattern " + db.string());
    };
    ops.collect_windows_updates = [this](const fs::path& db) {
      collector("updates " + db.string());
    };
    ops.collect_journal = [this](const fs::path& db) { collector("journal " + db.string()); };
    // The clock returns the public field now on every call, so a test can move time between steps,
    // as the midnight case does from during_engine.
    ops.clock = [this] { return now; };
    // Counts reads per variable name and answers every name with verbose_value, so a test can set
    // the verbose switch and also check how often it is read.
    ops.environment = [this](const std::string& name) {
      ++environment_reads[name];
      return verbose_value;
    };
    // Collects what the snapshot prints to standard output, one entry per write.
    ops.write_line = [this](std::string_view line) { lines.emplace_back(line); };
    // Both engine entry points go through engine(). The call record starts with in-process, or
    // with child followed by the program path, which is how the mode tests tell which entry point
    // the snapshot chose.
    ops.run_engine_in_process = [this](const std::vector<std::string>& args,
                                       const fs::path& working_dir) {
      return engine("in-process", args, working_dir);
    };
    ops.run_engine_child = [this](const fs::path& program, const std::vector<std::string>& args,
                                  const fs::path& working_dir) {
      return engine("child " + program.string(), args, working_dir);
    };
  }

  // Runs one whole snapshot with the current layout and operations; anything it throws reaches the
  // test.
  void run() { generate_snapshot(layout, ops); }
  fs::path root(const std::string& name) const { return layout.runtime_root / name; }
  std::string log() const { return bytes_of(root("Data/logs/snapshot.log")); }
  // Paths are compared in the platform's native spelling, which is how the snapshot writes them
  // into engine arguments and the log.
  std::string path_of(const std::string& name) const { return native_path(root(name)); }

  // These are the exact argument strings the snapshot should pass to the engine. The weekly run
  // differs only by its output name and a trailing --weekly, which engine() relies on to tell the
  // two runs apart.
  std::string daily_args() const {
    return "--events " + path_of("tools/events.empty.json") + " --db " +
           path_of("Data/hushlog.db") + " --output " + path_of("daily_report.md");
  }
  std::string weekly_args() const {
    return "--events " + path_of("tools/events.empty.json") + " --db " +
           path_of("Data/hushlog.db") + " --output " + path_of("weekly_report.md") + " --weekly";
  }
  // An engine run's log heading depends on the mode: packaged snapshots mark it in-process,
  // development ones do not.
  std::string engine_title(const std::string& args) const {
    return (layout.packaged ? "ENGINE RUN (in-process): " : "ENGINE RUN: ") + args;
  }

  TempDir dir;
  paths::Layout layout;
  Operations ops;
  platform::LocalDateTime now = at(2024y / May / 8d);  // a Wednesday
  // Unset by default, so verbose echoing stays off unless a test sets it.
  std::optional<std::string> verbose_value;
  std::map<std::string, int> environment_reads;
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  // What the next engine runs return, in order; a run beyond the list succeeds quietly.
  std::vector<EngineRun> results;
  // Names the collector that throws through raise. An empty name matches none, because every
  // recorded call starts with a name rather than a space.
  std::string failing_collector;
  std::function<void()> raise;
  // Called inside each engine run after the run is counted but before its report is written, so it
  // can throw, move the clock or write a report of its own.
  std::function<void(const std::vector<std::string>&)> during_engine;
  // When false, the engine writes no report, so a test can leave the daily report missing or
  // supply its own.
  bool write_reports = true;
  int engine_runs = 0;

 private:
  // Records the call, then throws through raise when the call begins with failing_collector
  // followed by a space; the space stops one name from matching a longer one.
  void collector(const std::string& call) {
    calls.push_back(call);
    if (call.rfind(failing_collector + " ", 0) == 0 && raise) raise();
  }

  // Records the run with its working directory and space-joined arguments, and numbers runs from
  // 1. It then writes a report whose text names that number, so an archive shows which run it came
  // from.
  EngineRun engine(const std::string& how, const std::vector<std::string>& args,
                   const fs::path& working_dir) {
    std::string joined;
    for (const auto& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    calls.push_back(how + " in " + working_dir.string() + ": " + joined);
    int run = ++engine_runs;
    if (during_engine) during_engine(args);
    // The weekly run is recognised by its last argument. The daily report goes to args[5], the
    // value after --output in the order daily_args shows. The weekly report lands in the working
    // directory, where the real engine writes it.
    bool weekly = args.back() == "--weekly";
    if (write_reports) {
      // The weekly heading ends in CRLF, so the first mode test can show that archiving rewrites
      // line endings to the platform's own.
      std::ofstream(weekly ? working_dir / "weekly_report.md" : fs::path(args[5]), std::ios::binary)
          << (weekly ? "# Weekly\r\nrun " : "# Daily\nrun ") << run << "\n";
    }
    // Run n takes results[n-1]; for example, with one scripted result the weekly run, run 2, gets
    // a default EngineRun.
    return static_cast<std::size_t>(run) <= results.size() ? results[run - 1] : EngineRun{};
  }
};

// A parameter of true means a packaged layout and false a development one; the name generator
// gives each instance a readable suffix.
class SnapshotModes : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Both, SnapshotModes, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Packaged" : "Development"; });

TEST_P(SnapshotModes, ASuccessfulSnapshotRunsEveryStepInOrderAndLogsFourEntries) {
  Pipeline p(GetParam());
  // The daily output ends in a line of spaces, which the log must trim. The weekly run prints
  // nothing, which the log shows as (no output).
  p.results = {{0, "daily said\n  \n", ""}, {0, "", ""}};
  // An archive of today left by an earlier snapshot must be replaced by this run's report, not
  // kept.
  fs::create_directories(p.root("Data/reports/daily"));
  std::ofstream(p.root("Data/reports/daily/2024-05-08.md")) << "an older archive of today";
  p.run();

  const std::string db = p.path_of("Data/hushlog.db");
  // Packaged snapshots call the engine in process; development ones start the hushlog program in
  // executable_dir as a child.
  const std::string engine = GetParam() ? std::string("in-process")
                                        : "child " + (p.layout.executable_dir / "hushlog").string();
  // Both engine runs use the runtime root as their working directory.
  const std::string in_root = " in " + p.layout.runtime_root.string() + ": ";
  EXPECT_EQ(p.calls, (std::vector<std::string>{
                         "reboot " + db + " " + p.layout.resource_dir.string(),
                         "uptime " + db,
                         "disk " + db,
                         "pattern " + db,
                         "updates " + db,
                         "journal " + db,
                         engine + in_root + p.daily_args(),
                         engine + in_root + p.weekly_args(),
                     }));
  // The log holds four entries, each opened by a blank line and a bracketed timestamp. START gives
  // the date, the root and a frozen flag naming the mode; each engine run gives its trimmed
  // output; END gives the two report paths.
  EXPECT_EQ(p.log(), native_lines("\n[2024-05-08T10:00:00] SNAPSHOT START\n"
                                  "date=2024-05-08 root=" +
                                  p.layout.runtime_root.string() +
                                  " frozen=" + (GetParam() ? "True" : "False") +
                                  "\n"
                                  "\n[2024-05-08T10:00:00] " +
                                  p.engine_title(p.daily_args()) +
                                  "\n"
                                  "daily said\n"
                                  "\n[2024-05-08T10:00:00] " +
                                  p.engine_title(p.weekly_args()) +
                                  "\n"
                                  "(no output)\n"
                                  "\n[2024-05-08T10:00:00] SNAPSHOT END\n"
                                  "daily=" +
                                  p.path_of("daily_report.md") +
                                  " weekly=" + p.path_of("weekly_report.md") + "\n"));
  // The events file handed to the engine carries today's date and no events.
  EXPECT_EQ(bytes_of(p.root("tools/events.empty.json")),
            native_lines("{\n  \"date\": \"2024-05-08\",\n  \"events\": []\n}"));
  // The daily archive is named after today and holds run 1's report.
  EXPECT_EQ(bytes_of(p.root("Data/reports/daily/2024-05-08.md")), native_lines("# Daily\nrun 1\n"));
  // Read as text: the archive gets this platform's line endings whatever the report had.
  EXPECT_EQ(bytes_of(p.root("Data/reports/weekly/2024-05-12.md")),
            native_lines("# Weekly\nrun 2\n"));
  // A successful snapshot prints only the completion line, because verbose is unset.
  EXPECT_EQ(p.lines, std::vector<std::string>{COMPLETED});
  // The verbose switch is read exactly once per snapshot.
  EXPECT_EQ(p.environment_reads, (std::map<std::string, int>{{VERBOSE_VARIABLE, 1}}));
}

TEST(Snapshot, ACollectorThatRaisesIsLoggedAndRaisedAgainUnchanged) {
  struct Case {
    const char* collector;
    std::function<void()> raise;
    const char* entry;
  };
  // Each exception type maps to a kind name: Error, FilesystemError, Exception for other standard
  // exceptions, and UnknownError with a fixed message for a thrown non-exception such as 42.
  const Case cases[] = {
      {"reboot", [] { throw Error("history database 'x.db': disk I/O error"); },
       "Error('history database 'x.db': disk I/O error')"},
      {"pattern", [] { throw Error("history database 'x.db': no such table: events"); },
       "Error('history database 'x.db': no such table: events')"},
      {"disk",
       [] {
         throw fs::filesystem_error("cannot read", "C:\\",
                                    std::make_error_code(std::errc::permission_denied));
       },
       "FilesystemError('filesystem error: cannot read: Permission denied [C:\\]')"},
      {"updates", [] { throw std::runtime_error("odd"); }, "Exception('odd')"},
      {"uptime", [] { throw 42; }, "UnknownError('unknown error')"},
      {"journal", [] { throw Error("history database 'x.db': database is locked"); },
       "Error('history database 'x.db': database is locked')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.collector);
    Pipeline p(true);
    p.failing_collector = c.collector;
    p.raise = c.raise;
    std::exception_ptr raised;
    try {
      p.run();
    } catch (...) {
      raised = std::current_exception();
    }
    ASSERT_TRUE(raised);
    // The kind of the exception that comes out must match the kind the log names, which could not
    // hold if the collector's exception were wrapped or replaced.
    EXPECT_TRUE(std::string(c.entry).starts_with(_error_kind(raised) + "('"));
    std::string log = p.log();
    EXPECT_NE(log.find("SNAPSHOT START"), std::string::npos);
    EXPECT_TRUE(log.ends_with(native_lines("] COLLECTORS ERROR\n" + std::string(c.entry) + "\n")))
        << log;
    // A collector failure stops the snapshot before either engine run and before the events file
    // is written.
    EXPECT_EQ(log.find("ENGINE RUN"), std::string::npos);
    // The failing collector is the last recorded call, so no collector after it runs.
    EXPECT_TRUE(p.calls.back().starts_with(std::string(c.collector) + " "));
    EXPECT_FALSE(fs::exists(p.root("tools/events.empty.json")));
    // Nothing is printed on failure, not even the completion line.
    EXPECT_TRUE(p.lines.empty());
  }
}

TEST(Snapshot, FailedEngineRunsAsEachModeReportsThem) {
  struct Case {
    const char* name;
    bool packaged;
    std::vector<EngineRun> results;
    std::function<void(const std::vector<std::string>&)> during;
    std::string message;
    std::string last_entry_content;  // empty: no engine-run entry at all
  };
  // The first three cases fail through a nonzero first result field, which raises ENGINE_FAILED
  // after the run is logged. The last two throw from inside the engine call; their own message is
  // raised, and the log gets no run entry.
  const Case cases[] = {
      {"packaged argument error",
       true,
       {{2, "", "usage: hushlog\nhushlog: error: bad\n"}},
       {},
       ENGINE_FAILED,
       "usage: hushlog\nhushlog: error: bad"},
      {"development child failed",
       false,
       {{1, "partial", "hushlog: database is locked\n"}},
       {},
       ENGINE_FAILED,
       "partial\nhushlog: database is locked"},
      {"development child failed on the weekly run",
       false,
       {{0, "", ""}, {1, "", ""}},
       {},
       ENGINE_FAILED,
       "(no output)"},
      {"packaged engine raised",
       true,
       {},
       [](const auto&) { throw Error("history database 'd.db': database is locked"); },
       "history database 'd.db': database is locked",
       ""},
      {"development child cannot start",
       false,
       {},
       [](const auto&) { throw Error("cannot start 'bin/hushlog': No such file or directory"); },
       "cannot start 'bin/hushlog': No such file or directory",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline p(c.packaged);
    p.results = c.results;
    p.during_engine = c.during;
    try {
      p.run();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    std::string log = p.log();
    // A failed snapshot never writes the END entry.
    EXPECT_EQ(log.find("SNAPSHOT END"), std::string::npos);
    if (c.last_entry_content.empty()) {
      EXPECT_EQ(log.find("ENGINE RUN"), std::string::npos) << log;
    } else {
      // The log ends with the failing run's combined, trimmed output; for example, partial and the
      // locked-database line joined by one newline.
      EXPECT_TRUE(log.ends_with(native_lines("\n" + c.last_entry_content + "\n"))) << log;
    }
    // Nothing after the failed run: the daily failure leaves no archive and no weekly run.
    bool weekly_failed = c.results.size() == 2;
    EXPECT_EQ(fs::exists(p.root("Data/reports/daily/2024-05-08.md")), weekly_failed);
    EXPECT_FALSE(fs::exists(p.root("Data/reports/weekly/2024-05-12.md")));
    // A run counts even when during_engine throws, because engine() increments engine_runs before
    // calling it.
    EXPECT_EQ(p.engine_runs, weekly_failed ? 2 : 1);
    EXPECT_TRUE(p.lines.empty());
  }
}

TEST(Snapshot, EngineOutputIsCombinedAndEchoedOnlyWhenVerbose) {
  struct Case {
    std::optional<std::string> verbose;
    EngineRun run;
    std::string entry;                // the daily run's log content
    std::vector<std::string> echoed;  // lines on standard output before the closing line
  };
  // Only a value that trims to exactly 1 turns echoing on. Each run's combined output is then
  // printed twice, once for the daily run and once for the weekly, since both get the same result.
  // Output that trims to nothing is logged as an empty line and never printed, while two empty
  // streams log (no output).
  const Case cases[] = {
      {"1", {0, "a", "b"}, "a\nb", {"a\nb", "a\nb"}},
      {" 1 ", {0, "", "b\n"}, "b", {"b", "b"}},
      {"\t1\n",
       {0, "line one\nline two  \n\n", ""},
       "line one\nline two",
       {"line one\nline two", "line one\nline two"}},
      {"1", {0, " \n\t", ""}, "", {}},  // white space only: logged empty, never echoed
      {"1", {0, "", ""}, "(no output)", {}},
      {"true", {0, "a", "b"}, "a\nb", {}},
      {"yes", {0, "a\n", "b"}, "a\nb", {}},
      {"2", {0, "a", ""}, "a", {}},
      {"", {0, "a", ""}, "a", {}},
      {std::nullopt, {0, "a", ""}, "a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verbose.value_or("(unset)"));
    Pipeline p(true);
    p.verbose_value = c.verbose;
    p.results = {c.run, c.run};
    p.run();
    std::string log = p.log();
    // The trailing blank line and bracket tie the match to the start of the next entry, so the
    // whole content must match, not just its beginning.
    std::string daily_entry =
        native_lines(p.engine_title(p.daily_args()) + "\n" + c.entry + "\n\n[");
    EXPECT_NE(log.find(daily_entry), std::string::npos) << log;
    std::vector<std::string> expected = c.echoed;
    // The completion line always comes last.
    expected.push_back(COMPLETED);
    EXPECT_EQ(p.lines, expected);
  }
}

// Standard output and error are joined by one newline, after trailing white space is dropped from
// the first; an empty stream adds no separator.
TEST(Snapshot, CombinedOutputJoinsTheTwoStreams) {
  EXPECT_EQ(_combined_output("a", "b"), "a\nb");
  EXPECT_EQ(_combined_output("a\n", "b"), "a\nb");
  EXPECT_EQ(_combined_output("", "b"), "b");
  EXPECT_EQ(_combined_output("a", ""), "a");
  EXPECT_EQ(_combined_output("", ""), "");
  // Trailing ASCII white space and the ideographic space U+3000 are removed, while leading space
  // stays.
  EXPECT_EQ(_trim_end(" a b \t\n\u3000"), " a b");
  // A space after bytes that are not valid UTF-8 is still trimmed, and the U+3000 before those
  // bytes stays because it is no longer at the end.
  EXPECT_EQ(_trim_end("\u3000\x80\x80 "), "\u3000\x80\x80");  // invalid bytes are kept
  EXPECT_EQ(_trim_end(" \n"), "");
}

// With no report written, reading the daily report for its archive fails after the run's log entry
// is written, and the weekly run never starts.
TEST(Snapshot, AMissingReportFailsTheCopyAfterItsRunIsLogged) {
  Pipeline p(true);
  p.write_reports = false;
  try {
    p.run();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read daily report '" + p.path_of("daily_report.md") +
                                         "': No such file or directory");
  }
  EXPECT_TRUE(p.log().ends_with(native_lines(p.engine_title(p.daily_args()) + "\n(no output)\n")));
  EXPECT_EQ(p.engine_runs, 1);
}

// Runs 1 and 2 belong to the first snapshot and runs 3 and 4 to the second. Archives holding runs
// 3 and 4 therefore show that the later snapshot replaced both files under the same names.
TEST(Snapshot, TwoSnapshotsOnOneDayKeepOneArchiveAndTwoLoggedSequences) {
  Pipeline p(false);
  p.run();
  p.now.hour = 18;
  p.run();
  EXPECT_EQ(bytes_of(p.root("Data/reports/daily/2024-05-08.md")), native_lines("# Daily\nrun 3\n"));
  EXPECT_EQ(bytes_of(p.root("Data/reports/weekly/2024-05-12.md")),
            native_lines("# Weekly\nrun 4\n"));
  // The daily folder holds a single file, so no second archive or temporary file is left beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(p.root("Data/reports/daily")), {}), 1);
  std::string log = p.log();
  const std::string first = native_lines("\n[2024-05-08T10:00:00] SNAPSHOT START\n");
  const std::string second = native_lines("\n[2024-05-08T18:00:00] SNAPSHOT START\n");
  ASSERT_TRUE(log.starts_with(first));
  // The log is split at the second START entry, and each half must contain its own END entry.
  std::size_t split = log.find(second);
  ASSERT_NE(split, std::string::npos);
  EXPECT_NE(log.substr(0, split).find(native_lines("] SNAPSHOT END\n")), std::string::npos);
  EXPECT_NE(log.substr(split).find(native_lines("] SNAPSHOT END\n")), std::string::npos);
  EXPECT_EQ(p.lines, (std::vector<std::string>{COMPLETED, COMPLETED}));
  // Each snapshot reads the verbose switch afresh.
  EXPECT_EQ(p.environment_reads[VERBOSE_VARIABLE], 2);
}

TEST(Snapshot, TheWeeklyArchiveIsNamedAfterTheComingSunday) {
  // Each weekly archive is named after the Sunday that ends the week holding today; a Sunday names
  // itself. The cases cross a year's end and a leap day.
  const std::pair<year_month_day, const char*> cases[] = {
      {2024y / May / 6d, "2024-05-12"},        // Monday
      {2024y / May / 12d, "2024-05-12"},       // Sunday
      {2024y / December / 30d, "2025-01-05"},  // Monday across the year's end
      {2024y / February / 29d, "2024-03-03"},  // Thursday of a leap February
  };
  for (const auto& [day, sunday] : cases) {
    SCOPED_TRACE(sunday);
    Pipeline p(true);
    p.now = at(day);
    p.run();
    EXPECT_TRUE(fs::exists(p.root("Data/reports/weekly/" + std::string(sunday) + ".md")));
    EXPECT_EQ(std::distance(fs::directory_iterator(p.root("Data/reports/weekly")), {}), 1);
  }
}

TEST(Snapshot, DaysAreTakenAfreshWhenASnapshotCrossesMidnight) {
  Pipeline p(true);
  // The clock moves to Monday 00:00 during the first engine run and stays there for the rest of
  // the snapshot.
  p.now = at(2024y / May / 12d, 23);  // a Sunday evening
  p.during_engine = [&p](const std::vector<std::string>&) { p.now = at(2024y / May / 13d, 0); };
  p.run();
  // The events file and the START entry keep the day read at the start.
  EXPECT_EQ(bytes_of(p.root("tools/events.empty.json")),
            native_lines("{\n  \"date\": \"2024-05-12\",\n  \"events\": []\n}"));
  EXPECT_NE(p.log().find("date=2024-05-12 root="), std::string::npos);
  // The archives read the day again after the runs: Monday 13 May names the daily archive, and the
  // following Sunday, 19 May, names the weekly one.
  EXPECT_TRUE(fs::exists(p.root("Data/reports/daily/2024-05-13.md")));
  EXPECT_TRUE(fs::exists(p.root("Data/reports/weekly/2024-05-19.md")));
  EXPECT_NE(p.log().find(native_lines("\n[2024-05-13T00:00:00] SNAPSHOT END\n")),
            std::string::npos);
}

TEST(Snapshot, FileSystemFailuresRaiseBeforeAnyEntry) {
  Pipeline p(true);
  // A file where the Data folder belongs makes the snapshot raise before any collector runs.
  std::ofstream(p.root("Data")) << "a file where the data folder belongs";
  EXPECT_THROW(p.run(), Error);
  EXPECT_TRUE(p.calls.empty());

  Pipeline q(true);
  // A folder at the log's path stops the log from opening, which is also raised before any
  // collector runs.
  fs::create_directories(q.root("Data/logs/snapshot.log"));  // the log cannot be opened
  try {
    q.run();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("cannot write snapshot log '")) << e.what();
  }
  EXPECT_TRUE(q.calls.empty());
}

// A second snapshot, from another process or the dashboard, waits for the one that holds the
// lock and then runs; when the wait runs out it fails without touching a file.
TEST(Snapshot, ASecondSnapshotWaitsForTheLockOrFailsWhenTheWaitRunsOut) {
  Pipeline p(true);
  fs::create_directories(p.root("Data"));
  const fs::path lock_path = p.root("Data/snapshot.lock");
  // Takes the snapshot lock with no wait, as another holder would; it stays held until the release
  // thread resets it.
  platform::FileLock held = platform::lock_file(lock_path, 0ms, "cannot lock");
  ASSERT_TRUE(held);

  // With a 150 ms wait the run must give up, name the lock file and the wait in its message, and
  // touch nothing: no collector call, no log and no events file.
  p.ops.lock_wait = 150ms;
  try {
    p.run();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot start the snapshot: another snapshot still holds '" +
                                         native_path(lock_path) + "' after 150 ms of waiting");
  }
  EXPECT_TRUE(p.calls.empty());
  EXPECT_EQ(p.log(), "");
  EXPECT_FALSE(fs::exists(p.root("tools/events.empty.json")));

  // A 60 s wait outlasts the 200 ms hold, so the run blocks until the thread releases the lock,
  // then completes.
  p.ops.lock_wait = 60s;
  std::thread release([&held] {
    std::this_thread::sleep_for(200ms);
    held.reset();
  });
  p.run();
  release.join();
  EXPECT_EQ(p.lines, std::vector<std::string>{COMPLETED});
  // The finished snapshot let go of the lock.
  EXPECT_TRUE(platform::lock_file(lock_path, 0ms, "cannot lock"));
}

TEST(Snapshot, TheTemporaryFilesOfAKilledSnapshotAreRemoved) {
  Pipeline p(true);
  // These are leftover temporary names, a dot, the file name and .tmp- with eight hex digits, for
  // files a snapshot writes, including archives of other days and the resource folder's state
  // file. The next run removes them, while temporary names of other files are kept.
  const std::vector<std::string> stale = {
      "Data/reports/daily/.2024-05-01.md.tmp-0123abcd",
      "Data/reports/weekly/.2024-05-05.md.tmp-89abcdef",
      "tools/.events.empty.json.tmp-00000000",
      ".daily_report.md.tmp-11111111",
      ".weekly_report.md.tmp-22222222",
      "resources/..hushlog_state.json.tmp-33333333",
  };
  const std::vector<std::string> kept = {"Data/reports/daily/notes.txt", ".other.tmp-44444444",
                                         "resources/.other.json.tmp-55555555"};
  for (const auto& name : stale) {
    // Paths under resources/ go in the resource folder, which sits beside the runtime root, not
    // inside it.
    fs::path path = name.starts_with("resources/") ? p.dir / name : p.root(name);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "cut";
  }
  for (const auto& name : kept) {
    fs::path path = name.starts_with("resources/") ? p.dir / name : p.root(name);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "kept";
  }
  p.run();
  for (const auto& name : stale) {
    EXPECT_FALSE(fs::exists(name.starts_with("resources/") ? p.dir / name : p.root(name))) << name;
  }
  for (const auto& name : kept) {
    EXPECT_TRUE(fs::exists(name.starts_with("resources/") ? p.dir / name : p.root(name))) << name;
  }
}

// A snapshot that runs out of room while it archives fails with the write's message, and the
// archive of the earlier snapshot that day stays whole.
TEST(Snapshot, AnArchiveThatCannotBeWrittenKeepsThePreviousOne) {
  Pipeline p(true);
  // A first snapshot leaves a complete archive for today.
  p.run();
  const fs::path archive = p.root("Data/reports/daily/2024-05-08.md");
  const std::string previous = bytes_of(archive);
  ASSERT_FALSE(previous.empty());

  std::unique_ptr<testing::FileSizeLimit, testing::FileSizeLimitLift> limit;
  p.write_reports = false;
  // The report is written at full size before the limit starts, so only the snapshot's archive
  // copy, larger than 8192 bytes, runs into it.
  p.during_engine = [&](const std::vector<std::string>& args) {
    std::ofstream(args[5]) << "# Daily\n" << std::string(16384, 'x') << "\n";
    limit = testing::limit_file_size(8192);  // the disk fills up now
  };
  std::optional<std::string> failure;
  try {
    p.run();
  } catch (const Error& e) {
    failure = e.what();
  }
  // The skip comes after the run because the limit is taken inside it; without a limit the run
  // would have succeeded.
  if (!limit) GTEST_SKIP() << "this system cannot limit the size of a process's files";
  ASSERT_TRUE(failure) << "no error";
  EXPECT_TRUE(
      failure->starts_with("cannot write daily report archive '" + native_path(archive) + "': "))
      << *failure;
  // With the limit lifted, the earlier archive must be unchanged, with no partial temporary file
  // left beside it.
  limit.reset();
  EXPECT_EQ(bytes_of(archive), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), {}), 1);
}

// The real engine, in both modes, from a working directory that is not the runtime root: the
// archive must hold the weekly report this snapshot wrote, not an older one at the root.
TEST_P(SnapshotModes, TheFreshWeeklyReportIsArchivedWhateverTheWorkingDirectory) {
  Pipeline p(GetParam());
  // The real engine runners replace the recording ones, while the collectors keep recording; the
  // child runner is pointed at the built engine program.
  Operations real = real_operations();
  p.ops.run_engine_in_process = real.run_engine_in_process;
  p.ops.run_engine_child = real.run_engine_child;
  p.layout.executable_dir = HUSHLOG_ENGINE_DIR;
  // The snapshot's clock takes one real reading, so the archive name computed below matches this
  // run's day.
  p.now = real.clock();
  // The check means something only when the process runs outside the root; a report resolved
  // against the current folder would then be missed.
  ASSERT_NE(fs::weakly_canonical(fs::current_path()), fs::weakly_canonical(p.layout.runtime_root));
  // A stale weekly report at the root must be overwritten by the engine; it lacks Week, so
  // archiving it would fail the checks below.
  std::ofstream(p.root("weekly_report.md")) << "a stale weekly report\n";
  fs::path here = fs::current_path() / "weekly_report.md";
  // Records whether the current folder already had a weekly report, and its time, to show
  // afterwards that the engine did not write there.
  bool here_before = fs::exists(here);
  auto here_time = here_before ? fs::last_write_time(here) : fs::file_time_type{};

  p.run();

  std::string fresh = bytes_of(p.root("weekly_report.md"));
  EXPECT_NE(fresh.find("Week"), std::string::npos) << fresh;
  std::string sunday = format_day(week_end_date(p.now.date));
  EXPECT_EQ(bytes_of(p.root("Data/reports/weekly/" + sunday + ".md")), fresh);
  EXPECT_EQ(fs::exists(here), here_before);
  if (here_before) {
    EXPECT_EQ(fs::last_write_time(here), here_time);
  }
  // The engine's own output reaches the log.
  EXPECT_NE(p.log().find("Wrote: weekly_report.md"), std::string::npos);
}

// The journal collector in snapshots on three days, reading a journal built beside them: its
// rows reach the weekly report (the network drops through the seven-day count) and the
// overview's timeline, and the log keeps its four entries.
TEST(Snapshot, JournalFindingsReachTheWeeklyReportAndTheTimeline) {
  using namespace journal_testing;
  // The journal collector reads the system journal only on Linux, so there is nothing to check on
  // Windows.
  if (platform::kNativePathStyle == platform::PathStyle::kWindows) {
    GTEST_SKIP() << "the system journal is read on Linux only; on Windows the collector stores "
                    "nothing";
  }
  if (journal_remote_program().empty()) {
    GTEST_SKIP() << "systemd-journal-remote is not installed (make test-deps installs it)";
  }
  Pipeline p(true);
  p.ops.run_engine_in_process = real_operations().run_engine_in_process;
  const fs::path journal = p.dir / "system.journal";
  // The real collector reads the journal file built below, keeps its state file in the temporary
  // folder and shares the pipeline's clock.
  p.ops.collect_journal = [&](const fs::path& db) {
    journal_events::JournalOperations operations;
    operations.source.files = {journal};
    operations.clock = p.ops.clock;
    journal_events::collect_journal_events(db, p.dir / ".hushlog_state.json", operations);
  };
  // Each day has a wlan0 drop followed by a reconnect and another finding; the third day adds an
  // out-of-memory kill and a disk I/O error.
  const std::vector<Entry> days[] = {
      {nm_state("2024-05-06T09:00:00", "wlan0", "activated", "unavailable", "carrier-changed"),
       nm_state("2024-05-06T09:00:20", "wlan0", "secondaries", "activated", "none"),
       service_failed("2024-05-06T10:00:00", "backup.service")},
      {nm_state("2024-05-07T09:00:00", "wlan0", "activated", "failed", "supplicant-timeout"),
       nm_state("2024-05-07T09:01:00", "wlan0", "secondaries", "activated", "none"),
       coredump("2024-05-07T11:00:00", "gimp", "/usr/bin/gimp")},
      {nm_state("2024-05-08T08:00:00", "wlan0", "activated", "unavailable", "carrier-changed"),
       nm_state("2024-05-08T08:00:05", "wlan0", "secondaries", "activated", "none"),
       kernel("2024-05-08T08:30:00", "Out of memory: Killed process 9 (chrome) total-vm:1kB"),
       kernel("2024-05-08T08:40:00", "I/O error, dev sda, sector 8 op 0x0:(READ) flags 0x0")},
  };
  // Each day's entries are appended before that day's noon snapshot, so each snapshot sees the
  // journal only up to its own day.
  for (int i = 0; i < 3; ++i) {
    append_entries(journal, days[i]);
    p.now = at(2024y / May / day(6 + i), 12);
    p.run();
  }

  EXPECT_EQ(read_text_file(p.root("Data/reports/weekly/2024-05-12.md"), "weekly report"),
            "# Hushlog Weekly Report — 2024-05-02 to 2024-05-08\n"
            "\n"
            "## Week’s Story\n"
            "A few changes this week may need review.\n"
            "There were repeated brief network interruptions during the week.\n"
            "\n"
            "## Notable Patterns\n"
            "- Network interruption: 1 on wlan0.\n"
            "- Higher memory load detected (warning).\n"
            "- Other changes: 1 (app_crash).\n"
            "- Other changes: 1 (disk_error).\n"
            "- Other changes: 1 (service_failed).\n"
            "\n"
            "## Suggested Actions\n"
            "- If network drops continue, restart your router and check whether your Wi-Fi "
            "signal strength is stable.\n");
  // Builds a seven-day timeline ending on 8 May; only the three journal days are compared.
  Json timeline = timeline::build_timeline(p.layout, 7, 2024y / May / 8d);
  std::vector<std::string> last_days;
  for (const Json& entry : timeline["days"]) {
    // ISO dates compare in calendar order as strings.
    if (entry["day"] >= "2024-05-06") {
      last_days.push_back(entry["day"].get<std::string>() + " " + entry["counts"].dump() + " " +
                          entry["highest_severity"].get<std::string>());
    }
  }
  EXPECT_EQ(last_days, (std::vector<std::string>{
                           R"(2024-05-06 {"info":0,"notice":1,"warning":1} warning)",
                           R"(2024-05-07 {"info":0,"notice":2,"warning":0} notice)",
                           R"(2024-05-08 {"info":0,"notice":1,"warning":2} warning)",
                       }));
  std::string log = p.log();
  // The text after the last START heading holds the brackets of the daily run, weekly run and END
  // entries. A count of three therefore means four entries in all, with no bracket in the engine
  // output.
  std::string last_snapshot = log.substr(log.rfind("SNAPSHOT START"));
  EXPECT_EQ(std::count(last_snapshot.begin(), last_snapshot.end(), '['), 3) << log;
  // No snapshot on any of the three days logged a collector failure.
  EXPECT_EQ(log.find("COLLECTORS ERROR"), std::string::npos) << log;
}

}  // namespace
}  // namespace hushlog::ui::snapshot
