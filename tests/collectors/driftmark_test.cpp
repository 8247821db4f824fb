/*
 * Tests load_driftmark_events, which turns each object in a Driftmark file's "changes" array into
 * a hushlog event. Severity comes from how truthy "critical" is, and the id is a "cfg" hash of the
 * shown category, item, before, after and critical. The summary title-cases the category, and
 * non-string values appear in a Python-like text form. The file's generated_at or the given day's
 * midnight becomes every event's timestamp, and data keeps the raw values with the normalised file
 * path. Unreadable files throw Error naming the file.
 */
#include "hushlog/collectors/driftmark.h"

#include <gtest/gtest.h>

#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "tests/temp_dir.h"

namespace hushlog::driftmark {
namespace {

class DriftmarkTest : public ::testing::Test {
 protected:
  // Imports a Driftmark file holding `json`, as if today were 2026-12-14.
  Events load(const std::string& json) {
    path_ = dir_.write("driftmark.json", json);
    return load_driftmark_events(path_, "2026-12-14");
  }
  // Imports a file whose only change is `change`, and returns its event.
  Json one(const std::string& change) {
    // If the count is not exactly 1, the test fails but continues. An empty result then gives a
    // null Json.
    Events events = load(R"({"generated_at": "2026-12-14T09:00:00", "changes": [)" + change + "]}");
    EXPECT_EQ(events.size(), 1u) << change;
    return events.empty() ? Json() : events[0];
  }

  testing::TempDir dir_;
  std::string path_;
};

// The events are compared through dump, so key order counts: id, timestamp, source, type, summary,
// severity, data. "tool_version" and "noticed_by" are dropped, and data.source_file is the path as
// written.
TEST_F(DriftmarkTest, BuildsTheWholeEventWithItsKeysInOrder) {
  std::string path = dir_.write("drift.json", R"({
    "generated_at": "2026-12-14T09:00:00",
    "tool_version": "2.4",
    "changes": [{"category": "startup", "item": "Updater", "before": "enabled",
                 "after": "disabled", "noticed_by": "scan"}]
  })");
  Events events = load_driftmark_events(path, "2026-12-14");
  ASSERT_EQ(events.size(), 1u);
  Json want = Json::parse(R"({
    "id": "cfg-bbe41bcb6d", "timestamp": "2026-12-14T09:00:00", "source": "driftmark",
    "type": "config_change",
    "summary": "Startup setting changed: Updater (enabled \u2192 disabled).",
    "severity": "notice",
    "data": {"category": "startup", "item": "Updater", "before": "enabled", "after": "disabled",
             "critical": false, "source_file": ""}
  })");
  want["data"]["source_file"] = path;
  EXPECT_EQ(events[0].dump(), want.dump());
}

// Non-empty strings (even "false"), non-zero numbers and non-empty arrays or objects make a
// warning. false, 0, 0.0, null, "", [] and {} do not. data.critical is stored as a bool, and the
// id's last part is "True" or "False".
TEST_F(DriftmarkTest, AnyNonFalsyCriticalMakesAWarning) {
  const std::pair<const char*, bool> cases[] = {
      {R"("false")", true}, {"true", true}, {"1", true},           {"-1", true},
      {R"("no")", true},    {"[0]", true},  {R"({"a": 0})", true}, {"false", false},
      {"0", false},         {"0.0", false}, {"null", false},       {R"("")", false},
      {"[]", false},        {"{}", false},
  };
  for (auto [critical, is_critical] : cases) {
    Json event = one(R"({"category": "startup", "item": "Updater", "before": "enabled",
                         "after": "disabled", "critical": )" +
                     std::string(critical) + "}");
    EXPECT_EQ(event["severity"], is_critical ? "warning" : "notice") << critical;
    EXPECT_EQ(event["data"]["critical"], is_critical) << critical;
    EXPECT_EQ(event["id"], _stable_id("cfg", {"startup", "Updater", "enabled", "disabled",
                                              is_critical ? "True" : "False"}))
        << critical;
  }
  Json missing = one(R"({"category": "startup", "item": "Updater", "before": "enabled",
                         "after": "disabled"})");
  EXPECT_EQ(missing["severity"], "notice");
  EXPECT_EQ(missing["data"]["critical"], false);
}

