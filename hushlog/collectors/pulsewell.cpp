/*
 * Turns the signals of a Pulsewell file into events. load_pulsewell_events reads the document and
 * takes one timestamp for the whole file from generated_at, or from today. It then hands each
 * object in the signals array to _event_for_signal. Each signal's type string is mapped once to a
 * Kind, and severity, summary and event type each switch on that Kind. An unknown or missing type
 * falls to notice, a generic summary and system_signal.
 */
#include "hushlog/collectors/pulsewell.h"

#include "hushlog/text/text_form.h"

namespace hushlog::pulsewell {
namespace {

// kRebootDetected has no summary of its own and gets the generic one, yet its event type is still
// uptime_issue.
enum class Kind { kCpuHigh, kMemoryHigh, kDiskLow, kUptimeLow, kRebootDetected, kOther };

Kind kind_of(const Json& signal) {
  // A missing or non-string type makes the signal kOther.
  const Json* type = member(signal, "type");
  if (type == nullptr || !type->is_string()) return Kind::kOther;
  const std::string& name = type->get_ref<const std::string&>();
  if (name == "cpu_high") return Kind::kCpuHigh;
  if (name == "memory_high") return Kind::kMemoryHigh;
  if (name == "disk_low") return Kind::kDiskLow;
  if (name == "uptime_low") return Kind::kUptimeLow;
  if (name == "reboot_detected") return Kind::kRebootDetected;
  return Kind::kOther;
}

// A missing value reads as "unknown", so a cpu_high signal without value_percent still gives a
// whole sentence.
std::string shown(const Json& signal, std::string_view key) {
  return member_text(signal, key, "unknown");
}

}  // namespace

std::string _severity_for_signal(const Json& signal) {
  switch (kind_of(signal)) {
    case Kind::kCpuHigh:
    case Kind::kMemoryHigh:
    case Kind::kDiskLow:
      return "warning";
    default:
      return "notice";
  }
}

std::string _summary_for_signal(const Json& signal) {
  switch (kind_of(signal)) {
    case Kind::kCpuHigh:
      return "CPU usage was high (" + shown(signal, "value_percent") + "%) for about " +
             shown(signal, "duration_seconds") + " seconds.";
    case Kind::kMemoryHigh:
      return "Memory usage was high (" + shown(signal, "value_percent") + "%) for about " +
             shown(signal, "duration_seconds") + " seconds.";
    case Kind::kDiskLow:
      return "Disk free space is low (" + shown(signal, "free_gb") + " GB remaining).";
    case Kind::kUptimeLow:
      return "System uptime is relatively low (" + shown(signal, "uptime_seconds") +
             " seconds), suggesting a recent restart.";
    default:
      return "A system signal was recorded.";
  }
}

std::string _event_type_for_signal(const Json& signal) {
  switch (kind_of(signal)) {
    case Kind::kCpuHigh:
    case Kind::kMemoryHigh:
    case Kind::kDiskLow:
      return "resource_warning";
    case Kind::kUptimeLow:
    case Kind::kRebootDetected:
      return "uptime_issue";
    default:
      return "system_signal";
  }
}

Json _event_for_signal(const Json& signal, const std::string& timestamp,
                       const std::string& source_file) {
  // The id is built from the type, value_percent, duration_seconds, uptime_seconds and severity,
  // with "None" standing in for each absent value.
  std::string severity = _severity_for_signal(signal);
  // free_gb stays out of the id: a disk_low signal re-measured later the same day is the
  // same happening and must replace its stored row, not add one.
  std::string id = _stable_id(
      "plw", {member_text(signal, "type", "None"), member_text(signal, "value_percent", "None"),
              member_text(signal, "duration_seconds", "None"),
              member_text(signal, "uptime_seconds", "None"), severity});

  Json event = Json::object();
  event["id"] = std::move(id);
  event["timestamp"] = timestamp;
  event["source"] = "pulsewell";
  event["type"] = _event_type_for_signal(signal);
  event["summary"] = _summary_for_signal(signal);
  event["severity"] = std::move(severity);
  Json data = signal;
  // An existing source_file key keeps its place; the ordered object only appends new keys.
  data["source_file"] = source_file;
  event["data"] = std::move(data);
  return event;
}

Events load_pulsewell_events(const std::string& path, std::string_view today) {
  Json document = companion::read_companion_file(path, "Pulsewell file");
  // Every event of the file shares this one timestamp.
  std::string timestamp = _parse_generated_at(document, today);
  const Json* signals = member(document, "signals");
  Events events;
  // A file with no signals array gives no events rather than an error, and non-object entries
  // inside the array are skipped below.
  if (signals == nullptr || !signals->is_array()) return events;
  std::string source_file = companion::source_file_of(path);
  for (const Json& signal : *signals) {
    if (signal.is_object()) events.push_back(_event_for_signal(signal, timestamp, source_file));
  }
  return events;
}

Events load_pulsewell_events(const std::string& path) {
  // Uses companion::today() as the date for a file that lacks generated_at.
  return load_pulsewell_events(path, companion::today());
}

}  // namespace hushlog::pulsewell
