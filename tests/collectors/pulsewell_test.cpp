/*
 * Tests the import of a JSON signals file into events. Each object in the top-level "signals" list
 * becomes one event. Its type, severity and summary come from the signal's "type" string, its id
 * comes from _stable_id over selected fields, and its timestamp is "generated_at" or midnight of
 * the given day. Its data is the signal with the file's path set as "source_file". Entries that
 * are not objects are skipped; unreadable files throw an Error naming the file.
 */
#include "hushlog/collectors/pulsewell.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/temp_dir.h"

namespace hushlog::pulsewell {
namespace {

class PulsewellTest : public ::testing::Test {
 protected:
  // Imports a Pulsewell file holding `json`, as if today were 2026-12-14.
  Events load(const std::string& json) {
    // Each call rewrites the same file name and keeps its path, because expected events carry that
    // path in data.source_file.
    path_ = dir_.write("pulsewell.json", json);
    return load_pulsewell_events(path_, "2026-12-14");
  }
  // Imports a file whose only signal is `signal`, and returns its event.
  Json one(const std::string& signal) {
    // On a wrong event count, one() returns a null Json instead of indexing an empty vector, so
    // later checks fail cleanly.
    Events events = load(R"({"generated_at": "2026-12-14T18:30:00", "signals": [)" + signal + "]}");
    EXPECT_EQ(events.size(), 1u) << signal;
    return events.empty() ? Json() : events[0];
  }

  testing::TempDir dir_;
  std::string path_;
};

TEST_F(PulsewellTest, EachSignalTypeGivesItsEventTypeSeverityAndSummary) {
  struct Case {
    const char* signal;
    const char* type;
    const char* severity;
    const char* summary;
  };
  // Only the exact lowercase names map to specific events. Upper case, a missing type, null, a
  // list or an object all fall to system_signal with notice severity and the generic summary.
  // reboot_detected gets uptime_issue but still the generic summary.
  const Case cases[] = {
      {R"({"type": "cpu_high", "value_percent": 97, "duration_seconds": 600})", "resource_warning",
       "warning", "CPU usage was high (97%) for about 600 seconds."},
      {R"({"type": "memory_high", "value_percent": 91.5, "duration_seconds": 1200})",
       "resource_warning", "warning", "Memory usage was high (91.5%) for about 1200 seconds."},
      {R"({"type": "disk_low", "free_gb": 7.8})", "resource_warning", "warning",
       "Disk free space is low (7.8 GB remaining)."},
      {R"({"type": "uptime_low", "uptime_seconds": 540})", "uptime_issue", "notice",
       "System uptime is relatively low (540 seconds), suggesting a recent restart."},
      {R"({"type": "reboot_detected", "uptime_seconds": 60})", "uptime_issue", "notice",
       "A system signal was recorded."},
      {R"({"type": "fan_noise", "value_percent": 80})", "system_signal", "notice",
       "A system signal was recorded."},
      {R"({"type": "CPU_HIGH", "value_percent": 99})", "system_signal", "notice",
       "A system signal was recorded."},
      {R"({"value_percent": 99})", "system_signal", "notice", "A system signal was recorded."},
      {R"({"type": null})", "system_signal", "notice", "A system signal was recorded."},
      {R"({"type": ["cpu_high"]})", "system_signal", "notice", "A system signal was recorded."},
      {R"({"type": {"name": "cpu_high"}})", "system_signal", "notice",
       "A system signal was recorded."},
      // Missing values read "unknown", null ones "None", others by their text form.
      {R"({"type": "cpu_high", "value_percent": 92.5})", "resource_warning", "warning",
       "CPU usage was high (92.5%) for about unknown seconds."},
      {R"({"type": "memory_high", "value_percent": null, "duration_seconds": "long"})",
       "resource_warning", "warning", "Memory usage was high (None%) for about long seconds."},
      {R"({"type": "disk_low"})", "resource_warning", "warning",
       "Disk free space is low (unknown GB remaining)."},
      {R"({"type": "uptime_low", "uptime_seconds": 3e2})", "uptime_issue", "notice",
       "System uptime is relatively low (300.0 seconds), suggesting a recent restart."},
  };
  for (const Case& c : cases) {
    // Each case is checked twice: through the three helpers on the parsed signal, and through a
    // full file import.
    Json signal = Json::parse(c.signal);
    EXPECT_EQ(_event_type_for_signal(signal), c.type) << c.signal;
    EXPECT_EQ(_severity_for_signal(signal), c.severity) << c.signal;
    EXPECT_EQ(_summary_for_signal(signal), c.summary) << c.signal;
    Json event = one(c.signal);
    EXPECT_EQ(event["type"], c.type) << c.signal;
    EXPECT_EQ(event["severity"], c.severity) << c.signal;
    EXPECT_EQ(event["summary"], c.summary) << c.signal;
  }
}

TEST_F(PulsewellTest, BuildsTheWholeEventWithTheSignalAsData) {
  Json event = one(R"({"type": "cpu_high", "value_percent": 92.5, "process": "indexer",
                       "free_gb": null})");
  // dump() compares text, so key order matters: id, timestamp, source, type, summary, severity,
  // data. source_file is appended at the end of the signal's keys.
  Json want = Json::parse(R"({
    "id": "plw-9b31b92804", "timestamp": "2026-12-14T18:30:00", "source": "pulsewell",
    "type": "resource_warning",
    "summary": "CPU usage was high (92.5%) for about unknown seconds.", "severity": "warning",
    "data": {"type": "cpu_high", "value_percent": 92.5, "process": "indexer", "free_gb": null}
  })");
  want["data"]["source_file"] = path_;
  EXPECT_EQ(event.dump(), want.dump());
}

