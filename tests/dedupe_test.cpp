/*
 * Tests dedupe_events, which turns a list of event objects into a shorter list plus notes on what
 * was reduced. As the full-pipeline test shows, it first merges network_disconnect events into one
 * placed last. It then drops pulsewell uptime_issue events when a reboot_detected exists, and
 * drops startup_setting_changed events when a driftmark config_change with category "startup"
 * exists. Events sharing type, source and trimmed summary then collapse to the one _better_event
 * prefers. Finally the list is sorted by severity rank, then timestamp. The tests also check that
 * the input is left untouched and that moving it gives the same result as copying.
 */
#include "hushlog/dedupe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hushlog::dedupe {
namespace {

// The timestamp defaults to one shared value, so most tests leave ordering to severity and the
// stable sort.
Json event(const char* id, const char* type, const char* source, const char* severity,
           const char* summary, const char* timestamp = "2024-05-02T10:00:00") {
  return Json{{"id", id},     {"timestamp", timestamp}, {"source", source},
              {"type", type}, {"summary", summary},     {"severity", severity}};
}

Json network(const char* id, const char* severity, const Json& data,
             const char* timestamp = "2024-05-02T10:00:00") {
  Json e = event(id, "network_disconnect", "manual", severity, "Network dropped.", timestamp);
  // A null data argument leaves the event with no data key at all, which the merge must tolerate.
  if (!data.is_null()) e["data"] = data;
  return e;
}

std::vector<std::string> ids(const Events& events) {
  std::vector<std::string> out;
  // An event without an id shows as "?" rather than throwing.
  for (const Json& e : events) out.push_back(e.value("id", "?"));
  return out;
}

TEST(DedupeRanks, SeverityAndSource) {
  const std::pair<Json, int> severities[] = {
      {Json{{"severity", "warning"}}, 2}, {Json{{"severity", "notice"}}, 1},
      {Json{{"severity", "info"}}, 0},    {Json::object(), 0},
      {Json{{"severity", "Warning"}}, 0}, {Json{{"severity", " notice"}}, 0},
      {Json{{"severity", 2}}, 0},
  };
  // Only the exact lowercase strings rank: "Warning", " notice" and the number 2 all fall to 0, as
  // does a missing severity.
  for (const auto& [e, want] : severities) EXPECT_EQ(_sev_rank(e), want) << e.dump();

  const std::pair<Json, int> sources[] = {
      {Json{{"source", "driftmark"}}, 3}, {Json{{"source", "pulsewell"}}, 2},
      {Json{{"source", "manual"}}, 1},    {Json::object(), 1},
      {Json{{"source", "collector"}}, 0}, {Json{{"source", "system"}}, 0},
      {Json{{"source", "Manual"}}, 0},
  };
  // A missing source ranks like "manual" (1), while unknown or differently cased sources rank 0.
  for (const auto& [e, want] : sources) EXPECT_EQ(_source_rank(e), want) << e.dump();
}

TEST(DedupeBetterEvent, ComparesSeverityThenSourceThenSummaryLength) {
  struct Case {
    Json a, b;
    bool b_wins;
  };
  const Case cases[] = {
      // Severity decides before source and length.
      {event("a", "t", "driftmark", "notice", "long summary"), event("b", "t", "x", "warning", ""),
       true},
      // Source decides before length.
      {event("a", "t", "pulsewell", "info", "short"),
       event("b", "t", "manual", "info", "much longer summary"), false},
      {event("a", "t", "manual", "info", "same"), event("b", "t", "driftmark", "info", "same"),
       true},
      // Length counts code points: "éé" is two characters (four bytes) against three.
      {event("a", "t", "manual", "info", "abc"), event("b", "t", "manual", "info", "éé"), false},
      {event("a", "t", "manual", "info", "éé"), event("b", "t", "manual", "info", "abc"), true},
      // The untrimmed length counts.
      {event("a", "t", "manual", "info", "abc"), event("b", "t", "manual", "info", "abc "), true},
      // An absent summary has length 0.
      {Json{{"severity", "info"}}, Json{{"severity", "info"}, {"summary", "x"}}, true},
  };
  for (const Case& c : cases) {
    const Json& kept = _better_event(c.a, c.b);
    // _better_event returns a reference to one of its arguments, so comparing addresses shows
    // which one won.
    EXPECT_EQ(&kept, c.b_wins ? &c.b : &c.a) << c.a.dump() << " vs " << c.b.dump();
  }
}

TEST(DedupeBetterEvent, TieKeepsTheEarlier) {
  Json a = event("a", "t", "manual", "notice", "same");
  Json b = event("b", "t", "manual", "notice", "same");
  // On a full tie the first argument is returned.
  EXPECT_EQ(&_better_event(a, b), &a);
}

TEST(DedupeNetworkMerge, CommonInterfaceFromTrimmedValues) {
  const Events input = {
      network("n1", "notice", {{"interface", "Wi-Fi"}}, "2024-05-02T08:00:00"),
      network("n2", "warning", {{"interface", " Wi-Fi "}, {"extra", 1}}, "2024-05-02T09:00:00"),
      network("n3", "notice", nullptr, "2024-05-02T10:00:00"),
  };
  const Events before = input;
  // n2 becomes the base because warning outranks notice, so its id, timestamp and severity carry
  // over.
  DedupeResult result = dedupe_events(input);

  ASSERT_EQ(result.events.size(), 1u);
  const Json& merged = result.events[0];
  EXPECT_EQ(merged["id"], "n2");
  EXPECT_EQ(merged["timestamp"], "2024-05-02T09:00:00");
  EXPECT_EQ(merged["severity"], "warning");
  EXPECT_EQ(merged["summary"], "There were a few brief network interruptions on Wi-Fi.");
  // The base's " Wi-Fi " is replaced in place by the trimmed common name, its own extra key stays,
  // and count is the number of merged events, here 3.
  EXPECT_EQ(merged["data"], Json::parse(R"({"interface": "Wi-Fi", "extra": 1, "count": 3})"));
  // Keys keep the base's order; new data keys come after the base's own.
  EXPECT_EQ(merged["data"].dump(), R"({"interface":"Wi-Fi","extra":1,"count":3})");
  // The closing reduction note comes after the notes of the individual rules.
  EXPECT_EQ(result.notes, (std::vector<std::string>{"Merged 3 network_disconnect events into 1.",
                                                    "Dedupe reduced events from 3 to 1."}));
  EXPECT_EQ(input, before);
}

TEST(DedupeNetworkMerge, DisagreeingInterfacesKeepTheBasesOwn) {
  DedupeResult result = dedupe_events({network("n1", "notice", {{"interface", "Wi-Fi"}}),
                                       network("n2", "notice", {{"interface", "Ethernet"}})});
  ASSERT_EQ(result.events.size(), 1u);
  // On a tie the earlier event is the base, so n1's untrimmed interface stays and the summary
  // names no interface.
  EXPECT_EQ(result.events[0]["id"], "n1");
  EXPECT_EQ(result.events[0]["summary"], "There were a few brief network interruptions.");
  EXPECT_EQ(result.events[0]["data"], Json::parse(R"({"interface": "Wi-Fi", "count": 2})"));
}

TEST(DedupeNetworkMerge, InterfacesThatAreNotNamesAreIgnored) {
  // Blank and non-string interfaces neither name the interface nor count against it.
  DedupeResult result = dedupe_events({network("n1", "notice", {{"interface", "   "}}),
                                       network("n2", "notice", {{"interface", 5}}),
                                       network("n3", "notice", {{"interface", "LAN"}})});
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0]["summary"], "There were a few brief network interruptions on LAN.");
  EXPECT_EQ(result.events[0]["data"], Json::parse(R"({"interface": "LAN", "count": 3})"));

  DedupeResult none = dedupe_events(
      {network("n1", "notice", nullptr), network("n2", "notice", {{"interface", ""}})});
  ASSERT_EQ(none.events.size(), 1u);
  EXPECT_EQ(none.events[0]["summary"], "There were a few brief network interruptions.");
  // With no usable interface, the base's absent data becomes an object holding only count.
  EXPECT_EQ(none.events[0]["data"], Json::parse(R"({"count": 2})"));
}