// A missing category defaults to "config" in both the summary and data. A null category prints as
// "None" in the summary and the id but stays null in data. Missing item, before or after become
// "unknown", and data is filled with these defaults plus critical false.
TEST_F(DriftmarkTest, MissingKeysTakeDefaultsButNullStaysNull) {
  Json without_category = one(R"({"item": "Proxy", "before": "off", "after": "on"})");
  EXPECT_EQ(without_category["summary"], "Config setting changed: Proxy (off \u2192 on).");
  EXPECT_EQ(without_category["data"]["category"], "config");

  Json null_category = one(R"({"category": null, "item": "Updater", "before": "enabled",
                               "after": "disabled"})");
  EXPECT_EQ(null_category["summary"], "None setting changed: Updater (enabled \u2192 disabled).");
  EXPECT_TRUE(null_category["data"]["category"].is_null());
  EXPECT_EQ(null_category["id"], "cfg-addeee725b");

  Json only_item = one(R"({"item": "Theme"})");
  EXPECT_EQ(only_item["summary"], "Config setting changed: Theme (unknown \u2192 unknown).");
  Json want = Json::parse(R"({"category": "config", "item": "Theme", "before": "unknown",
                              "after": "unknown", "critical": false})");
  want["source_file"] = path_;
  EXPECT_EQ(only_item["data"].dump(), want.dump());

  Json empty = one("{}");
  EXPECT_EQ(empty["summary"], "Config setting changed: unknown (unknown \u2192 unknown).");
}

// Numbers keep their written form, so 1.0 stays "1.0", and true shows as "True". List items are
// quoted with single quotes unless they contain one. The id hashes these same texts, while data
// keeps the original JSON values.
TEST_F(DriftmarkTest, ShowsOtherValuesByTheirTextFormAndKeepsThemInData) {
  Json event = one(R"({"category": 7, "item": ["a", "it's"], "before": 1.0, "after": true})");
  EXPECT_EQ(event["summary"], "7 setting changed: ['a', \"it's\"] (1.0 \u2192 True).");
  EXPECT_EQ(event["data"]["item"], Json::parse(R"(["a", "it's"])"));
  EXPECT_EQ(event["data"]["before"], 1.0);
  EXPECT_EQ(event["data"]["after"], true);
  EXPECT_EQ(event["id"], _stable_id("cfg", {"7", "['a', \"it's\"]", "1.0", "True", "False"}));
}

// Each run of letters starts with a capital and the rest of the run is lowercased, so a letter
// after an apostrophe or a digit starts a new run ("They'Re", "3D"). A digraph takes its titlecase
// form, a leading "ß" becomes "Ss", and a final sigma takes its final form. data keeps the
// category unchanged.
TEST_F(DriftmarkTest, TitleCasesTheCategoryInTheSummaryOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"startup", "Startup"},
      {"NETWORK_proxy", "Network_Proxy"},
      {"they're", "They'Re"},
      {"3d-apps", "3D-Apps"},
      {"ǆemal", "ǅemal"},
      {"straße", "Straße"},
      {"ßa", "Ssa"},
      {"ΣΊΣΥΦΟΣ", "Σίσυφος"},
      {"", ""},
  };
  for (auto [category, title] : cases) {
    EXPECT_EQ(to_title(category), title) << category;
    Json event = one(R"({"category": ")" + std::string(category) + R"(", "item": "x"})");
    EXPECT_EQ(event["summary"],
              std::string(title) + " setting changed: x (unknown \u2192 unknown).");
    EXPECT_EQ(event["data"]["category"], category);
  }
}

// Title-casing only shapes the summary. The id hashes the raw category, so "startup" and "Startup"
// share a summary but get different ids.
TEST_F(DriftmarkTest, CapitalisedCategoryGivesTheSameSummaryButAnotherId) {
  Events events = load(R"({"changes": [
      {"category": "startup", "item": "Updater", "before": "enabled", "after": "disabled"},
      {"category": "Startup", "item": "Updater", "before": "enabled", "after": "disabled"}]})");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["summary"], events[1]["summary"]);
  EXPECT_NE(events[0]["id"], events[1]["id"]);
  EXPECT_EQ(events[1]["data"]["category"], "Startup");
}