TEST_F(PulsewellTest, AnExistingSourceFileKeyKeepsItsPlace) {
  Json event = one(R"({"source_file": "C:/elsewhere.json", "type": "disk_low", "free_gb": 3})");
  // A source_file already in the signal is overwritten with the real path but stays first, where
  // the signal put it.
  Json want = Json::parse(R"({"source_file": "", "type": "disk_low", "free_gb": 3})");
  want["source_file"] = path_;
  EXPECT_EQ(event["data"].dump(), want.dump());
}

TEST_F(PulsewellTest, IdsLeaveOutFreeSpaceAndTheFile) {
  // free_gb is not part of the id, so two disk_low signals differing only there share one id while
  // their summaries differ.
  Events disk = load(R"({"signals": [{"type": "disk_low", "free_gb": 7.8},
                                     {"type": "disk_low", "free_gb": 6.1}]})");
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_NE(disk[0]["summary"], disk[1]["summary"]);
  EXPECT_EQ(disk[0]["id"], disk[1]["id"]);
  EXPECT_EQ(disk[0]["id"], "plw-b32f50cb3d");

  // The parts are type, value_percent, duration_seconds, uptime_seconds and severity.
  Json cpu = one(R"({"type": "cpu_high", "value_percent": 90, "duration_seconds": 300,
                     "uptime_seconds": null})");
  // The id parts here are the type, the two numbers as text, "None" for the null uptime, and the
  // severity last. A change in duration alone gives a new id.
  EXPECT_EQ(cpu["id"], _stable_id("plw", {"cpu_high", "90", "300", "None", "warning"}));
  Json longer = one(R"({"type": "cpu_high", "value_percent": 90, "duration_seconds": 301})");
  EXPECT_NE(longer["id"], cpu["id"]);
  Json listed = one(R"({"type": ["cpu_high"]})");
  EXPECT_EQ(listed["id"], "plw-a7c8660e82");
}

TEST_F(PulsewellTest, SkipsWhatIsNotASignalObjectQuietly) {
  // Of the six entries only the two objects become events; the number, string, null and nested
  // list are dropped. The empty object has data holding only source_file.
  Events events = load(R"({"signals": [{"type": "disk_low"}, 3, "cpu_high", null, [{}], {}]})");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["type"], "resource_warning");
  EXPECT_EQ(events[1]["type"], "system_signal");
  EXPECT_EQ(events[1]["data"].size(), 1u);  // only source_file

  // No list under "signals" means no events: an absent key, an empty list, null, an object, or a
  // list under another key.
  for (const char* json : {R"({})", R"({"signals": []})", R"({"signals": null})",
                           R"({"signals": {"type": "cpu_high"}})", R"({"changes": [{}]})"}) {
    EXPECT_TRUE(load(json).empty()) << json;
  }
}

TEST_F(PulsewellTest, BlankOrOddGeneratedAtMeansTodayAtMidnight) {
  // A whitespace-only, non-string or missing generated_at gives midnight of the day passed to the
  // loader.
  for (const char* json : {R"({"generated_at": " \t ", "signals": [{}]})",
                           R"({"generated_at": false, "signals": [{}]})", R"({"signals": [{}]})"}) {
    Events events = load(json);
    ASSERT_EQ(events.size(), 1u) << json;
    EXPECT_EQ(events[0]["timestamp"], "2026-12-14T00:00:00") << json;
  }
}

TEST_F(PulsewellTest, UnreadableFilesFailNamingTheFile) {
  // Each file is malformed JSON or not an object at the top level. Every case must throw an Error
  // whose message quotes the file's path.
  const char* cases[] = {"[{\"type\": \"cpu_high\"}]", "\xEF\xBB\xBF{}",
                         "{\"signals\": \"\xC0\xAF\"}", "{\"signals\": [1,]}", "42"};
  for (const char* bytes : cases) {
    std::string path = dir_.write("bad.json", bytes);
    try {
      load_pulsewell_events(path, "2026-12-14");
      ADD_FAILURE() << "no error for " << bytes;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("Pulsewell file '" + path + "'"), std::string::npos)
          << e.what();
    }
  }
  // A file that does not exist also throws; this call leaves out the day argument.
  EXPECT_THROW(load_pulsewell_events((dir_.path() / "absent.json").string()), Error);
}

TEST(PulsewellSample, HoldsCpuAndMemoryWarnings) {
  // The sample file in the source tree must yield at least one cpu_high and one memory_high
  // resource warning.
  Events events = load_pulsewell_events(HUSHLOG_SOURCE_DIR "/examples/pulsewell.sample.json");
  std::vector<std::string> kinds;
  for (const Json& event : events) {
    if (event["type"] == "resource_warning") kinds.push_back(event["data"]["type"]);
  }
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "cpu_high"), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "memory_high"), kinds.end());
}

}  // namespace
}  // namespace hushlog::pulsewell
