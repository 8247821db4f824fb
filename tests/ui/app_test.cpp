// The web application's pure steps: query reading, redirects, the snapshot label, JSON
// answers and the page models, without a socket.
#include "ui/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/error.h"
#include "ui/http_query.h"
#include "ui/http_server.h"

namespace hushlog::ui::app {
namespace {

using history_browser::HistoryListing;
using history_browser::ScanEntry;
using http::json_answer_body;
using http::query_param;

// The table checks query_param against raw request targets. A name with no '=' or with an empty
// value gives an empty string, while a missing name gives nullopt. Of repeated names the first
// wins, even when it is empty. Percent escapes decode in names as well as values, and '+' in a
// value becomes a space. A value may itself hold '=', and a name that only starts with the wanted
// one does not match.
TEST(QueryParam, DecodesAndTellsAbsentFromEmpty) {
  struct Case {
    const char* target;
    const char* name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"/", "day", std::nullopt},
      {"/?week=2024-05-12", "day", std::nullopt},
      {"/?day=2024-05-10", "day", "2024-05-10"},
      {"/?day=", "day", ""},
      {"/?day", "day", ""},
      {"/?day=1&day=2", "day", "1"},  // the first value counts
      {"/?day=&day=2", "day", ""},
      {"/?a=1&&day=x", "day", "x"},
      {"/?day=a%20b+c", "day", "a b c"},
      {"/?day=%3Cb%3E", "day", "<b>"},
      {"/?d%61y=encoded-name", "day", "encoded-name"},
      {"/?day=a=b", "day", "a=b"},
      {"/?day=%zz%4", "day", "%zz%4"},  // malformed escapes stay as they are
      {"/?day=%C3%A9", "day", "\xC3\xA9"},
      {"/?day=%FF", "day", "\xEF\xBF\xBD"},  // not UTF-8: replaced
      {"/?dayx=1", "day", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(query_param(c.target, c.name), c.want) << c.target;
}

// goto_location builds the redirect target for a day/week pick. The day is always written before
// the week, and a pair with nothing non-empty collapses to "/". Values are form-encoded: "a
// b&c=d/é" becomes "a+b%26c%3Dd%2F%C3%A9", with the space as '+' and é as its two UTF-8 bytes.
TEST(GotoLocation, KeepsDayThenWeekAndDropsAnEmptyChoice) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt day, week;
    const char* want;
  };
  const Case cases[] = {
      {"2024-05-10", std::nullopt, "/?day=2024-05-10"},
      {"2024-05-10", "2024-05-12", "/?day=2024-05-10&week=2024-05-12"},
      {std::nullopt, "2024-05-12", "/?week=2024-05-12"},
      {"", "2024-05-12", "/?day=&week=2024-05-12"},  // an empty one goes along empty
      {std::nullopt, std::nullopt, "/"},
      {"", std::nullopt, "/"},
      {"", "", "/"},
      {"a b&c=d/é", std::nullopt, "/?day=a+b%26c%3Dd%2F%C3%A9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(goto_location(c.day, c.week), c.want)
        << c.day.value_or("<absent>") << " " << c.week.value_or("<absent>");
  }
}

// Goes through mktime so the expected labels hold in whatever local time zone the test runs.
// tm_isdst = -1 lets mktime decide whether daylight saving applies; forcing it off would shift the
// hour in summer.
double local_instant(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm));
}

