/*
 * Tests the daily and weekly report text: the fixed section frame, the caps on story lines and
 * actions, the plain bullet for one event, and the compressed pattern bullets that group events by
 * type. event() builds a schema-complete event whose optional data is parsed from JSON text.
 * bullets() calls the compression step directly, so pattern wording can be checked without the
 * surrounding report.
 */
#include "hushlog/report.h"

#include <gtest/gtest.h>

#include "hushlog/text/json_reader.h"

namespace hushlog {
namespace {

using Lines = std::vector<std::string>;

// Every field has a default, so a test names only what it varies. An empty data string leaves the
// data key out entirely, which several tests rely on.
Json event(const std::string& type, const std::string& severity = "notice",
           const std::string& data = "", const std::string& summary = "Summary.") {
  Json e = {{"id", "e"},          {"timestamp", "2024-05-02T10:00:00"},
            {"source", "manual"}, {"type", type},
            {"summary", summary}, {"severity", severity}};
  if (!data.empty()) e["data"] = parse_json(data);
  return e;
}

Lines bullets(const Events& events) { return report::_compress_notable_events(events); }

// With no story, events or actions, each section gets its placeholder: one story sentence, and "-
// None" for both bullet sections. Counting the blank separators, that makes ten lines.
TEST(ReportDaily, QuietDayIsExactlyTenLines) {
  EXPECT_EQ(report::format_report("2024-05-02", {}, {}, {}),
            "# Hushlog Daily Report \u2014 2024-05-02\n"
            "\n"
            "## Today\u2019s Story\n"
            "No meaningful changes detected. No action needed.\n"
            "\n"
            "## Notable Events\n"
            "- None\n"
            "\n"
            "## Suggested Actions\n"
            "- None\n");
}

// The story is capped at nine lines and actions at three. Of twelve story lines, the first nine
// are kept; the first of these was blanked and still prints as an empty line. Of five actions, a1
// to a3 are kept. A single notable event stays a plain bullet with its tag, summary and source.
TEST(ReportDaily, CapsStoryAndActionsAndWritesPlainLines) {
  Lines story;
  for (int i = 1; i <= 12; ++i) story.push_back("line " + std::to_string(i));
  story[0] = "";
  Events notable = {event("config_change", "warning", "", "Proxy changed.")};
  std::string doc = report::format_report("d", story, notable, {"a1", "a2", "a3", "a4", "a5"});
  EXPECT_EQ(doc,
            "# Hushlog Daily Report \u2014 d\n\n## Today\u2019s Story\n"
            "\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\n"
            "\n## Notable Events\n- [warning] Proxy changed. (source: manual)\n"
            "\n## Suggested Actions\n- a1\n- a2\n- a3\n");
}

// Three notable events still print one plain bullet each. The fourth switches the whole section to
// pattern bullets, so four config changes collapse into one counted line and no severity tag
// remains.
TEST(ReportDaily, FourNotableEventsSwitchToPatternBullets) {
  Events notable = {event("config_change"), event("config_change"), event("config_change")};
  std::string three = report::format_report("d", {"s"}, notable, {});
  EXPECT_NE(three.find("- [notice] Summary. (source: manual)\n- [notice] Summary. (source: "
                       "manual)\n- [notice] Summary. (source: manual)\n\n"),
            std::string::npos);
  notable.push_back(event("config_change"));
  std::string four = report::format_report("d", {"s"}, notable, {});
  EXPECT_NE(four.find("## Notable Events\n- Configuration changes: 4.\n\n"), std::string::npos);
  EXPECT_EQ(four.find("[notice]"), std::string::npos);
}

// Severity is trimmed, including a trailing no-break space, and lowercased; any value not allowed
// becomes info. A blank or missing summary becomes "Event recorded.", and a non-string summary
// prints as its value. A null source prints as None, while a missing source prints as manual.
TEST(ReportDaily, PlainLinesNormaliseTheirFields) {
  struct Case {
    const char* event_json;
    const char* want;
  };
  const Case cases[] = {
      {R"({"severity": " WARNING ", "summary": " Disk full. ", "source": "pulsewell"})",
       "- [warning] Disk full. (source: pulsewell)"},
      {R"({"severity": "", "summary": "   "})", "- [info] Event recorded. (source: manual)"},
      {R"({"severity": "urgent", "summary": 5, "source": null})", "- [info] 5 (source: None)"},
      {R"({})", "- [info] Event recorded. (source: manual)"},
      {R"({"severity": "Notice\u00a0"})", "- [notice] Event recorded. (source: manual)"},
  };
  for (const Case& c : cases) {
    std::string doc = report::format_report("d", {}, {parse_json(c.event_json)}, {});
    EXPECT_NE(doc.find(std::string("## Notable Events\n") + c.want + "\n\n"), std::string::npos)
        << c.event_json << "\n"
        << doc;
  }
}

// Whitespace around the word is dropped and case is ignored. Space inside the word ("warn ing")
// makes it unknown, so it falls to info.
TEST(ReportFmtSev, NormalisesToAnAllowedSeverity) {
  const std::pair<const char*, const char*> cases[] = {
      {"warning", "warning"}, {" Notice\t", "notice"}, {"INFO", "info"},
      {"", "info"},           {"urgent", "info"},      {"warn ing", "info"},
  };
  for (auto [given, want] : cases) EXPECT_EQ(report::_fmt_sev(given), want) << given;
}

// The title runs from the start day to the end day. The weekly form uses pattern bullets even for
// a single event, where the daily form would print a plain line.
TEST(ReportWeekly, FrameAndAlwaysPatternBullets) {
  EXPECT_EQ(report::format_weekly_report("2024-05-05", {}, Events{}, {}, "2024-04-29"),
            "# Hushlog Weekly Report \u2014 2024-04-29 to 2024-05-05\n"
            "\n"
            "## Week\u2019s Story\n"
            "No meaningful changes detected this week. No action needed.\n"
            "\n"
            "## Notable Patterns\n"
            "- None\n"
            "\n"
            "## Suggested Actions\n"
            "- None\n");
  EXPECT_EQ(report::format_weekly_report("e", {"Story."}, Events{event("reboot_detected", "info")},
                                         {"Act."}, "f"),
            "# Hushlog Weekly Report \u2014 f to e\n\n## Week\u2019s Story\nStory.\n\n"
            "## Notable Patterns\n- System reboot detected.\n\n## Suggested Actions\n- Act.\n");
}

// Count and interface come only from the first event's data; the later events carry 9 and "x",
// which never show. An integer count is used as given; a boolean, float or string count falls back
// to the number of events. A count of 1 takes the singular wording. An empty or numeric interface
// becomes "network", while a list prints in bracketed form.
TEST(ReportPatternBullets, NetworkCountAndInterface) {
  struct Case {
    const char* first_data;
    std::size_t events;
    const char* want;
  };
  const Case cases[] = {
      {"", 3, "- Network interruptions: 3 brief drops on network."},
      {R"({"count": 4, "interface": "Wi-Fi"})", 1,
       "- Network interruptions: 4 brief drops on Wi-Fi."},
      {R"({"count": 1, "interface": "eth0"})", 5, "- Network interruption: 1 on eth0."},
      {R"({"count": true})", 2, "- Network interruption: 1 on network."},
      {R"({"count": 2.0, "interface": ""})", 1, "- Network interruption: 1 on network."},
      {R"({"count": "7", "interface": 0})", 2,
       "- Network interruptions: 2 brief drops on network."},
      {R"({"interface": ["a"]})", 2, "- Network interruptions: 2 brief drops on ['a']."},
  };
  for (const Case& c : cases) {
    Events events = {event("network_disconnect", "notice", c.first_data)};
    for (std::size_t i = 1; i < c.events; ++i) {
      events.push_back(event("network_disconnect", "notice", R"({"count": 9, "interface": "x"})"));
    }
    EXPECT_EQ(bullets(events), Lines{c.want}) << c.first_data;
  }
}

// The load kinds present pick the wording: CPU, memory, both, or generic system load when no data
// type is given. "(warning)" is added when any event's severity normalises to warning, even "
// Warning" with its leading space.
TEST(ReportPatternBullets, LoadKindsAndWarningTag) {
  EXPECT_EQ(bullets({event("resource_warning", "notice", R"({"type": "cpu_high"})"),
                     event("resource_warning", "warning", R"({"type": "memory_high"})")}),
            Lines{"- Higher CPU and memory load detected (warning)."});
  EXPECT_EQ(bullets({event("resource_warning", "notice"), event("resource_warning", "info")}),
            Lines{"- Higher system load detected."});
  EXPECT_EQ(bullets({event("resource_warning", " Warning", R"({"type": "memory_high"})")}),
            Lines{"- Higher memory load detected (warning)."});
}

// Only integer percents from the first event are used, and each part appears only when present.
// The second event's current_percent of 10 never shows. A string or float value drops the detail.
TEST(ReportPatternBullets, DiskDetailFromTheFirstEvent) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"delta_percent": 3, "current_percent": 91})",
       "- Disk usage change (3% change, now 91%)."},
      {R"({"current_percent": 91})", "- Disk usage change (now 91%)."},
      {R"({"delta_percent": -2})", "- Disk usage change (-2% change)."},
      {R"({"delta_percent": "3"})", "- Disk usage change."},
      {R"({"current_percent": 91.5})", "- Disk usage change."},
      {"", "- Disk usage change."},
  };
  for (auto [data, want] : cases) {
    Events events = {event("disk_usage_change", "notice", data),
                     event("disk_usage_change", "notice", R"({"current_percent": 10})")};
    EXPECT_EQ(bullets(events), Lines{want}) << data;
  }
}

