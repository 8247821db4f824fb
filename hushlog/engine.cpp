#include "hushlog/engine.h"

#include <string_view>

#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"

namespace hushlog::engine {
namespace {

constexpr int kNoticeRank = 1;
constexpr int kWarningRank = 2;
constexpr std::int64_t kSpeakDiskPercent = 85;
constexpr std::int64_t kActionDiskPercent = 80;
constexpr std::int64_t kTrendDays = 3;
constexpr std::size_t kSpeakNetworkDrops = 2;
constexpr std::int64_t kRecentNetworkStoryDrops = 2;
constexpr std::int64_t kActionDrops = 3;
constexpr std::int64_t kLongDropSeconds = 60;
constexpr std::int64_t kActionRecentLoad = 3;
constexpr std::size_t kMaxStoryLines = 10;
constexpr std::size_t kMaxActions = 3;

// The member `key` when it is a string, else nullptr. Looking a field up costs a scan of the
// event's keys, so each rule fetches a field once per event.
const std::string* string_member(const Json& event, std::string_view key) {
  const Json* value = member(event, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

bool string_equals(const Json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// The severity rank of a meaningful event, or 0 for an event that is not meaningful.
int meaningful_rank(const Json& event) {
  const std::string* severity = string_member(event, "severity");
  if (severity == nullptr) return 0;
  if (*severity == "warning") return kWarningRank;
  if (*severity == "notice") return kNoticeRank;
  return 0;
}

// A count that is missing or not an integer reads as zero, so an absent map means all zeros.
std::int64_t count_of(const Json& counts, std::string_view key) {
  return integer_value(member(counts, key)).value_or(0);
}

bool integer_at_least(const Json* value, std::int64_t threshold) {
  auto number = integer_value(value);
  return number.has_value() && *number >= threshold;
}

// The streak value when the insights show a multi-day disk trend, else nullptr.
const Json* trend_streak(const Json& insights) {
  if (!insights.is_object() || insights.empty()) return nullptr;
  const Json* streak = member(insights, "disk_growth_streak_days");
  return integer_at_least(streak, kTrendDays) ? streak : nullptr;
}

// Views the timestamp as story order compares it; `scratch` holds the text form of a timestamp
// that is not a string.
std::string_view timestamp_text(const Json& event, std::string& scratch) {
  const Json* timestamp = member(event, "timestamp");
  if (timestamp == nullptr) return {};
  if (timestamp->is_string()) return timestamp->get_ref<const std::string&>();
  scratch = text_form(*timestamp);
  return scratch;
}

// Tracks the first event of one kind in story order. Taking only strictly smaller keys keeps
// the earliest of equal events, so the result is the head of a stable sort, found without
// sorting a day that may hold a very large number of events.
class StoryFirst {
 public:
  void consider(const Json& event, int rank) {
    if (event_ != nullptr && rank < rank_) return;
    std::string scratch;
    std::string_view timestamp = timestamp_text(event, scratch);
    if (event_ == nullptr || rank > rank_ || timestamp < timestamp_) {
      event_ = &event;
      rank_ = rank;
      timestamp_.assign(timestamp);
    }
  }
  const Json* event() const { return event_; }

 private:
  const Json* event_ = nullptr;
  int rank_ = 0;
  std::string timestamp_;
};

struct LoadKinds {
  bool any = false;
  bool cpu = false;
  bool memory = false;
};

void note_load(LoadKinds& kinds, const Json& event, std::string_view type) {
  if (type != "resource_warning" || !string_equals(member(event, "source"), "pulsewell")) return;
  kinds.any = true;
  const Json* kind = data_member(event, "type");
  if (string_equals(kind, "cpu_high")) kinds.cpu = true;
  if (string_equals(kind, "memory_high")) kinds.memory = true;
}

std::optional<std::string> load_line(const LoadKinds& kinds) {
  if (!kinds.any) return std::nullopt;
  if (kinds.cpu && kinds.memory) return "There were signs of heavier CPU and memory load today.";
  if (kinds.cpu) return "There were signs of heavier CPU load today.";
  if (kinds.memory) return "There were signs of heavier memory load today.";
  return "There were signs of heavier system load today.";
}

// What the speaking rule needs to know about one meaningful event.
struct SpeakingFacts {
  bool warning = false;
  bool full_disk = false;
  std::size_t network_drops = 0;

  void note(const Json& event, int rank, const std::string* type) {
    if (rank == kWarningRank) warning = true;
    if (type == nullptr) return;
    if (*type == "network_disconnect") ++network_drops;
    if (!full_disk && *type == "disk_usage_change" &&
        integer_at_least(data_member(event, "current_percent"), kSpeakDiskPercent)) {
      full_disk = true;
    }
  }
  bool speaks() const { return warning || full_disk || network_drops >= kSpeakNetworkDrops; }
};

}  // namespace

int severity_rank(const Json& event) {
  const std::string* severity = string_member(event, "severity");
  if (severity == nullptr) return 0;
  auto it = SEVERITY_RANK.find(*severity);
  return it == SEVERITY_RANK.end() ? 0 : it->second;
}

bool is_meaningful(const Json& event) { return meaningful_rank(event) != 0; }

std::pair<int, std::string> _event_sort_key(const Json& event) {
  std::string scratch;
  return {-severity_rank(event), std::string(timestamp_text(event, scratch))};
}

bool should_speak(const Events& events) {
  SpeakingFacts facts;
  for (const Json& event : events) {
    int rank = meaningful_rank(event);
    if (rank == 0) continue;
    facts.note(event, rank, string_member(event, "type"));
    if (facts.speaks()) return true;
  }
  return false;
}

std::optional<std::string> _pulsewell_load_line(const Events& events) {
  LoadKinds kinds;
  for (const Json& event : events) {
    const std::string* type = string_member(event, "type");
    if (type != nullptr) note_load(kinds, event, *type);
  }
  return load_line(kinds);
}

std::vector<std::string> build_story_lines(const Events& events, const Json& recent_counts,
                                           const Json& insights) {
  SpeakingFacts facts;
  StoryFirst warning, network, reboot, disk, config;
  LoadKinds kinds;
  for (const Json& event : events) {
    int rank = meaningful_rank(event);
    if (rank == 0) continue;
    const std::string* type = string_member(event, "type");
    facts.note(event, rank, type);
    if (rank == kWarningRank) warning.consider(event, rank);
    if (type == nullptr) continue;
    note_load(kinds, event, *type);
    if (*type == "network_disconnect") network.consider(event, rank);
    if (*type == "reboot_detected") reboot.consider(event, rank);
    if (*type == "disk_usage_change") disk.consider(event, rank);
    if (*type == "config_change") config.consider(event, rank);
  }
  const Json* streak = trend_streak(insights);
  if (!facts.speaks() && streak == nullptr) return {QUIET_LINE};

  std::vector<std::string> lines;
  if (warning.event() != nullptr) {
    lines.emplace_back("A change was detected that may need review.");
    lines.push_back(
        member_text(*warning.event(), "summary", "A warning-level change was recorded."));
  }
  if (auto line = load_line(kinds)) lines.push_back(std::move(*line));
  if (network.event() != nullptr) {
    const Json* data = member(*network.event(), "data");
    std::string interface =
        data == nullptr ? "the network" : member_text(*data, "interface", "the network");
    if (count_of(recent_counts, "network_disconnect") >= kRecentNetworkStoryDrops) {
      lines.push_back("There have been a few brief network interruptions on " + interface +
                      " over the last several days.");
    } else {
      lines.push_back("There were a few brief network interruptions on " + interface + ".");
    }
    lines.emplace_back("If you noticed slow loading or call drops, this likely explains it.");
  }
  if (reboot.event() != nullptr) {
    // A reason that is not text has no wording of its own, so it reads like no reason at all,
    // as it does in the report's reboot bullet.
    const Json* reason = data_member(*reboot.event(), "reason");
    if (!is_falsy(reason) && reason->is_string()) {
      lines.push_back("A reboot occurred, likely due to " +
                      to_lower(reason->get_ref<const std::string&>()) + ".");
    } else {
      lines.emplace_back("A system reboot was detected.");
    }
  }
  if (disk.event() != nullptr) {
    lines.push_back(member_text(*disk.event(), "summary", "Disk usage changed today."));
    lines.emplace_back("This is often normal after updates or large downloads.");
    if (streak != nullptr) {
      lines.push_back("Disk usage has increased steadily over the last " + text_form(*streak) +
                      " days.");
    }
  }
  if (warning.event() == nullptr && config.event() != nullptr) {
    const Json* summary = member(*config.event(), "summary");
    if (!is_falsy(summary)) lines.push_back(text_form(*summary));
  }
  if (warning.event() != nullptr) {
    lines.emplace_back("A review is recommended when convenient.");
  } else {
    lines.emplace_back("No urgent issues detected based on today\xE2\x80\x99s changes.");
  }
  if (lines.size() > kMaxStoryLines) lines.resize(kMaxStoryLines);
  return lines;
}

std::vector<std::string> suggest_actions(const Events& events, const Json& recent_counts,
                                         const Json& insights) {
  const Json* first_network = nullptr;
  const Json* first_disk = nullptr;
  bool pulsewell_load = false;
  bool any_warning = false;
  for (const Json& event : events) {
    int rank = meaningful_rank(event);
    if (rank == 0) continue;
    if (rank == kWarningRank) any_warning = true;
    const std::string* type = string_member(event, "type");
    if (type == nullptr) continue;
    if (first_network == nullptr && *type == "network_disconnect") first_network = &event;
    if (first_disk == nullptr && *type == "disk_usage_change") first_disk = &event;
    if (!pulsewell_load && *type == "resource_warning" &&
        string_equals(member(event, "source"), "pulsewell")) {
      pulsewell_load = true;
    }
  }

  std::int64_t today_drops = 0;
  bool long_drop = false;
  if (first_network != nullptr) {
    today_drops = integer_value(data_member(*first_network, "count")).value_or(0);
    long_drop = integer_at_least(data_member(*first_network, "duration_seconds"), kLongDropSeconds);
  }

  std::vector<std::string> actions;
  if (count_of(recent_counts, "network_disconnect") >= kActionDrops ||
      today_drops >= kActionDrops || long_drop) {
    actions.emplace_back(
        "If network drops continue, restart your router and check whether your Wi-Fi signal "
        "strength is stable.");
  }
  if (first_disk != nullptr &&
      integer_at_least(data_member(*first_disk, "current_percent"), kActionDiskPercent) &&
      integer_at_least(member(insights, "disk_growth_streak_days"), kTrendDays)) {
    actions.emplace_back(
        "Disk usage is trending upward. When convenient, review large downloads and uninstall "
        "anything you no longer need.");
  }
  if (pulsewell_load &&
      count_of(recent_counts, "pulsewell_resource_warning") >= kActionRecentLoad) {
    actions.emplace_back(
        "If your system feels slow, close any heavy apps and consider a restart when convenient.");
  }
  if (any_warning) {
    actions.emplace_back("Review the warning-level change and confirm it was intended.");
  }
  if (actions.size() > kMaxActions) actions.resize(kMaxActions);
  return actions;
}

std::vector<std::string> explain_decision(const Events& events) {
  std::size_t meaningful = 0;
  bool any_warning = false;
  for (const Json& event : events) {
    int rank = meaningful_rank(event);
    if (rank == 0) continue;
    ++meaningful;
    if (rank == kWarningRank) any_warning = true;
  }
  std::vector<std::string> lines{"Meaningful events found: " + std::to_string(meaningful)};
  if (meaningful == 0) {
    lines.emplace_back("Stayed quiet because there were no notice/warning events.");
  } else if (any_warning) {
    lines.emplace_back("Spoke because at least one event was warning-level.");
  } else {
    lines.emplace_back("Spoke due to repeated or multi-day patterns.");
  }
  return lines;
}

}  // namespace hushlog::engine