TEST(DedupeNetworkMerge, SingleEventPassesUnchanged) {
  Json single = network("n1", "notice", {{"interface", "Wi-Fi"}});
  DedupeResult result = dedupe_events(Events{single});
  ASSERT_EQ(result.events.size(), 1u);
  // A lone network_disconnect gets no count and no note; it passes through exactly as given.
  EXPECT_EQ(result.events[0], single);
  EXPECT_TRUE(result.notes.empty());
}

TEST(DedupeNetworkMerge, MergedEventGoesLastAfterTheOthers) {
  auto [events, notes] = _merge_network_disconnects({
      network("n1", "notice", nullptr),
      event("a", "other", "manual", "info", "A"),
      network("n2", "notice", nullptr),
      event("b", "other", "manual", "info", "B"),
  });
  // The merged event takes neither network event's position: the others keep their order and it is
  // appended after them.
  EXPECT_EQ(ids(events), (std::vector<std::string>{"a", "b", "n1"}));
  EXPECT_EQ(notes, std::vector<std::string>{"Merged 2 network_disconnect events into 1."});
}

TEST(DedupeRemovalRules, RebootRemovesPulsewellUptimeSignals) {
  DedupeResult result = dedupe_events({
      event("r", "reboot_detected", "collector", "notice", "Restarted."),
      event("u1", "uptime_issue", "pulsewell", "notice", "Up long."),
      event("u2", "uptime_issue", "pulsewell", "info", "Up longer."),
      event("u3", "uptime_issue", "manual", "info", "Up by hand."),
  });
  // Only pulsewell uptime events go; the manual one stays even though a reboot exists.
  EXPECT_EQ(ids(result.events), (std::vector<std::string>{"r", "u3"}));
  EXPECT_EQ(result.notes,
            (std::vector<std::string>{
                "Removed 2 pulsewell uptime_issue events because reboot_detected exists.",
                "Dedupe reduced events from 4 to 2."}));

  DedupeResult without_reboot =
      dedupe_events(Events{event("u1", "uptime_issue", "pulsewell", "notice", "Up long.")});
  EXPECT_EQ(without_reboot.events.size(), 1u);
  EXPECT_TRUE(without_reboot.notes.empty());
}