// The reason is lowercased but not trimmed, so " Patch " keeps its spaces inside the parentheses.
// A blank or non-string reason gives the bare line.
TEST(ReportPatternBullets, RebootReasonMustBeNonBlankText) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"reason": "Windows Update"})", "- System reboot detected (likely windows update)."},
      {R"({"reason": " Patch "})", "- System reboot detected (likely  patch )."},
      {R"({"reason": "   "})", "- System reboot detected."},
      {R"({"reason": 3})", "- System reboot detected."},
      {"", "- System reboot detected."},
  };
  for (auto [data, want] : cases) {
    EXPECT_EQ(bullets({event("reboot_detected", "notice", data)}), Lines{want}) << data;
  }
}

// A single config change quotes its summary, or reads "1 change recorded." when there is none.
// Several changes give a count. A warning adds "includes warning": after the period for one
// change, before it for several. Startup changes are only ever counted.
TEST(ReportPatternBullets, ConfigurationAndStartupCounts) {
  EXPECT_EQ(bullets({event("config_change", "notice", "", "Proxy set.")}),
            Lines{"- Configuration change: Proxy set."});
  Json no_summary = event("config_change", "warning");
  no_summary.erase("summary");
  EXPECT_EQ(bullets({no_summary}),
            Lines{"- Configuration change: 1 change recorded. (includes warning)"});
  EXPECT_EQ(bullets({event("config_change"), event("config_change", "warning")}),
            Lines{"- Configuration changes: 2 (includes warning)."});
  EXPECT_EQ(bullets({event("startup_setting_changed")}), Lines{"- Startup setting change: 1."});
  EXPECT_EQ(bullets({event("startup_setting_changed"), event("startup_setting_changed")}),
            Lines{"- Startup setting changes: 2."});
}

