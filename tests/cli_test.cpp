/*
 * Runs cli::main end to end inside the per-test working directory from EngineRunTest. Each test
 * writes an events file, runs with arguments and checks the exit status, stdout, stderr and the
 * Markdown report. The cases cover a quiet day and a warning day, validation lines printed before
 * the summary, malformed event lists and dates, help and argument errors, and bad inputs or
 * outputs that make main throw Error instead of returning a status.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_fixture.h"
#include "platform/error.h"

namespace hushlog {
namespace {

using testing::EngineRunTest;
using testing::native_lines;

// Adds nothing to the fixture. It exists so these tests share the suite name CliRun, and the
// fixture builds each test's directory name from the test name.
class CliRun : public EngineRunTest {};

TEST_F(CliRun, QuietDayWithDebug) {
  // The single event is info-level, so the expected output counts it as valid but reports 0
  // meaningful events.
  write("e.json", R"({"date": "2024-05-02", "events": [
    {"id": "a", "timestamp": "2024-05-02T09:00:00", "source": "manual", "type": "app_installed",
     "summary": "An app was installed.", "severity": "info"}]})");
  // With --debug, the dedupe notes and the decision reasoning follow the "Wrote:" line, separated
  // by blank lines.
  auto result = run({"--events", "e.json", "--output", "r.md", "--debug"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Date: 2024-05-02\n"
            "Events loaded (manual): 1\n"
            "Events loaded (driftmark): 0\n"
            "Events loaded (pulsewell): 0\n"
            "Valid events total: 1\n"
            "Deduped events total: 1\n"
            "Meaningful events: 0\n"
            "Wrote: r.md\n"
            "\n"
            "Dedupe notes:\n"
            "- No dedupe changes were applied.\n"
            "\n"
            "Decision reasoning:\n"
            "- Meaningful events found: 0\n"
            "- Stayed quiet because there were no notice/warning events.\n");
  // The expected report is written with "\n" and passed through native_lines before comparing with
  // the file's bytes.
  EXPECT_EQ(read("r.md"),
            native_lines(
                "# Hushlog Daily Report \u2014 2024-05-02\n\n## Today\u2019s Story\n"
                "No meaningful changes detected. No action needed.\n\n## Notable Events\n- None\n\n"
                "## Suggested Actions\n- None\n"));
}

TEST_F(CliRun, SkipLinesComeFirstAndInvalidEventsAreDropped) {
  // The numeric date is printed as written, as "20240105". Events without an id are named
  // "<unknown>", a null id prints as "None", and the numeric id of the third event prints as "n".
  // The non-string severity 5 gets both a type error and a value error. The last event has an
  // empty severity and is still counted as valid.
  write("e.json", R"({"date": 20240105, "events": [
    {"severity": "urgent"},
    {"id": null, "timestamp": "t", "source": "s", "type": "x", "summary": "s", "severity": "info"},
    {"id": "n", "timestamp": "t", "source": "s", "type": "x", "summary": "s", "severity": 5},
    {"data": []},
    "not an object",
    {"id": "ok", "timestamp": "t", "source": "s", "type": "x", "summary": "s", "severity": ""}]})");
  auto result = run({"--events", "e.json", "--output", "r.md"});
  EXPECT_EQ(result.status, 0);
  // All skip lines come before "Date:". "Events loaded (manual)" counts all 6 list entries,
  // invalid ones included, while "Valid events total" counts only the one that passed.
  EXPECT_EQ(result.out,
            "Skipping invalid event <unknown>:\n"
            "  - Missing required field: id\n"
            "  - Missing required field: timestamp\n"
            "  - Missing required field: source\n"
            "  - Missing required field: type\n"
            "  - Missing required field: summary\n"
            "  - Invalid severity 'urgent'. Must be one of ['info', 'notice', 'warning']\n"
            "Skipping invalid event None:\n"
            "  - Field 'id' must be of type str\n"
            "Skipping invalid event n:\n"
            "  - Field 'severity' must be of type str\n"
            "  - Invalid severity '5'. Must be one of ['info', 'notice', 'warning']\n"
            "Skipping invalid event <unknown>:\n"
            "  - Missing required field: id\n"
            "  - Missing required field: timestamp\n"
            "  - Missing required field: source\n"
            "  - Missing required field: type\n"
            "  - Missing required field: summary\n"
            "  - Missing required field: severity\n"
            "  - Field 'data' must be an object/dictionary if present\n"
            "Skipping invalid event <unknown>:\n"
            "  - Event must be an object, not string\n"
            "Date: 20240105\n"
            "Events loaded (manual): 6\n"
            "Events loaded (driftmark): 0\n"
            "Events loaded (pulsewell): 0\n"
            "Valid events total: 1\n"
            "Deduped events total: 1\n"
            "Meaningful events: 0\n"
            "Wrote: r.md\n");
}

TEST_F(CliRun, EventsThatAreNotAListAndMissingDate) {
  // "events" holds an object instead of a list, so 0 events are loaded. With no "date" key, both
  // the summary and the report title use "unknown-date".
  write("e.json", R"({"events": {"id": "x"}})");
  // "--events=e.json" gives the value after "=", and "--out" is accepted as a prefix of
  // "--output".
  auto result = run({"--events=e.json", "--out", "r.md"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Date: unknown-date\nEvents loaded (manual): 0\n"), std::string::npos);
  EXPECT_NE(result.out.find("Valid events total: 0\n"), std::string::npos);
  const std::string first_line = native_lines("# Hushlog Daily Report \u2014 unknown-date\n");
  EXPECT_EQ(read("r.md").substr(0, first_line.size()), first_line);
}

TEST_F(CliRun, SpeaksForAWarningAndListsIt) {
  write("e.json", R"({"date": "2024-05-02", "events": [
    {"id": "w", "timestamp": "2024-05-02T10:00:00", "source": "manual", "type": "config_change",
     "summary": "Firewall was turned off.", "severity": "warning"}]})");
  // A warning-level event counts as meaningful. The story gets an opening line, the event summary
  // and a closing line, and the event is listed with its severity and source.
  auto result = run({"--events", "e.json", "--output", "r.md", "--debug"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Meaningful events: 1\n"), std::string::npos);
  EXPECT_NE(result.out.find("- Spoke because at least one event was warning-level.\n"),
            std::string::npos);
  EXPECT_EQ(
      read("r.md"),
      native_lines("# Hushlog Daily Report \u2014 2024-05-02\n\n## Today\u2019s Story\n"
                   "A change was detected that may need review.\nFirewall was turned off.\n"
                   "A review is recommended when convenient.\n\n## Notable Events\n"
                   "- [warning] Firewall was turned off. (source: manual)\n\n## Suggested Actions\n"
                   "- Review the warning-level change and confirm it was intended.\n"));
}

TEST_F(CliRun, HelpAndArgumentErrorsReadAndWriteNothing) {
  // Help wins even though the events file does not exist. Status 0 and nothing on stderr show the
  // file was never read.
  auto help = run({"--help", "--events", "missing.json"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: hushlog [-h] [--events EVENTS]", 0), 0u);
  EXPECT_EQ(help.err, "");

  // An unrecognized argument returns status 2 and puts the usage and a "hushlog: error:" line on
  // stderr. Stdout stays empty and no daily_report.md appears in the working directory.
  auto bad = run({"--verbose"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("usage: hushlog"), std::string::npos);
  EXPECT_NE(bad.err.find("hushlog: error: unrecognized arguments: --verbose\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "daily_report.md"));
}

TEST_F(CliRun, BadEventsFilesRaiseNamedErrors) {
  // Each content has one problem. In order: a leading byte-order mark, a top-level array,
  // truncated JSON and an invalid UTF-8 byte sequence in a string.
  const std::pair<const char*, const char*> files[] = {
      {"\xEF\xBB\xBF{\"events\": []}", "byte-order mark"},
      {"[1, 2]", "not a JSON object"},
      {"{\"date\": \"x\"", "not valid JSON"},
      {"{\"date\": \"\xC3\x28\"}", "not valid UTF-8"},
  };
  // Main must throw Error naming the file in quotes and the problem. It must also print nothing
  // and leave no report behind.
  for (auto [content, problem] : files) {
    write("e.json", content);
    std::ostringstream out;
    std::ostringstream err;
    try {
      cli::main({"--events", "e.json", "--output", "r.md"}, out, err);
      ADD_FAILURE() << "no error for " << content;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("'e.json'"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(problem), std::string::npos) << e.what();
    }
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "r.md"));
  }
  // A missing events file also throws instead of returning a status.
  EXPECT_THROW(run({"--events", "nothing-here.json"}), Error);
}

TEST_F(CliRun, ReportInMissingDirectoryFailsWithoutSummary) {
  // The only event has the number 1 as its id, so it fails validation. Its skip line names it "1"
  // before the report write into a missing directory throws.
  write("e.json", R"({"date": "2024-05-02", "events": [{"id": 1}]})");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_THROW(cli::main({"--events", "e.json", "--output", "no/such/dir/r.md"}, out, err), Error);
  // The skip lines were already printed; the summary never is.
  EXPECT_EQ(out.str().rfind("Skipping invalid event 1:", 0), 0u);
  EXPECT_EQ(out.str().find("Date:"), std::string::npos);
}

}  // namespace
}  // namespace hushlog
