#include "hushlog/dedupe.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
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

int severity_rank_of(std::string_view severity) {
  auto it = engine::SEVERITY_RANK.find(severity);
  return it == engine::SEVERITY_RANK.end() ? 0 : it->second;
}

int source_rank_of(std::string_view source) {
  if (source == "driftmark") return 3;
  if (source == "pulsewell") return 2;
  if (source == "manual") return 1;
  return 0;
}

// (severity rank, source rank, summary length in code points): the larger triple wins.
using Preference = std::tuple<std::uint8_t, std::uint8_t, std::uint32_t>;

Preference preference(const Event& event) {
  return {static_cast<std::uint8_t>(severity_rank_of(event.severity().text_or("info"))),
          static_cast<std::uint8_t>(source_rank_of(event.source().text_or("manual"))),
          // A summary is one field of an event record, which is limited to 512 MB.
          static_cast<std::uint32_t>(code_point_count(event.summary().text_or("")))};
}

// One event the rules still hold. A large day holds one per event while the rules run, so it
// is only a pointer; preferences are worked out where they are compared.
using Item = const Event*;

// The rules work on pointers to the caller's records, so each survivor is copied once, into
// the result. The merged network event is the one event made here.
struct WorkList {
  std::vector<Item> items;
  DedupedRecords result;
};

void fill_work_list(WorkList& work, const EventRecords& events) {
  work.items.reserve(events.size());
  for (const Event& event : events) work.items.push_back(&event);
}

void copy_out(WorkList& work) {
  work.result.events.reserve(work.items.size());
  for (Item item : work.items) work.result.events.push_back(*item);
}

// Returns the interface shared by every network event that names one; none when no event
// names one or two of them disagree.
std::optional<std::string> common_interface(const std::vector<const Event*>& network) {
  std::optional<std::string> common;
  for (const Event* event : network) {
    std::optional<Json> value = event_data_member(*event, "interface");
    if (!value || !value->is_string()) continue;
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
  std::vector<const Event*> network;
  for (Item item : work.items) {
    if (item->type().is(kNetworkType)) network.push_back(item);
  }
  if (network.size() < 2) return;

  std::optional<std::string> interface = common_interface(network);
  const Event* base = network.front();
  Preference base_preference = preference(*base);
  for (std::size_t i = 1; i < network.size(); ++i) {
    Preference candidate = preference(*network[i]);
    if (candidate > base_preference) {
      base = network[i];
      base_preference = candidate;
    }
  }

  DedupedRecords& result = work.result;
  Event merged = *base;
  merged.set(Event::kSummary,
             Field::string(result.texts.store(
                 interface ? "There were a few brief network interruptions on " + *interface + "."
                           : std::string("There were a few brief network interruptions."))));
  Json base_data = event_data(*base);
  // A data value that is not an object cannot carry the count; validated events never have one.
  Json data = base_data.is_object() ? std::move(base_data) : Json::object();
  data["count"] = network.size();
  if (interface) data["interface"] = *interface;
  result.merged_data = std::make_unique<Json>(std::move(data));
  merged.data_value = result.merged_data.get();
  merged.set_data_text({});
  result.merged = std::make_unique<Event>(merged);
  std::size_t merged_count = network.size();

  std::erase_if(work.items, [](Item item) { return item->type().is(kNetworkType); });
  work.items.push_back(result.merged.get());
  notes.push_back("Merged " + std::to_string(merged_count) + " network_disconnect events into 1.");
}

// Removes the events that `doomed` selects and returns how many went.
template <typename Predicate>
std::size_t remove_events(WorkList& work, Predicate doomed) {
  return std::erase_if(work.items, doomed);
}

template <typename Predicate>
bool any_event(const WorkList& work, Predicate matches) {
  return std::any_of(work.items.begin(), work.items.end(), matches);
}

void apply_reboot_rule(WorkList& work, std::vector<std::string>& notes) {
  if (!any_event(work, [](Item e) { return e->type().is("reboot_detected"); })) return;
  std::size_t removed = remove_events(
      work, [](Item e) { return e->source().is("pulsewell") && e->type().is("uptime_issue"); });
  if (removed > 0) {
    notes.push_back("Removed " + std::to_string(removed) +
                    " pulsewell uptime_issue events because reboot_detected exists.");
  }
}

void apply_driftmark_startup_rule(WorkList& work, std::vector<std::string>& notes) {
  bool startup_change = any_event(work, [](Item e) {
    if (!e->source().is("driftmark") || !e->type().is("config_change")) return false;
    std::optional<Json> category = event_data_member(*e, "category");
    return category && *category == "startup";
  });
  if (!startup_change) return;
  std::size_t removed =
      remove_events(work, [](Item e) { return e->type().is("startup_setting_changed"); });
  if (removed > 0) {
    notes.push_back("Removed " + std::to_string(removed) +
                    " manual startup_setting_changed events because Driftmark startup changes "
                    "exist.");
  }
}

// The text forms of (type, source, trimmed summary), each "" when absent: events with equal
// keys tell of the same happening.
struct EventKey {
  std::string_view type;
  std::string_view source;
  std::string_view summary;
  bool operator==(const EventKey&) const = default;
};

struct EventKeyHash {
  std::size_t operator()(const EventKey& key) const {
    std::hash<std::string_view> hash;
    std::size_t h = hash(key.type);
    h = h * 31 + hash(key.source);
    return h * 31 + hash(key.summary);
  }
};

// True when `text` has nothing that trim would remove: it starts and ends with visible ASCII.
bool plainly_trimmed(std::string_view text) {
  auto visible = [](char c) { return c > ' ' && c < '\x7F'; };
  return text.empty() || (visible(text.front()) && visible(text.back()));
}

void merge_by_key(WorkList& work) {
  // The event in each key's place, with its preference: repeats are compared against it.
  std::vector<std::pair<Item, Preference>> kept;
  // Not sized for every event up front: a large day usually repeats itself, and the table
  // would be memory the run touches.
  std::unordered_map<EventKey, std::size_t, EventKeyHash> slot_of_key;
  // Holds the few trimmed summaries that differ from the event's own text.
  std::deque<std::string> trimmed;
  for (Item item : work.items) {
    const Event& event = *item;
    std::string_view summary = event.summary().text();
    EventKey key{event.type().text(), event.source().text(),
                 plainly_trimmed(summary) ? summary : trimmed.emplace_back(trim(summary))};
    auto [it, inserted] = slot_of_key.try_emplace(key, kept.size());
    if (inserted) {
      kept.emplace_back(item, preference(event));
    } else if (Preference candidate = preference(event); candidate > kept[it->second].second) {
      kept[it->second] = {item, candidate};
    }
  }
  work.items.clear();
  for (const auto& [item, unused] : kept) work.items.push_back(item);
}

void sort_by_severity_and_time(WorkList& work) {
  // Each event's rank is looked up once rather than at every comparison.
  std::vector<std::pair<int, Item>> ranked;
  ranked.reserve(work.items.size());
  for (Item item : work.items) {
    ranked.emplace_back(severity_rank_of(item->severity().text_or("info")), item);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second->timestamp().text() < b.second->timestamp().text();
  });
  for (std::size_t i = 0; i < ranked.size(); ++i) work.items[i] = ranked[i].second;
}

