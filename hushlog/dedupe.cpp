#include "hushlog/dedupe.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "hushlog/engine.h"
#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"

namespace hushlog::dedupe {
namespace {

constexpr std::string_view kNetworkType = "network_disconnect";

// (severity rank, source rank, summary length in code points): the larger triple wins.
using Preference = std::tuple<int, int, std::size_t>;

Preference preference(const Json& event) {
  return {_sev_rank(event), _source_rank(event),
          code_point_count(member_text(event, "summary", ""))};
}

bool has_text(const Json& event, std::string_view key, std::string_view want) {
  const Json* value = member(event, key);
  if (value == nullptr) return false;
  // A string is its own text form; skipping the copy matters on runs of many events.
  return value->is_string() ? value->get_ref<const std::string&>() == want
                            : text_form(*value) == want;
}

// The rules work on pointers into the caller's list so that each surviving event is copied
// exactly once, into the result. The merged network event is the one event owned here.
struct WorkList {
  std::vector<const Json*> items;
  std::optional<Json> merged;
};

WorkList work_list_of(const Events& events) {
  WorkList work;
  work.items.reserve(events.size());
  for (const Json& event : events) work.items.push_back(&event);
  return work;
}

Events copy_out(WorkList& work) {
  Events out;
  out.reserve(work.items.size());
  for (const Json* event : work.items) {
    if (work.merged && event == &*work.merged) {
      out.push_back(std::move(*work.merged));
    } else {
      out.push_back(*event);
    }
  }
  return out;
}

// Returns the interface shared by every network event that names one; none when no event
// names one or two of them disagree.
std::optional<std::string> common_interface(const std::vector<const Json*>& network) {
  std::optional<std::string> common;
  for (const Json* event : network) {
    const Json* value = data_member(*event, "interface");
    if (value == nullptr || !value->is_string()) continue;
    std::string name = trim(value->get_ref<const std::string&>());
    if (name.empty()) continue;
    if (!common) {
      common = std::move(name);
    } else if (*common != name) {
      return std::nullopt;
    }
  }
  return common;
}

void merge_network(WorkList& work, std::vector<std::string>& notes) {
  std::vector<const Json*> network;
  std::vector<const Json*> others;
  for (const Json* event : work.items) {
    (has_text(*event, "type", kNetworkType) ? network : others).push_back(event);
  }
  if (network.size() < 2) return;

  std::optional<std::string> interface = common_interface(network);
  const Json* base = network.front();
  Preference base_preference = preference(*base);
  for (std::size_t i = 1; i < network.size(); ++i) {
    Preference candidate = preference(*network[i]);
    if (candidate > base_preference) {
      base = network[i];
      base_preference = candidate;
    }
  }

  Json merged = *base;
  merged["summary"] =
      interface ? "There were a few brief network interruptions on " + *interface + "."
                : std::string("There were a few brief network interruptions.");
  const Json* base_data = member(*base, "data");
  // A data value that is not an object cannot carry the count; validated events never have one.
  Json data = base_data != nullptr && base_data->is_object() ? *base_data : Json::object();
  data["count"] = network.size();
  if (interface) data["interface"] = *interface;
  merged["data"] = std::move(data);

  work.merged = std::move(merged);
  others.push_back(&*work.merged);
  work.items = std::move(others);
  notes.push_back("Merged " + std::to_string(network.size()) +
                  " network_disconnect events into 1.");
}

// Removes the events that `doomed` selects and returns how many went.
template <typename Predicate>
std::size_t remove_events(WorkList& work, Predicate doomed) {
  auto kept = std::stable_partition(work.items.begin(), work.items.end(),
                                    [&](const Json* event) { return !doomed(*event); });
  std::size_t removed = static_cast<std::size_t>(work.items.end() - kept);
  work.items.erase(kept, work.items.end());
  return removed;
}

bool any_event(const WorkList& work, bool (*matches)(const Json&)) {
  return std::any_of(work.items.begin(), work.items.end(),
                     [&](const Json* event) { return matches(*event); });
}

void apply_reboot_rule(WorkList& work, std::vector<std::string>& notes) {
  if (!any_event(work, [](const Json& e) { return has_text(e, "type", "reboot_detected"); })) {
    return;
  }
  std::size_t removed = remove_events(work, [](const Json& e) {
    return has_text(e, "source", "pulsewell") && has_text(e, "type", "uptime_issue");
  });
  if (removed > 0) {
    notes.push_back("Removed " + std::to_string(removed) +
                    " pulsewell uptime_issue events because reboot_detected exists.");
  }
}

void apply_driftmark_startup_rule(WorkList& work, std::vector<std::string>& notes) {
  bool startup_change = any_event(work, [](const Json& e) {
    const Json* category = data_member(e, "category");
    return has_text(e, "source", "driftmark") && has_text(e, "type", "config_change") &&
           category != nullptr && *category == "startup";
  });
  if (!startup_change) return;
  std::size_t removed = remove_events(
      work, [](const Json& e) { return has_text(e, "type", "startup_setting_changed"); });
  if (removed > 0) {
    notes.push_back("Removed " + std::to_string(removed) +
                    " manual startup_setting_changed events because Driftmark startup changes "
                    "exist.");
  }
}

// Joins the three key parts with their lengths in front, so that no two different triples
// can produce the same text whatever the parts contain.
std::string event_key(const Json& event) {
  std::string key;
  for (std::string part : {member_text(event, "type", ""), member_text(event, "source", ""),
                           trim(member_text(event, "summary", ""))}) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  }
  return key;
}

void merge_by_key(WorkList& work) {
  std::vector<const Json*> kept;
  std::vector<Preference> kept_preference;
  std::unordered_map<std::string, std::size_t> slot_of_key;
  slot_of_key.reserve(work.items.size());
  for (const Json* event : work.items) {
    auto [it, inserted] = slot_of_key.try_emplace(event_key(*event), kept.size());
    Preference candidate = preference(*event);
    if (inserted) {
      kept.push_back(event);
      kept_preference.push_back(candidate);
    } else if (candidate > kept_preference[it->second]) {
      kept[it->second] = event;
      kept_preference[it->second] = candidate;
    }
  }
  work.items = std::move(kept);
}

void sort_by_severity_and_time(WorkList& work) {
  struct Entry {
    int rank;
    std::string timestamp;
    const Json* event;
  };
  std::vector<Entry> entries;
  entries.reserve(work.items.size());
  for (const Json* event : work.items) {
    entries.push_back({_sev_rank(*event), member_text(*event, "timestamp", ""), event});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    return a.timestamp < b.timestamp;
  });
  for (std::size_t i = 0; i < entries.size(); ++i) work.items[i] = entries[i].event;
}

}  // namespace

