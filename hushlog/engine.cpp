/*
 * Decides whether a day's events are worth telling and builds the wording for it. should_speak,
 * build_story_lines, suggest_actions and explain_decision each read the events in one pass and
 * look only at notice and warning events. Story lines and actions also draw on recent_counts, a
 * map of per-type counts over recent days, and on insights, whose disk_growth_streak_days marks a
 * multi-day disk trend. Each function has a JSON form that wraps the list in records through
 * on_records and calls the record form, so every rule is written once.
 */
#include "hushlog/engine.h"

#include <string_view>

#include "hushlog/event.h"
#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"

namespace hushlog::engine {
namespace {

// These ranks apply to meaningful events only; any other severity ranks 0 and every rule below
// skips it.
constexpr int kNoticeRank = 1;
constexpr int kWarningRank = 2;
// Disk usage makes the day speak from 85 percent, while the disk action needs only 80 percent
// together with a three-day growth streak.
constexpr std::int64_t kSpeakDiskPercent = 85;
constexpr std::int64_t kActionDiskPercent = 80;
constexpr std::int64_t kTrendDays = 3;
// Two meaningful network_disconnect events make the day speak. The router action needs three
// drops, counted today or in recent_counts, or one drop lasting 60 seconds or more.
constexpr std::size_t kSpeakNetworkDrops = 2;
constexpr std::int64_t kRecentNetworkStoryDrops = 2;
constexpr std::int64_t kActionDrops = 3;
constexpr std::int64_t kLongDropSeconds = 60;
constexpr std::int64_t kActionRecentLoad = 3;
// These are the caps on the story lines and suggested actions that are returned.
constexpr std::size_t kMaxStoryLines = 10;
constexpr std::size_t kMaxActions = 3;

// The severity rank of a meaningful event, or 0 for an event that is not meaningful.
int meaningful_rank(const Event& event) {
  // Only the exact texts warning and notice count; any other value ranks 0.
  if (event.severity().is("warning")) return kWarningRank;
  if (event.severity().is("notice")) return kNoticeRank;
  return 0;
}

// A count that is missing or not an integer reads as zero, so an absent map means all zeros.
std::int64_t count_of(const Json& counts, std::string_view key) {
  return integer_value(member(counts, key)).value_or(0);
}

bool integer_at_least(const Json* value, std::int64_t threshold) {
  // A missing value, or one that is not an integer, never passes, whatever the threshold.
  auto number = integer_value(value);
  return number.has_value() && *number >= threshold;
}

// The streak value when the insights show a multi-day disk trend, else nullptr.
const Json* trend_streak(const Json& insights) {
  // A non-object or empty insights value has no streak; a streak of 2 days is not yet a trend,
  // while 3 is.
  if (!insights.is_object() || insights.empty()) return nullptr;
  const Json* streak = member(insights, "disk_growth_streak_days");
  return integer_at_least(streak, kTrendDays) ? streak : nullptr;
}

// Tracks the first event of one kind in story order. Taking only strictly smaller keys keeps
// the earliest of equal events, so the result is the head of a stable sort, found without
// sorting a day that may hold a very large number of events.
class StoryFirst {
 public:
  void consider(const Event& event, int rank) {
    if (event_ != nullptr && rank < rank_) return;
    std::string_view timestamp = event.timestamp().text();
    // A later warning replaces an earlier notice because a higher rank wins regardless of time.
    // Between events of equal rank the smaller timestamp text wins, and an equal timestamp keeps
    // the one seen first.
    if (event_ == nullptr || rank > rank_ || timestamp < event_->timestamp().text()) {
      event_ = &event;
      rank_ = rank;
    }
  }
  const Event* event() const { return event_; }