// Returns the JSON events of `result`: each one the input event it was made from, moved out
// of `movable` when given and copied otherwise; the merged event gets its summary and data.
Events json_events(const DedupedRecords& result, const Events& events, Events* movable) {
  Events out;
  out.reserve(result.events.size());
  for (const Event& record : result.events) {
    if (movable != nullptr) {
      out.push_back(std::move((*movable)[record.index]));
    } else {
      out.push_back(events[record.index]);
    }
    if (result.merged_data != nullptr && record.data_value == result.merged_data.get()) {
      out.back()["summary"] = std::string(record.summary().text());
      out.back()["data"] = *record.data_value;
    }
  }
  return out;
}

DedupeResult run_on_json(const Events& events, Events* movable) {
  EventList records = events_of(events);
  DedupedRecords result = dedupe_events(records.events);
  Events out = json_events(result, events, movable);
  return DedupeResult{std::move(out), std::move(result.notes)};
}

}  // namespace

int _sev_rank(const Json& event) {
  TextArena texts;
  return std::get<0>(preference(event_of(event, texts)));
}

int _source_rank(const Json& event) {
  TextArena texts;
  return std::get<1>(preference(event_of(event, texts)));
}

const Json& _better_event(const Json& a, const Json& b) {
  TextArena texts;
  return preference(event_of(b, texts)) > preference(event_of(a, texts)) ? b : a;
}

std::pair<Events, std::vector<std::string>> _merge_network_disconnects(const Events& events) {
  EventList records = events_of(events);
  WorkList work;
  fill_work_list(work, records.events);
  std::vector<std::string> notes;
  merge_network(work, notes);
  copy_out(work);
  return {json_events(work.result, events, nullptr), std::move(notes)};
}

DedupedRecords dedupe_events(const EventRecords& events) {
  WorkList work;
  fill_work_list(work, events);
  std::vector<std::string>& notes = work.result.notes;
  merge_network(work, notes);
  apply_reboot_rule(work, notes);
  apply_driftmark_startup_rule(work, notes);
  merge_by_key(work);
  sort_by_severity_and_time(work);
  if (work.items.size() != events.size()) {
    notes.push_back("Dedupe reduced events from " + std::to_string(events.size()) + " to " +
                    std::to_string(work.items.size()) + ".");
  }
  copy_out(work);
  return std::move(work.result);
}

DedupeResult dedupe_events(const Events& events) { return run_on_json(events, nullptr); }

DedupeResult dedupe_events(Events&& events) { return run_on_json(events, &events); }

}  // namespace hushlog::dedupe
