#include "hushlog/report.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"

namespace hushlog::report {
namespace {

constexpr std::size_t kMaxStoryLines = 10;
constexpr std::size_t kMaxActions = 3;
// From this many notable events on, the daily list is told by kind rather than one by one.
constexpr std::size_t kPatternThreshold = 4;
constexpr std::size_t kFrequentDiskPressure = 3;

constexpr const char* kDailyQuietLine = "No meaningful changes detected. No action needed.";
constexpr const char* kWeeklyQuietLine =
    "No meaningful changes detected this week. No action needed.";

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

bool string_equals(const Json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// Views the grouping text of the event's type; `scratch` holds a text form that is not the
// event's own string.
std::string_view type_text(const Json& event, std::string& scratch) {
  const Json* type = member(event, "type");
  if (type == nullptr) return "unknown";
  if (type->is_string()) return type->get_ref<const std::string&>();
  scratch = text_form(*type);
  return scratch;
}

std::string event_severity(const Json& event) {
  const Json* severity = member(event, "severity");
  if (severity == nullptr) return "info";
  if (!severity->is_string()) return _fmt_sev(text_form(*severity));
  const std::string& text = severity->get_ref<const std::string&>();
  // Validated events already carry an exact severity; skip the Unicode work for them.
  if (text == "info" || text == "notice" || text == "warning") return text;
  return _fmt_sev(text);
}

bool group_has_warning(const TypeGroup& group) {
  return std::any_of(group.events.begin(), group.events.end(),
                     [](const Json* event) { return event_severity(*event) == "warning"; });
}

std::string network_bullet(const TypeGroup& group) {
  const Json& first = *group.events.front();
  const Json* interface = data_member(first, "interface");
  std::string where = is_falsy(interface) ? "network" : text_form(*interface);
  const Json* count = data_member(first, "count");
  if (!passes_integer_test(count)) {
    if (group.events.size() == 1) return "- Network interruption: 1 on " + where + ".";
    return "- Network interruptions: " + std::to_string(group.events.size()) + " brief drops on " +
           where + ".";
  }
  if (integer_value(count) == 1) return "- Network interruption: 1 on " + where + ".";
  return "- Network interruptions: " + text_form(*count) + " brief drops on " + where + ".";
}

std::string load_bullet(const TypeGroup& group) {
  bool cpu = false;
  bool memory = false;
  for (const Json* event : group.events) {
    const Json* kind = data_member(*event, "type");
    if (string_equals(kind, "cpu_high")) cpu = true;
    if (string_equals(kind, "memory_high")) memory = true;
  }
  std::string kinds = cpu && memory ? "CPU and memory" : cpu ? "CPU" : memory ? "memory" : "system";
  return "- Higher " + kinds + " load detected" + (group_has_warning(group) ? " (warning)" : "") +
         ".";
}

std::string disk_bullet(const TypeGroup& group) {
  const Json& first = *group.events.front();
  std::vector<std::string> parts;
  const Json* delta = data_member(first, "delta_percent");
  if (passes_integer_test(delta)) parts.push_back(text_form(*delta) + "% change");
  const Json* current = data_member(first, "current_percent");
  if (passes_integer_test(current)) parts.push_back("now " + text_form(*current) + "%");
  std::string detail;
  if (!parts.empty()) {
    detail = " (" + parts.front();
    if (parts.size() > 1) detail += ", " + parts.back();
    detail += ")";
  }
  return "- Disk usage change" + detail + ".";
}

std::string reboot_bullet(const TypeGroup& group) {
  const Json* reason = data_member(*group.events.front(), "reason");
  if (reason != nullptr && reason->is_string()) {
    const std::string& text = reason->get_ref<const std::string&>();
    if (!trim(text).empty()) return "- System reboot detected (likely " + to_lower(text) + ").";
  }
  return "- System reboot detected.";
}

std::string config_bullet(const TypeGroup& group) {
  std::string tag = group_has_warning(group) ? " (includes warning)" : "";
  if (group.events.size() == 1) {
    return "- Configuration change: " +
           member_text(*group.events.front(), "summary", "1 change recorded.") + tag;
  }
  return "- Configuration changes: " + std::to_string(group.events.size()) + tag + ".";
}

std::string startup_bullet(const TypeGroup& group) {
  if (group.events.size() == 1) return "- Startup setting change: 1.";
  return "- Startup setting changes: " + std::to_string(group.events.size()) + ".";
}

std::string other_bullet(const TypeGroup& group) {
  if (auto phrase = _humanize_weekly_other_change(group.type, group.events.size())) {
    return "- " + *phrase;
  }
  return "- Other changes: " + std::to_string(group.events.size()) + " (" + group.type + ").";
}

std::string plain_line(const Json& event) {
  std::string summary = trim(member_text(event, "summary", ""));
  if (summary.empty()) summary = "Event recorded.";
  return "- [" + event_severity(event) + "] " + summary +
         " (source: " + member_text(event, "source", "manual") + ")";
}

// Lays out the frame shared by both documents: title, story, listed items and actions.
std::string assemble(const std::string& title, const char* story_header,
                     const std::vector<std::string>& story_lines, const char* quiet_line,
                     const char* list_header, const std::vector<std::string>& list_lines,
                     const std::vector<std::string>& actions) {
  std::string out = title + "\n\n" + story_header + "\n";
  if (story_lines.empty()) {
    out += quiet_line;
    out += '\n';
  }
  for (std::size_t i = 0; i < story_lines.size() && i < kMaxStoryLines; ++i) {
    out += story_lines[i];
    out += '\n';
  }
  out += "\n";
  out += list_header;
  out += '\n';
  for (const std::string& line : list_lines) {
    out += line;
    out += '\n';
  }
  out += "\n## Suggested Actions\n";
  if (actions.empty()) out += "- None\n";
  for (std::size_t i = 0; i < actions.size() && i < kMaxActions; ++i) {
    out += "- " + actions[i] + "\n";
  }
  return out;
}

}  // namespace

namespace {

std::vector<const Json*> pointers_to(const Events& events) {
  std::vector<const Json*> out;
  out.reserve(events.size());
  for (const Json& event : events) out.push_back(&event);
  return out;
}

std::vector<TypeGroup> group_by_type(const std::vector<const Json*>& events) {
  std::vector<TypeGroup> groups;
  std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> index;
  std::string scratch;
  for (const Json* event : events) {
    std::string_view type = type_text(*event, scratch);
    auto it = index.find(type);
    if (it == index.end()) {
      it = index.emplace(std::string(type), groups.size()).first;
      groups.push_back(TypeGroup{std::string(type), {}});
    }
    groups[it->second].events.push_back(event);
  }
  return groups;
}

std::vector<std::string> compress(const std::vector<const Json*>& events) {
  if (events.empty()) return {"- None"};
  std::vector<TypeGroup> groups = group_by_type(events);

  using Bullet = std::string (*)(const TypeGroup&);
  const std::pair<std::string_view, Bullet> known[] = {
      {"network_disconnect", network_bullet}, {"resource_warning", load_bullet},
      {"disk_usage_change", disk_bullet},     {"reboot_detected", reboot_bullet},
      {"config_change", config_bullet},       {"startup_setting_changed", startup_bullet},
  };

  std::vector<std::string> bullets;
  std::vector<const TypeGroup*> others;
  for (const auto& [type, bullet] : known) {
    for (const TypeGroup& group : groups) {
      if (group.type == type) bullets.push_back(bullet(group));
    }
  }
  for (const TypeGroup& group : groups) {
    bool is_known = std::any_of(std::begin(known), std::end(known),
                                [&](const auto& entry) { return entry.first == group.type; });
    if (!is_known) others.push_back(&group);
  }
  std::sort(others.begin(), others.end(),
            [](const TypeGroup* a, const TypeGroup* b) { return a->type < b->type; });
  for (const TypeGroup* group : others) bullets.push_back(other_bullet(*group));
  return bullets;
}

}  // namespace

std::vector<TypeGroup> _count_by_type(const Events& events) {
  return group_by_type(pointers_to(events));
}

std::vector<std::string> _compress_notable_events(const Events& events) {
  return compress(pointers_to(events));
}

std::string _fmt_sev(const std::string& severity) {
  std::string normalised = trim(to_lower(severity));
  if (normalised == "info" || normalised == "notice" || normalised == "warning") {
    return normalised;
  }
  return "info";
}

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

std::string format_report(const std::string& date_text, const std::vector<std::string>& story_lines,
                          const Events& notable_events, const std::vector<std::string>& actions) {
  return format_report_by_reference(date_text, story_lines, pointers_to(notable_events), actions);
}

std::string format_report_by_reference(const std::string& date_text,
                                       const std::vector<std::string>& story_lines,
                                       const std::vector<const Json*>& notable_events,
                                       const std::vector<std::string>& actions) {
  std::vector<std::string> notable_lines;
  if (notable_events.empty()) {
    notable_lines.emplace_back("- None");
  } else if (notable_events.size() >= kPatternThreshold) {
    notable_lines = compress(notable_events);
  } else {
    for (const Json* event : notable_events) notable_lines.push_back(plain_line(*event));
  }
  return assemble("# Hushlog Daily Report \xE2\x80\x94 " + date_text, "## Today\xE2\x80\x99s Story",
                  story_lines, kDailyQuietLine, "## Notable Events", notable_lines, actions);
}

std::string format_weekly_report(const std::string& end_date_str,
                                 const std::vector<std::string>& story_lines,
                                 const Events& week_events, const std::vector<std::string>& actions,
                                 const std::string& day_from_inclusive) {
  return assemble(
      "# Hushlog Weekly Report \xE2\x80\x94 " + day_from_inclusive + " to " + end_date_str,
      "## Week\xE2\x80\x99s Story", story_lines, kWeeklyQuietLine, "## Notable Patterns",
      _compress_notable_events(week_events), actions);
}

}  // namespace hushlog::report