TEST(DedupeRemovalRules, DriftmarkStartupChangeRemovesStartupSettings) {
  auto startup_change = [](const char* source, const char* category) {
    Json e = event("d", "config_change", source, "notice", "Startup item added.");
    e["data"] = {{"category", category}};
    return e;
  };
  const Events settings = {
      event("s1", "startup_setting_changed", "manual", "notice", "By hand."),
      event("s2", "startup_setting_changed", "collector", "info", "Elsewhere."),
  };

  Events input = settings;
  input.insert(input.begin(), startup_change("driftmark", "startup"));
  DedupeResult result = dedupe_events(input);
  // Both setting events go, the collector one as well as the manual one, so the removal does not
  // depend on their source.
  EXPECT_EQ(ids(result.events), std::vector<std::string>{"d"});
  EXPECT_EQ(result.notes, (std::vector<std::string>{
                              "Removed 2 manual startup_setting_changed events because Driftmark "
                              "startup changes exist.",
                              "Dedupe reduced events from 3 to 1."}));

  // A capitalised category or a non-driftmark source triggers nothing, so all three events stay.
  for (auto [source, category] : {std::pair{"driftmark", "Startup"}, {"manual", "startup"}}) {
    Events kept = settings;
    kept.push_back(startup_change(source, category));
    EXPECT_EQ(dedupe_events(kept).events.size(), 3u) << source << " " << category;
  }
}

TEST(DedupeKeyMerge, OneEventPerKeyAtTheFirstPosition) {
  // Equal timestamps and severities, so the stable sort shows the key-merge order.
  DedupeResult result = dedupe_events({
      event("a1", "t", "manual", "notice", "Same"), event("b", "t", "manual", "notice", "Other"),
      event("a2", "t", "manual", "notice", "Same "),   // longer, shares the trimmed key
      event("a3", "t", "manual", "notice", " Same "),  // longer still
      event("c", "t", "pulsewell", "notice", "Same"),  // another source is another key
      event("a4", "t", "manual", "notice", "Same"),    // tie with nothing better: stays out
  });
  // The key's winner takes the position of the first event with that key: a3 sits where a1 was. a4
  // only ties with a3, so it is dropped, and key merges add no note of their own.
  EXPECT_EQ(ids(result.events), (std::vector<std::string>{"a3", "b", "c"}));
  EXPECT_EQ(result.notes, std::vector<std::string>{"Dedupe reduced events from 6 to 3."});
}

TEST(DedupeKeyMerge, EqualTriplesKeepTheFirst) {
  DedupeResult result = dedupe_events({event("first", "t", "manual", "info", "Same"),
                                       event("second", "t", "manual", "info", "Same")});
  EXPECT_EQ(ids(result.events), std::vector<std::string>{"first"});
}

