/*
 * Builds the daily and weekly Markdown reports from event records. JSON event lists are first
 * turned into records by events_of, then into lists of pointers, so every renderer works on const
 * Event pointers. Daily notable events are listed one per line below kPatternThreshold and
 * otherwise grouped by type through compress. compress gives one bullet per known type in a fixed
 * order, then the other types sorted by name. assemble lays out the frame both documents share and
 * passes each line through add_line, so that embedded line breaks cannot split a line.
 */
#include "hushlog/report.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "hushlog/text/line_breaks.h"
#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"

namespace hushlog::report {
namespace {

// Only the first ten story lines and the first three actions are written; any beyond these are
// dropped without notice.
constexpr std::size_t kMaxStoryLines = 10;
constexpr std::size_t kMaxActions = 3;
// From this many notable events on, the daily list is told by kind rather than one by one.
constexpr std::size_t kPatternThreshold = 4;
// From this many disk_pressure_detected events on, the weekly phrase says "multiple days" rather
// than "at least one day".
constexpr std::size_t kFrequentDiskPressure = 3;

constexpr const char* kDailyQuietLine = "No meaningful changes detected. No action needed.";
constexpr const char* kWeeklyQuietLine =
    "No meaningful changes detected this week. No action needed.";

// The hash is transparent so that group_by_type can look up a string_view key without building a
// std::string; it works together with std::equal_to<> in the map.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// The events of one type in their input order, as the bullets read them.
struct Group {
  std::string type;
  std::vector<const Event*> events;
};

// An absent severity reads as info. The fast path returns an exact allowed string as it is; any
// other text goes through _fmt_sev, so " Warning " becomes warning and "critical" becomes info.
std::string event_severity(const Event& event) {
  if (!event.severity().present()) return "info";
  std::string_view text = event.severity().text();
  // Validated events already carry an exact severity; skip the Unicode work for them.
  if (event.severity().is_string() && (text == "info" || text == "notice" || text == "warning")) {
    return std::string(text);
  }
  return _fmt_sev(std::string(text));
}

// One event that normalises to warning is enough to tag the whole group, even when all the others
// are info.
bool group_has_warning(const Group& group) {
  return std::any_of(group.events.begin(), group.events.end(),
                     [](const Event* event) { return event_severity(*event) == "warning"; });
}

// Only the first event's interface and count are read. A missing or falsy interface falls back to
// the word network. When count passes the integer test it is the number shown, otherwise the group
// size is used. For example, three events without a count give "3 brief drops on network", while a
// count of 1 gives the singular wording whatever the group size.
std::string network_bullet(const Group& group) {
  const Event& first = *group.events.front();
  std::optional<Json> interface = event_data_member(first, "interface");
  std::string where = is_falsy(present(interface)) ? "network" : text_form(*interface);
  std::optional<Json> count = event_data_member(first, "count");
  if (!passes_integer_test(present(count))) {
    if (group.events.size() == 1) return "- Network interruption: 1 on " + where + ".";
    return "- Network interruptions: " + std::to_string(group.events.size()) + " brief drops on " +
           where + ".";
  }
  if (integer_value(present(count)) == 1) return "- Network interruption: 1 on " + where + ".";
  return "- Network interruptions: " + text_form(*count) + " brief drops on " + where + ".";
}

// Every event's data type is scanned: cpu_high and memory_high each set a flag, and when neither
// is seen the bullet says system load.
std::string load_bullet(const Group& group) {
  bool cpu = false;
  bool memory = false;
  for (const Event* event : group.events) {
    std::optional<Json> kind = event_data_member(*event, "type");
    if (kind && *kind == "cpu_high") cpu = true;
    if (kind && *kind == "memory_high") memory = true;
  }
  std::string kinds = cpu && memory ? "CPU and memory" : cpu ? "CPU" : memory ? "memory" : "system";
  return "- Higher " + kinds + " load detected" + (group_has_warning(group) ? " (warning)" : "") +
         ".";
}

// Only the first event is read. Each of delta_percent and current_percent that passes the integer
// test adds a part: 5 and 80 give " (5% change, now 80%)", and when neither passes there are no
// parentheses.
std::string disk_bullet(const Group& group) {
  const Event& first = *group.events.front();
  std::vector<std::string> parts;
  std::optional<Json> delta = event_data_member(first, "delta_percent");
  if (passes_integer_test(present(delta))) parts.push_back(text_form(*delta) + "% change");
  std::optional<Json> current = event_data_member(first, "current_percent");
  if (passes_integer_test(present(current))) parts.push_back("now " + text_form(*current) + "%");
  std::string detail;
  if (!parts.empty()) {
    detail = " (" + parts.front();
    if (parts.size() > 1) detail += ", " + parts.back();
    detail += ")";
  }
  return "- Disk usage change" + detail + ".";
}

// A reason that is not a string, or that is blank after trimming, gives the plain line. Otherwise
// the reason is lower-cased, but it is shown untrimmed.
std::string reboot_bullet(const Group& group) {
  std::optional<Json> reason = event_data_member(*group.events.front(), "reason");
  if (reason && reason->is_string()) {
    const std::string& text = reason->get_ref<const std::string&>();
    if (!trim(text).empty()) return "- System reboot detected (likely " + to_lower(text) + ").";
  }
  return "- System reboot detected.";
}

// A single event shows its summary, or "1 change recorded." when it has none, with no period added
// after the tag. Several events show only the count, with the period placed after the warning tag.
std::string config_bullet(const Group& group) {
  std::string tag = group_has_warning(group) ? " (includes warning)" : "";
  if (group.events.size() == 1) {
    return "- Configuration change: " +
           std::string(group.events.front()->summary().text_or("1 change recorded.")) + tag;
  }
  return "- Configuration changes: " + std::to_string(group.events.size()) + tag + ".";
}

std::string startup_bullet(const Group& group) {
  if (group.events.size() == 1) return "- Startup setting change: 1.";
  return "- Startup setting changes: " + std::to_string(group.events.size()) + ".";
}

// A collector type with a known phrase uses that phrase; any other type shows its count and its
// raw type name.
std::string other_bullet(const Group& group) {
  if (auto phrase = _humanize_weekly_other_change(group.type, group.events.size())) {
    return "- " + *phrase;
  }
  return "- Other changes: " + std::to_string(group.events.size()) + " (" + group.type + ").";
}

// A blank summary becomes "Event recorded." and a missing source becomes manual. The severity is
// normalised through event_severity.
std::string plain_line(const Event& event) {
  std::string summary = trim(event.summary().text());
  if (summary.empty()) summary = "Event recorded.";
  return "- [" + event_severity(event) + "] " + summary +
         " (source: " + std::string(event.source().text_or("manual")) + ")";
}

// Adds `text` as one line of the document. A line break inside an event's text would otherwise
// end the line there and let the rest pose as a header or a bullet of its own.
void add_line(std::string& out, std::string_view text) {
  out += one_line(text);
  out += '\n';
}

// Lays out the frame shared by both documents: title, story, listed items and actions.
std::string assemble(const std::string& title, const char* story_header,
                     const std::vector<std::string>& story_lines, const char* quiet_line,
                     const char* list_header, const std::vector<std::string>& list_lines,
                     const std::vector<std::string>& actions) {
  // The quiet line is written only when there are no story lines. The notable list is not capped,
  // and an empty action list is marked with "- None".
  std::string out;
  add_line(out, title);
  out += '\n';
  add_line(out, story_header);
  if (story_lines.empty()) add_line(out, quiet_line);
  for (std::size_t i = 0; i < story_lines.size() && i < kMaxStoryLines; ++i) {
    add_line(out, story_lines[i]);
  }
  out += '\n';
  add_line(out, list_header);
  for (const std::string& line : list_lines) add_line(out, line);
  out += "\n## Suggested Actions\n";
  if (actions.empty()) out += "- None\n";
  for (std::size_t i = 0; i < actions.size() && i < kMaxActions; ++i) {
    add_line(out, "- " + actions[i]);
  }
  return out;
}

}  // namespace

namespace {

// The pointers refer into `events`, which must outlive the returned vector.
std::vector<const Event*> pointers_to(const EventRecords& events) {
  std::vector<const Event*> out;
  out.reserve(events.size());
  for (const Event& event : events) out.push_back(&event);
  return out;
}

// Groups keep the order in which each type first appears, and events without a type are grouped as
// unknown. The map stores each type's index into `groups` rather than a pointer, so lookups stay
// valid when push_back reallocates the vector.
std::vector<Group> group_by_type(const std::vector<const Event*>& events) {
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> index;
  for (const Event* event : events) {
    std::string_view type = event->type().text_or("unknown");
    auto it = index.find(type);
    if (it == index.end()) {
      it = index.emplace(std::string(type), groups.size()).first;
      groups.push_back(Group{std::string(type), {}});
    }
    groups[it->second].events.push_back(event);
  }
  return groups;
}

// Known types come first, in the table's order whatever the input order is. Every other type
// follows, sorted by byte-wise name.
std::vector<std::string> compress(const std::vector<const Event*>& events) {
  if (events.empty()) return {"- None"};
  std::vector<Group> groups = group_by_type(events);

  using Bullet = std::string (*)(const Group&);
  const std::pair<std::string_view, Bullet> known[] = {
      {"network_disconnect", network_bullet}, {"resource_warning", load_bullet},
      {"disk_usage_change", disk_bullet},     {"reboot_detected", reboot_bullet},
      {"config_change", config_bullet},       {"startup_setting_changed", startup_bullet},
  };

  std::vector<std::string> bullets;
  std::vector<const Group*> others;
  // The outer loop over the table fixes the bullet order. Each type matches at most one group,
  // because group_by_type has already merged events of the same type.
  for (const auto& [type, bullet] : known) {
    for (const Group& group : groups) {
      if (group.type == type) bullets.push_back(bullet(group));
    }
  }
  for (const Group& group : groups) {
    bool is_known = std::any_of(std::begin(known), std::end(known),
                                [&](const auto& entry) { return entry.first == group.type; });
    if (!is_known) others.push_back(&group);
  }
  std::sort(others.begin(), others.end(),
            [](const Group* a, const Group* b) { return a->type < b->type; });
  for (const Group* group : others) bullets.push_back(other_bullet(*group));
  return bullets;
}

}  // namespace

// The records are built only to do the grouping. Each record's index maps back to its original
// JSON event, so the returned pointers refer into `events` and not into the local records, which
// die on return.
std::vector<TypeGroup> _count_by_type(const Events& events) {
  EventList records = events_of(events);
  std::vector<TypeGroup> groups;
  for (const Group& group : group_by_type(pointers_to(records.events))) {
    TypeGroup& out = groups.emplace_back(TypeGroup{group.type, {}});
    for (const Event* event : group.events) out.events.push_back(&events[event->index]);
  }
  return groups;
}

std::vector<std::string> _compress_notable_events(const Events& events) {
  EventList records = events_of(events);
  return compress(pointers_to(records.events));
}

// For example, " NOTICE " becomes notice and "error" becomes info.
std::string _fmt_sev(const std::string& severity) {
  std::string normalised = trim(to_lower(severity));
  if (normalised == "info" || normalised == "notice" || normalised == "warning") {
    return normalised;
  }
  return "info";
}

// A phrase is returned for four collector types. Only disk_pressure_detected depends on `count`;
// for the other types it is ignored.
std::optional<std::string> _humanize_weekly_other_change(const std::string& type,
                                                         std::size_t count) {
  if (type == "windows_updates_installed") {
    return "System updates were installed this week. This may explain minor changes or restarts.";
  }
  if (type == "reboot_pattern_detected") {
    return "There were several restarts over the past week, which may explain brief "
           "interruptions.";
  }
  if (type == "disk_pressure_detected") {
    if (count >= kFrequentDiskPressure) {
      return "Storage on the main drive was fairly full on multiple days this week.";
    }
    return "Storage on the main drive was fairly full on at least one day this week.";
  }
  if (type == "long_uptime_detected") {
    return "This device ran continuously for an extended period this week.";
  }
  return std::nullopt;
}

// The records refer into notable_events and rendering goes through the pointer form, so both entry
// points produce the same document.
std::string format_report(const std::string& date_text, const std::vector<std::string>& story_lines,
                          const Events& notable_events, const std::vector<std::string>& actions) {
  EventList records = events_of(notable_events);
  return format_report_by_reference(date_text, story_lines, pointers_to(records.events), actions);
}

std::string format_report_by_reference(const std::string& date_text,
                                       const std::vector<std::string>& story_lines,
                                       const std::vector<const Event*>& notable_events,
                                       const std::vector<std::string>& actions) {
  // No events give "- None", one to three give one plain line each, and four or more are grouped
  // by kind.
  std::vector<std::string> notable_lines;
  if (notable_events.empty()) {
    notable_lines.emplace_back("- None");
  } else if (notable_events.size() >= kPatternThreshold) {
    notable_lines = compress(notable_events);
  } else {
    for (const Event* event : notable_events) notable_lines.push_back(plain_line(*event));
  }
  return assemble("# Hushlog Daily Report \xE2\x80\x94 " + date_text, "## Today\xE2\x80\x99s Story",
                  story_lines, kDailyQuietLine, "## Notable Events", notable_lines, actions);
}

std::string format_weekly_report(const std::string& end_date_str,
                                 const std::vector<std::string>& story_lines,
                                 const EventRecords& week_events,
                                 const std::vector<std::string>& actions,
                                 const std::string& day_from_inclusive) {
  // The weekly list is always compressed, whatever the number of events, and an empty week yields
  // "- None".
  return assemble(
      "# Hushlog Weekly Report \xE2\x80\x94 " + day_from_inclusive + " to " + end_date_str,
      "## Week\xE2\x80\x99s Story", story_lines, kWeeklyQuietLine, "## Notable Patterns",
      compress(pointers_to(week_events)), actions);
}

std::string format_weekly_report(const std::string& end_date_str,
                                 const std::vector<std::string>& story_lines,
                                 const Events& week_events, const std::vector<std::string>& actions,
                                 const std::string& day_from_inclusive) {
  // `records` must stay alive for the whole call, because the pointers handed on refer into it.
  EventList records = events_of(week_events);
  return format_weekly_report(end_date_str, story_lines, records.events, actions,
                              day_from_inclusive);
}

}  // namespace hushlog::report