 private:
  const Event* event_ = nullptr;
  int rank_ = 0;
};

struct LoadKinds {
  bool any = false;
  bool cpu = false;
  bool memory = false;
};

void note_load(LoadKinds& kinds, const Event& event) {
  if (!event.type().is("resource_warning") || !event.source().is("pulsewell")) return;
  kinds.any = true;
  // The kind is read from the data's type member. A load event with neither kind still sets any,
  // which yields the generic system-load line.
  std::optional<Json> kind = event_data_member(event, "type");
  if (kind == "cpu_high") kinds.cpu = true;
  if (kind == "memory_high") kinds.memory = true;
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

  void note(const Event& event, int rank) {
    if (rank == kWarningRank) warning = true;
    if (event.type().is("network_disconnect")) ++network_drops;
    // A current_percent of 85 or more marks a full disk; once it is set, the data lookup is
    // skipped for later events.
    if (!full_disk && event.type().is("disk_usage_change") &&
        integer_at_least(present(event_data_member(event, "current_percent")), kSpeakDiskPercent)) {
      full_disk = true;
    }
  }
  // A single warning speaks, and so do two notice-level network drops; a single notice-level drop
  // does not.
  bool speaks() const { return warning || full_disk || network_drops >= kSpeakNetworkDrops; }
};

// A JSON list is read through records that refer to it in place.
template <typename Result, typename Rule>
Result on_records(const Events& events, Rule rule) {
  EventList list = events_of(events);
  // The records refer into the JSON list, so they are used only inside the rule, whose result is
  // returned by value.
  return rule(list.events);
}

}  // namespace

int severity_rank(const Event& event) {
  // Unlike meaningful_rank, this looks the text up in the full SEVERITY_RANK table; a non-text
  // severity ranks 0.
  if (!event.severity().is_string()) return 0;
  auto it = SEVERITY_RANK.find(event.severity().text());
  return it == SEVERITY_RANK.end() ? 0 : it->second;
}

int severity_rank(const Json& event) {
  TextArena texts;
  return severity_rank(event_of(event, texts));
}

bool is_meaningful(const Event& event) { return meaningful_rank(event) != 0; }

bool is_meaningful(const Json& event) {
  TextArena texts;
  return is_meaningful(event_of(event, texts));
}

std::pair<int, std::string> _event_sort_key(const Json& event) {
  TextArena texts;
  Event record = event_of(event, texts);
  // The rank is negated so that an ascending sort puts warnings before notices, then earlier
  // timestamps first.
  return {-severity_rank(record), std::string(record.timestamp().text())};
}

bool should_speak(const EventRecords& events) {
  SpeakingFacts facts;
  for (const Event& event : events) {
    int rank = meaningful_rank(event);
    if (rank == 0) continue;
    facts.note(event, rank);
    // Returns as soon as the facts suffice, so a day with an early warning is not read to its end.
    if (facts.speaks()) return true;
  }
  return false;
}

bool should_speak(const Events& events) {
  return on_records<bool>(events,
                          [](const EventRecords& records) { return should_speak(records); });
}

std::optional<std::string> _pulsewell_load_line(const Events& events) {
  return on_records<std::optional<std::string>>(events, [](const EventRecords& records) {
    LoadKinds kinds;
    for (const Event& event : records) note_load(kinds, event);
    return load_line(kinds);
  });
}

std::vector<std::string> build_story_lines(const EventRecords& events, const Json& recent_counts,
                                           const Json& insights) {
  SpeakingFacts facts;
  // Each StoryFirst keeps the first event of its kind by rank, then time; warning only ever sees
  // warning-rank events.
  StoryFirst warning, network, reboot, disk, config;
  LoadKinds kinds;
  for (const Event& event : events) {
    int rank = meaningful_rank(event);
    if (rank == 0) continue;
    facts.note(event, rank);
    if (rank == kWarningRank) warning.consider(event, rank);
    note_load(kinds, event);
    if (event.type().is("network_disconnect")) network.consider(event, rank);
    if (event.type().is("reboot_detected")) reboot.consider(event, rank);
    if (event.type().is("disk_usage_change")) disk.consider(event, rank);
    if (event.type().is("config_change")) config.consider(event, rank);
  }
  const Json* streak = trend_streak(insights);
  // A disk trend of three or more days makes the day speak even when no event would. Otherwise the
  // quiet line is the whole story.
  if (!facts.speaks() && streak == nullptr) return {QUIET_LINE};

  std::vector<std::string> lines;
  // The warning heading is followed by that event's summary, or by a fixed sentence when the
  // summary is absent.
  if (warning.event() != nullptr) {
    lines.emplace_back("A change was detected that may need review.");
    lines.emplace_back(warning.event()->summary().text_or("A warning-level change was recorded."));
  }
  if (auto line = load_line(kinds)) lines.push_back(std::move(*line));
  if (network.event() != nullptr) {
    std::optional<Json> name = event_data_member(*network.event(), "interface");
    // text_form turns an interface value that is not text into text; with no interface at all, the
    // line names the network in general.
    std::string interface = name ? text_form(*name) : "the network";
    // Two or more recent drops turn this into the multi-day wording; a recent count of 1 keeps the
    // today wording.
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
    std::optional<Json> reason = event_data_member(*reboot.event(), "reason");
    // A text reason is lowercased into the sentence: a reason of Windows Update reads "likely due
    // to windows update".
    if (!is_falsy(present(reason)) && reason->is_string()) {
      lines.push_back("A reboot occurred, likely due to " +
                      to_lower(reason->get_ref<const std::string&>()) + ".");
    } else {
      lines.emplace_back("A system reboot was detected.");
    }
  }
  if (disk.event() != nullptr) {
    lines.emplace_back(disk.event()->summary().text_or("Disk usage changed today."));
    lines.emplace_back("This is often normal after updates or large downloads.");
    // The streak line appears only alongside a disk event; a streak with no disk event makes the
    // day speak but adds no disk line.
    if (streak != nullptr) {
      lines.push_back("Disk usage has increased steadily over the last " + text_form(*streak) +
                      " days.");
    }
  }
  // The config summary is added only when no warning heads the story, and only when the summary is
  // present and not falsy.
  if (warning.event() == nullptr && config.event() != nullptr) {
    Field summary = config.event()->summary();
    if (summary.present() && !summary.falsy()) lines.emplace_back(summary.text());
  }
  if (warning.event() != nullptr) {
    lines.emplace_back("A review is recommended when convenient.");
  } else {
    lines.emplace_back("No urgent issues detected based on today\xE2\x80\x99s changes.");
  }
  if (lines.size() > kMaxStoryLines) lines.resize(kMaxStoryLines);
  return lines;
}

std::vector<std::string> build_story_lines(const Events& events, const Json& recent_counts,
                                           const Json& insights) {
  return on_records<std::vector<std::string>>(events, [&](const EventRecords& records) {
    return build_story_lines(records, recent_counts, insights);
  });
}

std::vector<std::string> suggest_actions(const EventRecords& events, const Json& recent_counts,
                                         const Json& insights) {
  // Unlike the story, these take the first matching event in list order, not by rank or time.
  const Event* first_network = nullptr;
  const Event* first_disk = nullptr;
  bool pulsewell_load = false;
  bool any_warning = false;
  for (const Event& event : events) {
    int rank = meaningful_rank(event);
    if (rank == 0) continue;
    if (rank == kWarningRank) any_warning = true;
    if (first_network == nullptr && event.type().is("network_disconnect")) first_network = &event;
    if (first_disk == nullptr && event.type().is("disk_usage_change")) first_disk = &event;
    if (event.type().is("resource_warning") && event.source().is("pulsewell"))
      pulsewell_load = true;
  }

  std::int64_t today_drops = 0;
  bool long_drop = false;
  if (first_network != nullptr) {
    // The count is read from the first network event's data, which a merged network event carries;
    // with no count, today's drops are 0.
    today_drops = integer_value(present(event_data_member(*first_network, "count"))).value_or(0);
    long_drop = integer_at_least(present(event_data_member(*first_network, "duration_seconds")),
                                 kLongDropSeconds);
  }

  std::vector<std::string> actions;
  // For example, a recent count of 1 with a today count of 3 triggers the router advice, and so
  // would a single 60-second drop.
  if (count_of(recent_counts, "network_disconnect") >= kActionDrops ||
      today_drops >= kActionDrops || long_drop) {
    actions.emplace_back(
        "If network drops continue, restart your router and check whether your Wi-Fi signal "
        "strength is stable.");
  }
  // This needs both a disk at 80 percent or more and a streak of at least three days, with
  // insights read directly.
  if (first_disk != nullptr &&
      integer_at_least(present(event_data_member(*first_disk, "current_percent")),
                       kActionDiskPercent) &&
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
  // When all four actions apply, the cap of three drops the warning review, since it is added
  // last.
  if (actions.size() > kMaxActions) actions.resize(kMaxActions);
  return actions;
}

std::vector<std::string> suggest_actions(const Events& events, const Json& recent_counts,
                                         const Json& insights) {
  return on_records<std::vector<std::string>>(events, [&](const EventRecords& records) {
    return suggest_actions(records, recent_counts, insights);
  });
}

std::vector<std::string> explain_decision(const EventRecords& events) {
  std::size_t meaningful = 0;
  bool any_warning = false;
  for (const Event& event : events) {
    int rank = meaningful_rank(event);
    if (rank == 0) continue;
    ++meaningful;
    if (rank == kWarningRank) any_warning = true;
  }
  std::vector<std::string> lines{"Meaningful events found: " + std::to_string(meaningful)};
  // The reason lines depend only on these counts: any meaningful event with no warning gives the
  // pattern line.
  if (meaningful == 0) {
    lines.emplace_back("Stayed quiet because there were no notice/warning events.");
  } else if (any_warning) {
    lines.emplace_back("Spoke because at least one event was warning-level.");
  } else {
    lines.emplace_back("Spoke due to repeated or multi-day patterns.");
  }
  return lines;
}

std::vector<std::string> explain_decision(const Events& events) {
  return on_records<std::vector<std::string>>(
      events, [](const EventRecords& records) { return explain_decision(records); });
}

}  // namespace hushlog::engine