TEST(DedupeKeyMerge, KeysUseTheTextFormAndAbsentIsEmpty) {
  // A missing type and an empty one share a key; the number 1 and the string "1" do too.
  DedupeResult result = dedupe_events({
      Json{{"id", "x1"}, {"source", "manual"}, {"summary", "S"}},
      Json{{"id", "x2"}, {"type", ""}, {"source", "manual"}, {"summary", "S"}},
      Json{{"id", "y1"}, {"type", 1}, {"source", "manual"}, {"summary", "S"}},
      Json{{"id", "y2"}, {"type", "1"}, {"source", "manual"}, {"summary", "S"}},
  });
  // Keys compare the text form, so a missing type equals "" and the number 1 equals "1"; ties keep
  // the earliest.
  EXPECT_EQ(ids(result.events), (std::vector<std::string>{"x1", "y1"}));
}

TEST(DedupeSort, SeverityFirstThenTimestamp) {
  DedupeResult result = dedupe_events({
      event("notice", "a", "manual", "notice", "N", "2024-05-02T10:00:00"),
      event("warning", "b", "manual", "warning", "W", "2024-05-02T11:00:00"),
      event("info", "c", "manual", "info", "I", "2024-05-02T09:00:00"),
      event("early-warning", "d", "manual", "warning", "E", "2024-05-02T08:00:00"),
      event("odd", "e", "manual", "WARNING", "O", "2024-05-02T07:00:00"),
      Json{{"id", "bare"}, {"type", "f"}, {"severity", "info"}},
  });
  // Within rank 0, the event with no timestamp sorts before 07:00, and "WARNING" ranks as 0, so it
  // lands among the info events.
  EXPECT_EQ(ids(result.events), (std::vector<std::string>{"early-warning", "warning", "notice",
                                                          "bare", "odd", "info"}));
  EXPECT_TRUE(result.notes.empty());
}

TEST(DedupeEvents, EmptyListGivesNothing) {
  // An empty list yields no events and no notes, not even a reduction note.
  DedupeResult result = dedupe_events(Events{});
  EXPECT_TRUE(result.events.empty());
  EXPECT_TRUE(result.notes.empty());
}

TEST(DedupeEvents, AllRulesInOrderWithoutTouchingTheInput) {
  Json drift = event("d", "config_change", "driftmark", "notice", "Startup changed.");
  drift["data"] = {{"category", "startup"}};
  const Events input = {
      network("n1", "notice", nullptr),
      event("u", "uptime_issue", "pulsewell", "notice", "Up long."),
      network("n2", "notice", nullptr),
      event("r", "reboot_detected", "collector", "notice", "Restarted."),
      drift,
      event("s", "startup_setting_changed", "manual", "notice", "Startup."),
      event("r2", "reboot_detected", "collector", "notice", "Restarted."),
  };
  const Events before = input;
  DedupeResult result = dedupe_events(input);
  EXPECT_EQ(result.notes,
            (std::vector<std::string>{
                "Merged 2 network_disconnect events into 1.",
                "Removed 1 pulsewell uptime_issue events because reboot_detected exists.",
                "Removed 1 manual startup_setting_changed events because Driftmark startup "
                "changes exist.",
                "Dedupe reduced events from 7 to 3."}));
  // r2 collapses into r by key; the merged network event is last because every remaining event is
  // notice with the same timestamp and the sort is stable.
  EXPECT_EQ(ids(result.events), (std::vector<std::string>{"r", "d", "n1"}));
  EXPECT_EQ(input, before);
}

TEST(DedupeEvents, MovingTheListGivesWhatCopyingGives) {
  Json numeric = event("x", "disk_usage_change", "manual", "notice", "Disk grew.");
  numeric["timestamp"] = 5;
  numeric["type"] = 7;
  const Events input = {
      event("a", "config_change", "manual", "info", " Same change. ", "2024-05-02T09:00:00"),
      network("n1", "notice", {{"interface", " Wi-Fi "}}),
      event("b", "config_change", "driftmark", "warning", "Same change.", "2024-05-02T08:00:00"),
      numeric,
      network("n2", "warning", {{"interface", "Wi-Fi"}}),
      event("c", "config_change", "manual", "info", "Same change."),
  };
  DedupeResult copied = dedupe_events(input);
  Events movable = input;
  DedupeResult moved = dedupe_events(std::move(movable));
  EXPECT_EQ(moved.events, copied.events);
  EXPECT_EQ(moved.notes, copied.notes);
  // The network merge takes n2 for its warning severity, a beats c on untrimmed length, and b is
  // its own key as driftmark. The numeric timestamp 5 and type 7 are handled through their text
  // form without error.
  EXPECT_EQ(ids(moved.events), (std::vector<std::string>{"b", "n2", "x", "a"}));
}

}  // namespace
}  // namespace hushlog::dedupe