// The label truncates to the minute rather than rounding, so 14:03:59.9 still reads 14:03. NaN,
// infinity and 1e300 give nullopt, as an absent stamp does.
TEST(SnapshotLabel, IsLocalMinuteOrAbsent) {
  EXPECT_EQ(_format_snapshot_label(local_instant(2024, 5, 10, 14, 3, 59) + 0.9),
            "2024-05-10 14:03");
  EXPECT_EQ(_format_snapshot_label(local_instant(2024, 1, 2, 3, 4, 0)), "2024-01-02 03:04");
  EXPECT_EQ(_format_snapshot_label(std::nullopt), std::nullopt);
  EXPECT_EQ(_format_snapshot_label(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(_format_snapshot_label(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(_format_snapshot_label(1e300), std::nullopt);
}

TEST(JsonAnswer, IsCompactSortedAsciiWithShortestNumbers) {
  const std::pair<Json, const char*> cases[] = {
      {Json{{"status", "idle"}, {"message", ""}, {"started_ts", nullptr}, {"finished_ts", nullptr}},
       "{\"finished_ts\":null,\"message\":\"\",\"started_ts\":null,\"status\":\"idle\"}\n"},
      {Json{{"b", 1}, {"a", Json::array({true, false, nullptr, 1.5})}},
       "{\"a\":[true,false,null,1.5],\"b\":1}\n"},
      {Json("Generating a snapshot\u2026"), "\"Generating a snapshot\\u2026\"\n"},
      {Json("\xC3\xA9\xF0\x9F\x98\x80"), "\"\\u00e9\\ud83d\\ude00\"\n"},
      {Json("q\"b\\n\nt\tc\x01\x7F"), "\"q\\\"b\\\\n\\nt\\tc\\u0001\\u007f\"\n"},
      {Json(1715349839.9), "1715349839.9\n"},
      {Json(0.1), "0.1\n"},
      {Json(3.0), "3.0\n"},
      {Json(1e16), "1e+16\n"},
      {Json(-7), "-7\n"},
      {Json(std::numeric_limits<double>::infinity()), "null\n"},
      {Json{{"\xC3\xA9", 1}, {"z", 2}, {"A", 3}}, "{\"A\":3,\"z\":2,\"\\u00e9\":1}\n"},
      {Json::object(), "{}\n"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(json_answer_body(value), want) << want;
}

// Sources with fixed data; each call is counted.
struct FakeSources {
  NarrativeBundle bundle;
  HistoryListing listing;
  // When set, list_scan_history throws Error, as a failed folder listing would.
  bool listing_fails = false;
  // When set, load_narratives throws Error before building any bundle.
  bool reading_fails = false;

  // The callbacks capture this, so the FakeSources must outlive the returned DataSources. Because
  // the fields are read at call time, changing them after sources() still affects the callbacks.
  DataSources sources() {
    DataSources s;
    s.load_narratives = [this](std::optional<std::string> day, std::optional<std::string> week) {
      if (reading_fails) throw Error("cannot read daily report 'x': not UTF-8");
      // The reply copies the fixed bundle and fills in only the selection fields. day_found and
      // week_found are true only when the selected key is one of the listed archives; an absent
      // key or "" is never found.
      NarrativeBundle out = bundle;
      auto archived = [](const std::vector<std::string>& keys,
                         const std::optional<std::string>& key) {
        return key && std::find(keys.begin(), keys.end(), *key) != keys.end();
      };
      out.selected_day = day;
      out.selected_week = week;
      out.day_found = archived(out.available_days, day);
      out.week_found = archived(out.available_weeks, week);
      return out;
    };
    s.list_scan_history = [this] {
      if (listing_fails) throw Error("cannot list 'Data': permission denied");
      return listing;
    };
    // Returns only the requested window size, so a caller can check the value that was passed.
    s.build_timeline = [](int days) { return Json{{"window_days", days}}; };
    // Today is fixed at 2024-05-13, a Monday. This decides whether the story cards below read as
    // today's or as the latest.
    s.today = [this] { return today; };
    return s;
  }

  std::chrono::year_month_day today{std::chrono::year{2024}, std::chrono::May,
                                    std::chrono::day{13}};
};

// Two daily entries and no weekly ones. latest_daily_ts and last_snapshot_ts both take latest_ts,
// so the snapshot label derives from it, and the meta records 1 of 2 expected sources found.
HistoryListing two_day_listing(double latest_ts) {
  HistoryListing listing;
  listing.daily = {{"2024-05-10", "Daily", "# Hushlog Daily Report", "/?day=2024-05-10"},
                   {"2024-05-09", "Daily", "No notable findings.", "/?day=2024-05-09"}};
  listing.meta = Json{{"root_used", "/r"},
                      {"daily_dir", "/r/Data/reports/daily"},
                      {"weekly_dir", nullptr},
                      {"has_reports", true},
                      {"daily_count", 2},
                      {"weekly_count", 0},
                      {"latest_daily_ts", latest_ts},
                      {"latest_weekly_ts", nullptr},
                      {"last_snapshot_ts", latest_ts},
                      {"sources_expected", 2},
                      {"sources_found", 1}};
  return listing;
}

// The bundle's stories should pass through verbatim. The listing meta should appear under
// scan_meta with last_snapshot_label added. A default JobState should render as idle with null
// timestamps.
TEST(HomeModel, CarriesTheBundleStatusMetaAndJobState) {
  FakeSources fake;
  fake.bundle.todays_story = {"A warning appeared."};
  fake.bundle.weeks_story = {"Calm week."};
  fake.bundle.suggested_actions = {"Do X."};
  fake.bundle.available_days = {"2024-05-10", "2024-05-09"};
  // 14:03:59.9 local time, which the minute-truncated label shows as "2024-05-10 14:03".
  double ts = local_instant(2024, 5, 10, 14, 3, 59) + 0.9;
  fake.listing = two_day_listing(ts);

  Json model = home_model(fake.sources(), "2024-05-10", std::nullopt, snapshot_job::JobState{});
  EXPECT_EQ(model["active_page"], "overview");
  EXPECT_EQ(model["status_label"], "Worth a review");
  EXPECT_EQ(model["status_reason"], "A notable change appeared in the latest reports.");
  EXPECT_EQ(model["todays_story"], Json::array({"A warning appeared."}));
  EXPECT_EQ(model["weeks_story"], Json::array({"Calm week."}));
  EXPECT_EQ(model["suggested_actions"], Json::array({"Do X."}));
  EXPECT_EQ(model["source_note"], "Generated locally from system reports");
  EXPECT_EQ(model["selected_day"], "2024-05-10");
  EXPECT_FALSE(model.contains("selected_week"));  // absent, not empty
  EXPECT_EQ(model["has_reports"], true);
  EXPECT_EQ(model["scan_meta"]["last_snapshot_label"], "2024-05-10 14:03");
  EXPECT_EQ(model["scan_meta"]["daily_count"], 2);
  EXPECT_EQ(
      model["snapshot_state"],
      (Json{
          {"status", "idle"}, {"message", ""}, {"started_ts", nullptr}, {"finished_ts", nullptr}}));
  // Day choices keep the bundle's order and mark only the selected key.
  EXPECT_EQ(model["day_choices"], Json::parse(R"([{"key":"2024-05-10","selected":true},
                            {"key":"2024-05-09","selected":false}])"));
}

// A throwing listing does not stop the page. scan_meta shrinks to a null label, has_reports turns
// false and the status reads "All clear".
TEST(HomeModel, AFailingListingLeavesOnlyTheAbsentLabel) {
  FakeSources fake;
  fake.listing_fails = true;
  Json model = home_model(fake.sources(), std::nullopt, std::nullopt, snapshot_job::JobState{});
  EXPECT_EQ(model["scan_meta"], (Json{{"last_snapshot_label", nullptr}}));
  EXPECT_EQ(model["has_reports"], false);
  EXPECT_EQ(model["status_label"], "All clear");
}

// Unlike a listing failure, a narrative read failure is not absorbed; the Error reaches the
// caller.
TEST(HomeModel, AFailingReadPropagates) {
  FakeSources fake;
  fake.reading_fails = true;
  EXPECT_THROW(home_model(fake.sources(), std::nullopt, std::nullopt, snapshot_job::JobState{}),
               Error);
}

// A selection shows as a chip and is marked in the pickers only when it names an archived key. An
// unknown key, including a path such as "../../etc/passwd", produces a notice naming which part
// missed, leaves the pickers unmarked and shows no chips.
TEST(HomeModel, ASelectionIsShownOnlyWhenItNamedAnArchive) {
  struct Case {
    std::optional<std::string> day, week;
    const char* notice;  // nullptr: none
    Json day_choices, week_choices;
  };
  const Json unmarked_day = Json::parse(R"([{"key":"2024-05-10","selected":false}])");
  const Json unmarked_week = Json::parse(R"([{"key":"2024-05-12","selected":false}])");
  const Case cases[] = {
      {"2024-05-10", "2024-05-12", nullptr,
       Json::parse(R"([{"key":"2024-05-10","selected":true}])"),
       Json::parse(R"([{"key":"2024-05-12","selected":true}])")},
      {std::nullopt, "2020-01-05", "No archived report for that week. Showing the latest stories.",
       unmarked_day, unmarked_week},
      {"../../etc/passwd", std::nullopt,
       "No archived report for that day. Showing the latest stories.", unmarked_day, unmarked_week},
      {"2001-01-01", "2024-05-13",
       "No archived report for that day or week. Showing the latest stories.", unmarked_day,
       unmarked_week},
      {"", "", nullptr, unmarked_day, unmarked_week},  // an empty choice selects nothing
  };
  for (const Case& c : cases) {
    FakeSources fake;
    fake.bundle.available_days = {"2024-05-10"};
    fake.bundle.available_weeks = {"2024-05-12"};
    Json model = home_model(fake.sources(), c.day, c.week, snapshot_job::JobState{});
    std::string what = c.day.value_or("-") + " " + c.week.value_or("-");
    EXPECT_EQ(model["day_choices"], c.day_choices) << what;
    EXPECT_EQ(model["week_choices"], c.week_choices) << what;
    EXPECT_EQ(model.value("selection_notice", ""), c.notice ? c.notice : "") << what;
    // Only the first case names an archived day and week together, so the chip expectation can key
    // off the day alone.
    bool found = c.notice == nullptr && c.day && !c.day->empty();
    EXPECT_EQ(model.contains("day_chip"), found) << what;
    EXPECT_EQ(model.contains("week_chip"), found) << what;
    if (found) {
      EXPECT_EQ(model["day_chip"], *c.day);
    }
  }
}

// The hundred keys run from day-999 down to day-900. The picker holds fewer than 100 entries,
// begins with the newest, and still ends with the chosen day-910 (the 90th key) marked.
// more_archives flags that the list was cut.
TEST(HomeModel, PickersOfferTheNewestArchivesAndTheChosenOne) {
  FakeSources fake;
  for (int i = 0; i < 100; ++i) {
    fake.bundle.available_days.push_back("day-" + std::to_string(999 - i));
  }
  Json model = home_model(fake.sources(), "day-910", std::nullopt, snapshot_job::JobState{});
  const Json& days = model["day_choices"];
  ASSERT_GT(days.size(), 1u);
  EXPECT_LT(days.size(), 100u);
  EXPECT_EQ(days[0], (Json{{"key", "day-999"}, {"selected", false}}));
  EXPECT_EQ(days.back(), (Json{{"key", "day-910"}, {"selected", true}}));
  EXPECT_EQ(model["more_archives"], true);
}

// Each card's heading depends on how the date its title names compares with today (2024-05-13). A
// daily from the 12th reads "Latest daily story" with not_today true. A weekly span ending today
// reads "This week's story". Archived selections read "Story of the day/week", adding the year
// only when it is not the current one. A span inside one month drops the repeated month, while a
// span across years names both years. A title without a date leaves out the date field.
TEST(HomeModel, StoryCardsNameTheDaysOfTheirReports) {
  struct Case {
    const char* what;
    std::string daily_title, weekly_title;
    std::optional<std::string> day, week;  // selections, archived when they are keys below
    Json daily, weekly;
  };
  const std::string daily = "Hushlog Daily Report \u2014 ";
  const std::string weekly = "Hushlog Weekly Report \u2014 ";
  const Case cases[] = {
      {"today's reports",
       daily + "2024-05-13",
       weekly + "2024-05-07 to 2024-05-13",
       std::nullopt,
       std::nullopt,
       {{"heading", "Today\u2019s story"}, {"date", "Monday, May 13"}, {"not_today", false}},
       {{"heading", "This week\u2019s story"}, {"date", "May 7 to 13"}}},
      {"yesterday's reports are the latest, not today's",
       daily + "2024-05-12",
       weekly + "2024-04-29 to 2024-05-05",
       std::nullopt,
       std::nullopt,
       {{"heading", "Latest daily story"}, {"date", "Sunday, May 12"}, {"not_today", true}},
       {{"heading", "Latest weekly story"}, {"date", "April 29 to May 5"}}},
      {"archived day and week",
       daily + "2023-05-12",
       weekly + "2024-05-12",
       "2023-05-12",
       "2024-05-12",
       {{"heading", "Story of the day"}, {"date", "Friday, May 12, 2023"}, {"not_today", false}},
       {{"heading", "Story of the week"}, {"date", "Week ending Sunday, May 12"}}},
      {"titles that name no day",
       "Notes",
       "",
       std::nullopt,
       std::nullopt,
       {{"heading", "Latest daily story"}, {"not_today", true}},
       {{"heading", "Latest weekly story"}}},
      {"a span across the new year",
       daily + "2024-05-13",
       weekly + "2023-12-29 to 2024-01-04",
       std::nullopt,
       std::nullopt,
       {{"heading", "Today\u2019s story"}, {"date", "Monday, May 13"}, {"not_today", false}},
       {{"heading", "Latest weekly story"}, {"date", "December 29, 2023 to January 4, 2024"}}},
  };
  for (const Case& c : cases) {
    FakeSources fake;
    fake.bundle.todays_story = {"A line."};
    fake.bundle.daily_title = c.daily_title;
    fake.bundle.weekly_title = c.weekly_title;
    fake.bundle.available_days = {"2023-05-12"};
    fake.bundle.available_weeks = {"2024-05-12"};
    Json model = home_model(fake.sources(), c.day, c.week, snapshot_job::JobState{});
    EXPECT_EQ(model["daily_card"], c.daily) << c.what;
    EXPECT_EQ(model["weekly_card"], c.weekly) << c.what;
  }
}

// Idle shows the button's help text instead of the empty job message; every other status shows the
// job's own message. snapshot_shown_state follows the status.
TEST(HomeModel, TheSnapshotJobsMessageStandsUnderTheButtonOnceAJobRan) {
  const char* help = "Collects today\u2019s events and saves fresh reports.";
  const char* failed =
      "Snapshot failed. Engine run failed. See Data/logs/snapshot.log for details.";
  struct Case {
    const char* status;
    const char* message;
    const char* shown;
    const char* state;
  };
  const Case cases[] = {
      {"idle", "", help, "idle"},
      {"running", "Generating a snapshot\u2026", "Generating a snapshot\u2026", "running"},
      {"success", "Snapshot saved.", "Snapshot saved.", "success"},
      {"error", failed, failed, "error"},
  };
  for (const Case& c : cases) {
    snapshot_job::JobState job;
    job.status = c.status;
    job.message = c.message;
    // The temporary FakeSources lives until the end of the full expression, which covers the
    // home_model call its callbacks need.
    Json model = home_model(FakeSources().sources(), std::nullopt, std::nullopt, job);
    EXPECT_EQ(model["snapshot_message"], c.shown) << c.status;
    EXPECT_EQ(model["snapshot_shown_state"], c.state) << c.status;
  }
}

// With only a listing supplied, each entry keeps its listed fields and gains a date_label from its
// id, and story_line falls back to the preview. Unlike the home and settings pages, a listing
// failure here throws.
TEST(HistoryModel, ListsEntriesAndPropagatesAFailingListing) {
  FakeSources fake;
  fake.listing = two_day_listing(1715349839.9);
  Json model = history_model(fake.sources());
  EXPECT_EQ(model["active_page"], "history");
  ASSERT_EQ(model["daily_scans"].size(), 2u);
  EXPECT_EQ(model["daily_scans"][0], (Json{{"id", "2024-05-10"},
                                           {"type", "Daily"},
                                           {"preview", "# Hushlog Daily Report"},
                                           {"link", "/?day=2024-05-10"},
                                           {"date_label", "Friday, May 10"},
                                           {"story_line", "# Hushlog Daily Report"}}));
  EXPECT_EQ(model["weekly_scans"], Json::array());
  EXPECT_TRUE(model["scan_meta"].contains("last_snapshot_label"));
  EXPECT_EQ(model["has_reports"], true);

  fake.listing_fails = true;
  EXPECT_THROW(history_model(fake.sources()), Error);
}

// Story lines pair with entries by index, and an empty line falls back to the preview. An id that
// is not a date keeps the id itself as its label ("notes"). A dated weekly entry reads either as a
// span ("May 6 to 12") or as its ending day, with the year added when it is not the current one.
TEST(HistoryModel, EntriesReadAsDaysWithTheFirstLineOfTheirStory) {
  FakeSources fake;
  history_browser::HistoryPage page;
  page.listing.daily = {
      {"2024-05-10", "Daily", "# Hushlog Daily Report \u2014 2024-05-10", "/?day=2024-05-10"},
      {"notes", "Daily", "Some notes.", "/?day=notes"}};
  page.listing.weekly = {
      {"2024-05-12", "Weekly", "# Hushlog Weekly Report \u2014 2024-05-06 to 2024-05-12",
       "/?week=2024-05-12"},
      {"2023-05-14", "Weekly", "No notable findings.", "/?week=2023-05-14"}};
  page.daily_story_lines = {"A change was detected that may need review.", ""};
  page.weekly_story_lines = {"A calm week.", ""};
  DataSources sources = fake.sources();
  // Captures page by value, so the lambda owns its copy and hands out a new shared_ptr to const on
  // each call.
  sources.list_history_page = [page] {
    return std::make_shared<const history_browser::HistoryPage>(page);
  };
  Json model = history_model(sources);
  auto shown = [](const Json& entry) {
    return entry["date_label"].get<std::string>() + " | " + entry["story_line"].get<std::string>();
  };
  EXPECT_EQ(shown(model["daily_scans"][0]),
            "Friday, May 10 | A change was detected that may need review.");
  EXPECT_EQ(shown(model["daily_scans"][1]), "notes | Some notes.");  // no story: the preview
  EXPECT_EQ(shown(model["weekly_scans"][0]), "May 6 to 12 | A calm week.");
  EXPECT_EQ(shown(model["weekly_scans"][1]),
            "Week ending Sunday, May 14, 2023 | No notable findings.");
  // The entries keep their preview as listed.
  EXPECT_EQ(model["daily_scans"][0]["preview"], "# Hushlog Daily Report \u2014 2024-05-10");
}

// Settings expose the listing meta as history_meta. A listing failure is absorbed into a meta
// holding only the null label, with has_reports false.
TEST(SettingsModel, AFailingListingGivesAnEmptyMeta) {
  FakeSources fake;
  fake.listing = two_day_listing(1715349839.9);
  Json model = settings_model(fake.sources());
  EXPECT_EQ(model["active_page"], "settings");
  EXPECT_EQ(model["history_meta"]["root_used"], "/r");
  EXPECT_EQ(model["has_reports"], true);

  fake.listing_fails = true;
  model = settings_model(fake.sources());
  EXPECT_EQ(model["history_meta"], (Json{{"last_snapshot_label", nullptr}}));
  EXPECT_EQ(model["has_reports"], false);
}

// The answer names the snapshot label and the newest daily and weekly keys; with these entries the
// latest day is 2024-05-10, the newer of the two. An empty or failing listing gives null for every
// field rather than dropping it, so the JSON shape stays the same.
TEST(HistoryMetaAnswer, NamesTheNewestKeysOrNullsOnFailure) {
  FakeSources fake;
  double ts = local_instant(2024, 5, 10, 14, 3, 59) + 0.9;
  fake.listing = two_day_listing(ts);
  EXPECT_EQ(json_answer_body(history_meta_answer(fake.sources())),
            "{\"last_snapshot_label\":\"2024-05-10 14:03\",\"latest_day\":\"2024-05-10\","
            "\"latest_week\":null}\n");

  fake.listing = HistoryListing{};  // no meta, no entries
  EXPECT_EQ(json_answer_body(history_meta_answer(fake.sources())),
            "{\"last_snapshot_label\":null,\"latest_day\":null,\"latest_week\":null}\n");

  fake.listing_fails = true;
  EXPECT_EQ(json_answer_body(history_meta_answer(fake.sources())),
            "{\"last_snapshot_label\":null,\"latest_day\":null,\"latest_week\":null}\n");
}

}  // namespace
}  // namespace hushlog::ui::app