// Known kinds come first in a fixed order: network, load, disk, reboot, configuration, startup.
// The rest follow as "Other changes" sorted by type text in byte order, so "Zeta" precedes
// lowercase names and the typeless event sorts as unknown. The installed-updates sentence comes
// after them.
TEST(ReportPatternBullets, KnownGroupsInFixedOrderThenOthersByTypeText) {
  Json untyped = event("x");
  untyped.erase("type");
  Events events = {
      event("uptime_issue"),
      event("startup_setting_changed"),
      event("system_signal"),
      untyped,
      event("config_change", "notice", "", "C."),
      event("uptime_issue"),
      event("reboot_detected"),
      event("disk_usage_change"),
      event("resource_warning"),
      event("network_disconnect"),
      event("Zeta"),
      event("windows_updates_installed", "info"),
  };
  EXPECT_EQ(bullets(events),
            (Lines{"- Network interruption: 1 on network.", "- Higher system load detected.",
                   "- Disk usage change.", "- System reboot detected.",
                   "- Configuration change: C.", "- Startup setting change: 1.",
                   "- Other changes: 1 (Zeta).", "- Other changes: 1 (system_signal).",
                   "- Other changes: 1 (unknown).", "- Other changes: 2 (uptime_issue).",
                   "- System updates were installed this week. This may explain minor changes or "
                   "restarts."}));
}

// Disk pressure on two days reads "at least one day", and on three days "multiple days".
// uptime_issue has no phrase of its own, which matches the generic Other changes line it got
// above.
TEST(ReportPatternBullets, CollectorPhrases) {
  Events two = {event("disk_pressure_detected", "info"), event("disk_pressure_detected", "info")};
  EXPECT_EQ(bullets(two),
            Lines{"- Storage on the main drive was fairly full on at least one day this week."});
  two.push_back(event("disk_pressure_detected", "info"));
  EXPECT_EQ(bullets(two),
            Lines{"- Storage on the main drive was fairly full on multiple days this week."});
  EXPECT_EQ(bullets({event("long_uptime_detected", "info"), event("reboot_pattern_detected")}),
            (Lines{"- This device ran continuously for an extended period this week.",
                   "- There were several restarts over the past week, which may explain brief "
                   "interruptions."}));
  EXPECT_EQ(report::_humanize_weekly_other_change("uptime_issue", 1), std::nullopt);
}

// Groups keep first-appearance order and point into the given vector rather than holding copies. A
// numeric type 5 joins the group of the string "5", and a missing type becomes "unknown".
TEST(ReportCountByType, GroupsInOrderOfFirstAppearance) {
  Json numeric_type = event("x");
  numeric_type["type"] = 5;
  Json untyped = event("x");
  untyped.erase("type");
  Events events = {event("b"), numeric_type, event("a"), event("b"), untyped, event("5")};
  std::vector<report::TypeGroup> groups = report::_count_by_type(events);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].type, "b");
  EXPECT_EQ(groups[0].events, (std::vector<const Json*>{&events[0], &events[3]}));
  EXPECT_EQ(groups[1].type, "5");
  EXPECT_EQ(groups[1].events, (std::vector<const Json*>{&events[1], &events[5]}));
  EXPECT_EQ(groups[2].type, "a");
  EXPECT_EQ(groups[3].type, "unknown");
}

}  // namespace
}  // namespace hushlog