int _sev_rank(const Json& event) {
  std::string severity = member_text(event, "severity", "info");
  auto it = engine::SEVERITY_RANK.find(severity);
  return it == engine::SEVERITY_RANK.end() ? 0 : it->second;
}

int _source_rank(const Json& event) {
  std::string source = member_text(event, "source", "manual");
  if (source == "driftmark") return 3;
  if (source == "pulsewell") return 2;
  if (source == "manual") return 1;
  return 0;
}

const Json& _better_event(const Json& a, const Json& b) {
  return preference(b) > preference(a) ? b : a;
}

std::pair<Events, std::vector<std::string>> _merge_network_disconnects(const Events& events) {
  WorkList work = work_list_of(events);
  std::vector<std::string> notes;
  merge_network(work, notes);
  return {copy_out(work), std::move(notes)};
}

DedupeResult dedupe_events(const Events& events) {
  WorkList work = work_list_of(events);
  std::vector<std::string> notes;
  merge_network(work, notes);
  apply_reboot_rule(work, notes);
  apply_driftmark_startup_rule(work, notes);
  merge_by_key(work);
  sort_by_severity_and_time(work);
  if (work.items.size() != events.size()) {
    notes.push_back("Dedupe reduced events from " + std::to_string(events.size()) + " to " +
                    std::to_string(work.items.size()) + ".");
  }
  return DedupeResult{copy_out(work), std::move(notes)};
}

}  // namespace hushlog::dedupe