// The same change twice gives identical events. The change in another file with another
// generated_at keeps the id but not the timestamp, so neither the path nor the time goes into the
// id.
TEST_F(DriftmarkTest, IdsDependOnContentOnly) {
  std::string change =
      R"({"category": "startup", "item": "Updater", "before": "enabled", "after": "disabled"})";
  Events twice = load(R"({"changes": [)" + change + "," + change + "]}");
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice[0], twice[1]);

  std::filesystem::create_directories(dir_.path() / "elsewhere");
  Events moved = load_driftmark_events(
      dir_.write("elsewhere/other.json",
                 R"({"generated_at": "2025-01-01T00:00:00", "changes": [)" + change + "]}"),
      "2025-01-01");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0]["id"], twice[0]["id"]);
  EXPECT_NE(moved[0]["timestamp"], twice[0]["timestamp"]);
}

// Entries that are not objects are skipped without error. A missing, null, object, string or empty
// "changes", or only other keys, gives no events at all.
TEST_F(DriftmarkTest, SkipsWhatIsNotAChangeObjectQuietly) {
  Events events = load(R"({"changes": [1, "x", null, [], {"item": "A"}, true, {"item": "B"}]})");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["data"]["item"], "A");
  EXPECT_EQ(events[1]["data"]["item"], "B");

  for (const char* json : {R"({})", R"({"changes": null})", R"({"changes": {"item": "A"}})",
                           R"({"changes": "A"})", R"({"changes": []})", R"({"signals": [{}]})"}) {
    EXPECT_TRUE(load(json).empty()) << json;
  }
}

TEST_F(DriftmarkTest, EveryEventCarriesTheFileTimestamp) {
  // The generated_at string is used verbatim, spaces included, for every event. A blank one falls
  // back to the given day at midnight.
  Events events = load(R"({"generated_at": " 2026-12-14 08:00 ", "changes": [{}, {}]})");
  ASSERT_EQ(events.size(), 2u);
  for (const Json& event : events) EXPECT_EQ(event["timestamp"], " 2026-12-14 08:00 ");
  Events blank = load(R"({"generated_at": "  ", "changes": [{}]})");
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_EQ(blank[0]["timestamp"], "2026-12-14T00:00:00");
}

TEST_F(DriftmarkTest, RecordsThePathInNormalForm) {
  std::string path = dir_.write("drift.json", R"({"changes": [{}]})");
  // The path given has "." and empty segments. source_file stores the normalised form, which
  // equals the path dir_.write returned.
  std::string messy = (dir_.path() / "." / "" / "drift.json").string();
  Events events = load_driftmark_events(messy, "2026-12-14");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["data"]["source_file"], path);
}

TEST_F(DriftmarkTest, UnreadableFilesFailNamingTheFile) {
  // In order: a top-level array, a leading byte-order mark, an invalid byte in a string and
  // malformed JSON. Each message must contain "Driftmark file '{path}'".
  const char* cases[] = {"[{\"item\": \"A\"}]", "\xEF\xBB\xBF{\"changes\": []}",
                         "{\"changes\": [{\"item\": \"\xFF\"}]}", "{\"changes\": [}"};
  for (const char* bytes : cases) {
    std::string path = dir_.write("bad.json", bytes);
    try {
      load_driftmark_events(path, "2026-12-14");
      ADD_FAILURE() << "no error for " << bytes;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("Driftmark file '" + path + "'"), std::string::npos)
          << e.what();
    }
  }
  // With no day argument and a missing file, the loader still throws Error.
  EXPECT_THROW(load_driftmark_events((dir_.path() / "absent.json").string()), Error);
}

TEST(DriftmarkSample, HoldsAStartupChangeAndACriticalOne) {
  // Reads the example file in the source tree and needs at least one startup notice and at least
  // one warning among its events.
  Events events = load_driftmark_events(HUSHLOG_SOURCE_DIR "/examples/driftmark.sample.json");
  ASSERT_GE(events.size(), 2u);
  bool startup_notice = false;
  bool critical = false;
  for (const Json& event : events) {
    startup_notice |= event["data"]["category"] == "startup" && event["severity"] == "notice";
    critical |= event["severity"] == "warning";
  }
  EXPECT_TRUE(startup_notice);
  EXPECT_TRUE(critical);
}

}  // namespace
}  // namespace hushlog::driftmark
