/*
 * Checks the engine rules that turn a day's events into story lines, suggested actions and an
 * explanation of the decision. Each test builds events with the event helper, which fills every
 * required field with defaults. Tests may also pass counts from recent days and a trend object
 * that holds the disk growth streak. Expected lines are compared whole, so the tests pin down both
 * which parts appear and their order. The shared action strings keep the suggestion tests in step
 * with the wording. The last test checks that none of the calls alters the events it reads.
 */
#include "hushlog/engine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "hushlog/text/json_reader.h"

namespace hushlog {
namespace {

using Lines = std::vector<std::string>;

// Closing line of a story with no warning-level event; in the tests below, a warning puts the
// review sentence in its place.
const std::string kCalmClose = "No urgent issues detected based on today\u2019s changes.";
// Expected when one event reports three or more drops, when a drop lasts at least sixty integer
// seconds, or when recent days show three or more drops.
const std::string kNetworkAction =
    "If network drops continue, restart your router and check whether your Wi-Fi signal "
    "strength is stable.";
// Expected only when the disk growth streak is three days or more.
const std::string kDiskAction =
    "Disk usage is trending upward. When convenient, review large downloads and uninstall "
    "anything you no longer need.";
// Expected only for resource warnings from the pulsewell source, together with a recent count of
// at least three.
const std::string kLoadAction =
    "If your system feels slow, close any heavy apps and consider a restart when convenient.";
// Appended last when a warning is present, but left out when the three other actions all apply.
const std::string kWarningAction = "Review the warning-level change and confirm it was intended.";

// Builds a valid event; `data` is JSON text or empty for an event without data.
Json event(const std::string& type, const std::string& severity, const std::string& data = "",
           const std::string& summary = "Summary.", const std::string& source = "manual",
           const std::string& timestamp = "2024-05-02T10:00:00") {
  // The id joins type and timestamp, so events of one type at different times get distinct ids.
  // Severity is stored exactly as given, which lets tests pass a capitalised or empty value.
  Json e = {
      {"id", type + "-" + timestamp}, {"timestamp", timestamp}, {"source", source}, {"type", type},
      {"summary", summary},           {"severity", severity}};
  // An empty string leaves the data key out instead of storing null; any other string must parse
  // as JSON.
  if (!data.empty()) e["data"] = parse_json(data);
  return e;
}

// Trend object in the shape the engine reads, with an integer streak; tests that need a float
// build the object by hand.
Json streak(int days) { return Json{{"disk_growth_streak_days", days}}; }

// Only the exact lower-case strings rank: warning 2, notice 1, and anything else, a missing field
// included, 0. The sort key negates the rank so warnings sort first, then orders by timestamp,
// which is empty when absent.
TEST(EngineSeverity, RanksAndMeaning) {
  EXPECT_EQ(engine::severity_rank(event("x", "warning")), 2);
  EXPECT_EQ(engine::severity_rank(event("x", "notice")), 1);
  EXPECT_EQ(engine::severity_rank(event("x", "Warning")), 0);
  EXPECT_EQ(engine::severity_rank(Json::object()), 0);
  EXPECT_TRUE(engine::is_meaningful(event("x", "notice")));
  EXPECT_TRUE(engine::is_meaningful(event("x", "warning")));
  EXPECT_FALSE(engine::is_meaningful(event("x", "info")));
  EXPECT_FALSE(engine::is_meaningful(event("x", "")));
  EXPECT_FALSE(engine::is_meaningful(event("x", "Notice")));
  EXPECT_FALSE(engine::is_meaningful(Json::object()));
  EXPECT_EQ(engine::_event_sort_key(event("x", "warning")),
            (std::pair<int, std::string>{-2, "2024-05-02T10:00:00"}));
  EXPECT_EQ(engine::_event_sort_key(Json::object()), (std::pair<int, std::string>{0, ""}));
}

// The table sets out the speaking rule. Any warning speaks. A disk notice speaks from an integer
// 85 upward, but not for 85.0 or the text "90". Network drops speak only when there are two
// meaningful ones, and info events never count, whatever their data holds.
TEST(EngineShouldSpeak, FollowsTheSpeakingRule) {
  struct Case {
    const char* name;
    Events events;
    bool want;
  };
  const Case cases[] = {
      {"nothing", {}, false},
      {"info warning-like types stay quiet",
       {event("disk_usage_change", "info", R"({"current_percent": 99})")},
       false},
      {"warning", {event("config_change", "warning")}, true},
      {"disk 85", {event("disk_usage_change", "notice", R"({"current_percent": 85})")}, true},
      {"disk 84", {event("disk_usage_change", "notice", R"({"current_percent": 84})")}, false},
      {"disk 85.0", {event("disk_usage_change", "notice", R"({"current_percent": 85.0})")}, false},
      {"disk as text",
       {event("disk_usage_change", "notice", R"({"current_percent": "90"})")},
       false},
      {"one drop", {event("network_disconnect", "notice")}, false},
      {"two drops",
       {event("network_disconnect", "notice"), event("network_disconnect", "notice")},
       true},
      {"one meaningful drop and one info",
       {event("network_disconnect", "notice"), event("network_disconnect", "info")},
       false},
      {"plain notice", {event("config_change", "notice")}, false},
  };
  // The case name goes into the failure message, since every case shares this one line.
  for (const Case& c : cases) EXPECT_EQ(engine::should_speak(c.events), c.want) << c.name;
}

TEST(EngineLoadLine, NamesTheKindsOfPulsewellWarnings) {
  // The kind is spliced raw into the JSON text, so callers pass it with its own quotes, or null
  // for a type that is not a string.
  auto load = [](const char* kind, const char* source = "pulsewell") {
    return event("resource_warning", "warning", std::string(R"({"type": )") + kind + "}",
                 "High load.", source);
  };
  // No events, or a warning from a source other than pulsewell, give no line at all.
  EXPECT_EQ(engine::_pulsewell_load_line({}), std::nullopt);
  EXPECT_EQ(engine::_pulsewell_load_line({load("\"cpu_high\"", "manual")}), std::nullopt);
  EXPECT_EQ(engine::_pulsewell_load_line({load("\"cpu_high\"")}),
            "There were signs of heavier CPU load today.");
  EXPECT_EQ(engine::_pulsewell_load_line({load("\"memory_high\"")}),
            "There were signs of heavier memory load today.");
  // When both kinds occur, CPU is named before memory, whatever the event order.
  EXPECT_EQ(engine::_pulsewell_load_line({load("\"memory_high\""), load("\"cpu_high\"")}),
            "There were signs of heavier CPU and memory load today.");
  // A kind other than cpu_high or memory_high, or a null type, falls back to the generic wording
  // about system load.
  EXPECT_EQ(engine::_pulsewell_load_line({load("\"disk_low\""), load("null")}),
            "There were signs of heavier system load today.");
}

TEST(EngineStoryLines, StaysQuietWithoutAReasonToSpeak) {
  EXPECT_EQ(engine::build_story_lines(Events{}), Lines{engine::QUIET_LINE});
  EXPECT_EQ(engine::build_story_lines(Events{event("config_change", "notice")}),
            Lines{engine::QUIET_LINE});
  // A count of three inside one event still makes only one meaningful drop, so the engine stays
  // quiet.
  EXPECT_EQ(engine::build_story_lines(Events{
                event("network_disconnect", "notice", R"({"interface": "Wi-Fi", "count": 3})")}),
            Lines{engine::QUIET_LINE});
  // A streak below three days, or streak data that is not an integer, is no trend.
  EXPECT_EQ(engine::build_story_lines(Events{}, Json::object(), streak(2)),
            Lines{engine::QUIET_LINE});
  // 3.0 is a JSON float and is not read as a streak, even though its value would qualify.
  EXPECT_EQ(
      engine::build_story_lines(Events{}, Json::object(), Json{{"disk_growth_streak_days", 3.0}}),
      Lines{engine::QUIET_LINE});
}

TEST(EngineStoryLines, ATrendAloneGivesOnlyTheClosingLine) {
  // A streak alone yields just the calm close, with no disk lines. Given no events,
  // explain_decision reports zero meaningful events and the quiet reason.
  EXPECT_EQ(engine::build_story_lines(Events{}, Json::object(), streak(4)), Lines{kCalmClose});
  EXPECT_EQ(engine::explain_decision(Events{}),
            (Lines{"Meaningful events found: 0",
                   "Stayed quiet because there were no notice/warning events."}));
}

TEST(EngineStoryLines, DiskAtThresholdTellsItsSummary) {
  Events events = {event("disk_usage_change", "notice", R"({"current_percent": 85})",
                         "Disk usage rose to 85%.")};
  // At exactly 85 percent the event's own summary is quoted, then the reassurance line and the
  // calm close.
  EXPECT_EQ(engine::build_story_lines(events),
            (Lines{"Disk usage rose to 85%.",
                   "This is often normal after updates or large downloads.", kCalmClose}));
}

TEST(EngineStoryLines, TrendAddsTheStreakAfterTheDiskLines) {
  Json disk = event("disk_usage_change", "notice", R"({"current_percent": 82})");
  // Without a summary the engine falls back to its generic disk sentence. At 82 percent the event
  // alone would stay quiet, so the three-day streak is what makes the story speak.
  disk.erase("summary");
  Events events = {disk};
  EXPECT_EQ(
      engine::build_story_lines(events, Json::object(), streak(3)),
      (Lines{"Disk usage changed today.", "This is often normal after updates or large downloads.",
             "Disk usage has increased steadily over the last 3 days.", kCalmClose}));
  EXPECT_EQ(engine::suggest_actions(events, Json::object(), streak(3)), Lines{kDiskAction});
  // Two days is below the three-day threshold, so no disk action is suggested.
  EXPECT_EQ(engine::suggest_actions(events, Json::object(), streak(2)), Lines{});
}

TEST(EngineStoryLines, QuotesTheEarliestWarningInStoryOrder) {
  Events events = {
      event("config_change", "warning", "", "Ten o'clock.", "manual", "2024-05-02T10:00:00"),
      event("config_change", "warning", "", "Nine o'clock.", "manual", "2024-05-02T09:00:00"),
      event("config_change", "warning", "", "Nine o'clock again.", "manual", "2024-05-02T09:00:00"),
  };
  // Story order sorts by rank, then by timestamp. The two nine o'clock events tie, and the
  // expected quote is the first of them in input order, so tied events must keep their input
  // order.
  EXPECT_EQ(engine::build_story_lines(events),
            (Lines{"A change was detected that may need review.", "Nine o'clock.",
                   "A review is recommended when convenient."}));
}

TEST(EngineStoryLines, StoryOrderPutsWarningsBeforeNoticesWhateverTheTime) {
  Events events = {
      event("network_disconnect", "notice", R"({"interface": "Early"})", "S", "manual",
            "2024-05-02T01:00:00"),
      event("network_disconnect", "warning", R"({"interface": "Late"})", "S", "manual",
            "2024-05-02T23:00:00"),
  };
  Lines lines = engine::build_story_lines(events);
  ASSERT_GE(lines.size(), 3u);
  // The later warning drop is still told, because rank comes before time. Index 2 is the network
  // line, after the review header and the quoted warning summary.
  EXPECT_EQ(lines[2], "There were a few brief network interruptions on Late.");
}

TEST(EngineStoryLines, EmptyWarningSummaryGivesAnEmptyLine) {
  Json warning = event("config_change", "warning", "", "");
  // An empty summary is quoted as an empty line, while a missing summary gets a generic sentence,
  // so presence decides and content does not.
  EXPECT_EQ(engine::build_story_lines(Events{warning})[1], "");
  warning.erase("summary");
  EXPECT_EQ(engine::build_story_lines(Events{warning})[1], "A warning-level change was recorded.");
}

TEST(EngineStoryLines, NetworkLinesNameTheInterface) {
  struct Case {
    const char* data;
    Json recent;
    std::string want;
  };
  // A null interface is written as None, while a missing interface or missing data gives "the
  // network". A recent count of two or more switches to the wording about several days.
  const Case cases[] = {
      {R"({"interface": "Wi-Fi"})", Json::object(),
       "There were a few brief network interruptions on Wi-Fi."},
      {R"({"interface": null})", Json::object(),
       "There were a few brief network interruptions on None."},
      {R"({"count": 2})", Json::object(),
       "There were a few brief network interruptions on the network."},
      {"", Json::object(), "There were a few brief network interruptions on the network."},
      {R"({"interface": "eth0"})", Json{{"network_disconnect", 1}},
       "There were a few brief network interruptions on eth0."},
      {R"({"interface": "eth0"})", Json{{"network_disconnect", 2}},
       "There have been a few brief network interruptions on eth0 over the last several days."},
  };
  for (const Case& c : cases) {
    // Two drops per case, so the story speaks at all.
    Events events = {event("network_disconnect", "notice", c.data),
                     event("network_disconnect", "notice", c.data)};
    EXPECT_EQ(engine::build_story_lines(events, c.recent),
              (Lines{c.want, "If you noticed slow loading or call drops, this likely explains it.",
                     kCalmClose}))
        << c.data;
  }
}

TEST(EngineStoryLines, RebootReasonIsLowerCasedAndNonTextReasonsCountAsAbsent) {
  // The reason is lower-cased, non-ASCII letters included, and its surrounding spaces are kept. An
  // empty string or a reason that is not a string falls back to the generic reboot sentence.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"reason": "Windows Update"})", "A reboot occurred, likely due to windows update."},
      {R"({"reason": " ÉTÉ "})", "A reboot occurred, likely due to  été ."},
      {R"({"reason": ""})", "A system reboot was detected."},
      {R"({"reason": 7})", "A system reboot was detected."},
      {R"({"reason": ["x"]})", "A system reboot was detected."},
      {"", "A system reboot was detected."},
  };
  for (const auto& [data, want] : cases) {
    // The warning makes the story speak, since a reboot notice alone would not.
    Events events = {event("config_change", "warning", "", "W."),
                     event("reboot_detected", "notice", data)};
    EXPECT_EQ(engine::build_story_lines(events),
              (Lines{"A change was detected that may need review.", "W.", want,
                     "A review is recommended when convenient."}))
        << data;
  }
}

TEST(EngineStoryLines, ConfigurationSummaryOnlyWithoutWarnings) {
  Events events = {
      event("disk_usage_change", "notice", R"({"current_percent": 90})", "Disk at 90%."),
      event("config_change", "notice", "", "Proxy changed."),
      event("config_change", "notice", "", "Later change."),
  };
  // Only the first configuration change is told; the later summary is not added.
  EXPECT_EQ(engine::build_story_lines(events),
            (Lines{"Disk at 90%.", "This is often normal after updates or large downloads.",
                   "Proxy changed.", kCalmClose}));
  // Emptying the first summary removes its line and does not bring in the later one. That leaves
  // the two disk lines and the close.
  events[1]["summary"] = "";
  EXPECT_EQ(engine::build_story_lines(events).size(), 3u);
  events.push_back(event("other", "warning", "", "Warned."));
  Lines lines = engine::build_story_lines(events);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Later change."), 0);
  // Once a warning is present, the review sentence replaces the calm close.
  EXPECT_EQ(lines.back(), "A review is recommended when convenient.");
}

TEST(EngineStoryLines, FullDayKeepsTheOrderOfParts) {
  Events events = {
      event("disk_usage_change", "notice", R"({"current_percent": 91})", "Disk at 91%."),
      event("reboot_detected", "notice", R"({"reason": "Patch"})"),
      event("network_disconnect", "notice", R"({"interface": "Wi-Fi"})"),
      event("resource_warning", "warning", R"({"type": "cpu_high"})", "CPU busy.", "pulsewell"),
  };
  // Pins down the full order of parts: review header and warning summary, load line, network
  // lines, reboot, disk lines with the streak, then the review ending.
  EXPECT_EQ(engine::build_story_lines(events, Json::object(), streak(5)),
            (Lines{"A change was detected that may need review.", "CPU busy.",
                   "There were signs of heavier CPU load today.",
                   "There were a few brief network interruptions on Wi-Fi.",
                   "If you noticed slow loading or call drops, this likely explains it.",
                   "A reboot occurred, likely due to patch.", "Disk at 91%.",
                   "This is often normal after updates or large downloads.",
                   "Disk usage has increased steadily over the last 5 days.",
                   "A review is recommended when convenient."}));
}

TEST(EngineSuggestActions, NetworkActionNeedsRepeatedOrLongDrops) {
  struct Case {
    const char* data;
    Json recent;
    bool want;
  };
  // Floats and strings never qualify, even when their value would: 60.0 seconds and the text "5"
  // both fail.
  const Case cases[] = {
      {R"({"interface": "Wi-Fi", "count": 3})", Json::object(), true},
      {R"({"count": 2})", Json::object(), false},
      {R"({"count": 1, "duration_seconds": 60})", Json::object(), true},
      {R"({"count": 1, "duration_seconds": 59})", Json::object(), false},
      {R"({"count": 1, "duration_seconds": 60.0})", Json::object(), false},
      {R"({"count": "5"})", Json::object(), false},
      {R"({"count": 1})", Json{{"network_disconnect", 3}}, true},
      {R"({"count": 1})", Json{{"network_disconnect", 2}}, false},
      {R"({"count": 1})", Json{{"network_disconnect", "9"}}, false},
  };
  for (const Case& c : cases) {
    Events events = {event("network_disconnect", "notice", c.data)};
    EXPECT_EQ(engine::suggest_actions(events, c.recent), c.want ? Lines{kNetworkAction} : Lines{})
        << c.data << " " << c.recent.dump();
  }
  // Only the first meaningful drop is read; an info event never counts.
  Events later = {event("network_disconnect", "info", R"({"count": 9})"),
                  event("network_disconnect", "notice", R"({"count": 1})"),
                  event("network_disconnect", "notice", R"({"count": 9})")};
  // The info event with count 9 is skipped and the first notice has count 1, so the later count 9
  // is never read.
  EXPECT_EQ(engine::suggest_actions(later), Lines{});
}

TEST(EngineSuggestActions, LoadActionNeedsPulsewellWarningsAndRecentLoad) {
  Events events = {
      event("resource_warning", "notice", R"({"type": "cpu_high"})", "S", "pulsewell")};
  // Severity notice is enough here; what matters is the pulsewell source and a recent count of at
  // least three.
  EXPECT_EQ(engine::suggest_actions(events, Json{{"pulsewell_resource_warning", 3}}),
            Lines{kLoadAction});
  EXPECT_EQ(engine::suggest_actions(events, Json{{"pulsewell_resource_warning", 2}}), Lines{});
  events[0]["source"] = "manual";
  EXPECT_EQ(engine::suggest_actions(events, Json{{"pulsewell_resource_warning", 3}}), Lines{});
}

TEST(EngineSuggestActions, AllFourConditionsLeaveOutTheWarningAction) {
  Events events = {
      event("network_disconnect", "notice", R"({"count": 4})"),
      event("disk_usage_change", "notice", R"({"current_percent": 80})"),
      event("resource_warning", "warning", R"({"type": "memory_high"})", "S", "pulsewell"),
  };
  // A recent network count of zero shows that the event's count of four alone brings the network
  // action.
  Json recent = {{"network_disconnect", 0}, {"pulsewell_resource_warning", 5}};
  // With the streak, three actions apply and the warning action is left out. Without the streak,
  // the warning action is added after the others.
  EXPECT_EQ(engine::suggest_actions(events, recent, streak(3)),
            (Lines{kNetworkAction, kDiskAction, kLoadAction}));
  EXPECT_EQ(engine::suggest_actions(events, recent),
            (Lines{kNetworkAction, kLoadAction, kWarningAction}));
}

// The expected reasons depend only on the meaningful count and on whether a warning is among those
// events. A lone notice, which would not make should_speak true, still gets the reason about
// patterns.
TEST(EngineExplainDecision, ReportsCountAndReason) {
  EXPECT_EQ(engine::explain_decision(Events{event("config_change", "notice")}),
            (Lines{"Meaningful events found: 1", "Spoke due to repeated or multi-day patterns."}));
  EXPECT_EQ(
      engine::explain_decision({event("a", "info"), event("b", "warning"), event("c", "notice")}),
      (Lines{"Meaningful events found: 2", "Spoke because at least one event was warning-level."}));
}

TEST(EngineRules, NeverChangeTheirEvents) {
  Events events = {event("network_disconnect", "warning", R"({"count": 4})"),
                   event("reboot_detected", "notice", R"({"reason": "X"})")};
  const Events before = events;
  // The recent counts and the streak are set so the network, reboot and streak paths all run over
  // the events.
  engine::build_story_lines(events, Json{{"network_disconnect", 3}}, streak(3));
  engine::suggest_actions(events, Json{{"network_disconnect", 3}}, streak(3));
  engine::explain_decision(events);
  // Json equality compares deeply, so any member added, removed or changed in any event fails
  // here.
  EXPECT_EQ(events, before);
}

}  // namespace
}  // namespace hushlog
