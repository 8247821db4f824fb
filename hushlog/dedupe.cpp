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
using Preference = std::tuple<int, int, std::size_t>;

// The text form of one member of an event, or nothing when the event lacks it. An optional
// view would do, but this is a third smaller and a run holds one per field and event.
class FieldText {
 public:
  FieldText() = default;
  FieldText(std::string_view text) : data_(text.data()), size_(text.size()) {}
  explicit operator bool() const { return data_ != nullptr; }
  std::string_view operator*() const { return {data_, size_}; }
  std::string_view value_or(std::string_view fallback) const { return *this ? **this : fallback; }

 private:
  // Never null for a present member: the text of a string or a stored text form.
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// What the rules read of one event, gathered in a single walk over its members: a run may
// hold a very large number of events, and visiting each event's members once per rule cost
// more than the rules themselves.
struct Facts {
  const Json* event = nullptr;
  FieldText type;
  FieldText source;
  FieldText summary;
  FieldText timestamp;
  Preference preference;

  bool type_is(std::string_view want) const { return type && *type == want; }
  bool source_is(std::string_view want) const { return source && *source == want; }
};

// Returns the field that `key` names among those the rules read, or nullptr for any other.
// Keys are told apart by length first: each event's members are matched against these.
FieldText* field_named(Facts& facts, FieldText& severity, const std::string& key) {
  switch (key.size()) {
    case 4:
      return key == "type" ? &facts.type : nullptr;
    case 6:
      return key == "source" ? &facts.source : nullptr;
    case 7:
      return key == "summary" ? &facts.summary : nullptr;
    case 8:
      return key == "severity" ? &severity : nullptr;
    case 9:
      return key == "timestamp" ? &facts.timestamp : nullptr;
    default:
      return nullptr;
  }
}

// Holds the text forms of members that are not strings (a string is its own text form, so
// most events need nothing here); a deque keeps the views into it valid as it grows.
using TextStore = std::deque<std::string>;

std::string_view text_view(const Json& value, TextStore& store) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  return store.emplace_back(text_form(value));
}

Facts facts_of(const Json& event, TextStore& store) {
  Facts facts;
  facts.event = &event;
  FieldText severity;
  if (event.is_object()) {
    for (const auto& [key, value] : *event.get_ptr<const Json::object_t*>()) {
      if (FieldText* field = field_named(facts, severity, key)) *field = text_view(value, store);
    }
  }
  facts.preference = {severity_rank_of(severity.value_or("info")),
                      source_rank_of(facts.source.value_or("manual")),
                      code_point_count(facts.summary.value_or(""))};
  return facts;
}

Preference preference(const Json& event) {
  TextStore store;
  return facts_of(event, store).preference;
}

// The rules work on the facts of events in the caller's list so that each surviving event is
// copied (or moved) exactly once, into the result. The merged network event is the one event
// owned here.
struct WorkList {
  std::vector<Facts> items;
  std::optional<Json> merged;
  TextStore store;
};

void fill_work_list(WorkList& work, const Events& events) {
  work.items.reserve(events.size());
  for (const Json& event : events) work.items.push_back(facts_of(event, work.store));
}

// Returns the surviving events, moved out of `movable` when it holds them (each survivor is
// listed once) and copied otherwise.
Events copy_out(WorkList& work, Events* movable = nullptr) {
  Events out;
  out.reserve(work.items.size());
  for (const Facts& facts : work.items) {
    const Json* event = facts.event;
    if (work.merged && event == &*work.merged) {
      out.push_back(std::move(*work.merged));
    } else if (movable != nullptr) {
      out.push_back(std::move((*movable)[static_cast<std::size_t>(event - movable->data())]));
    } else {
      out.push_back(*event);
    }
  }
  return out;
}

// Returns the interface shared by every network event that names one; none when no event
// names one or two of them disagree.
std::optional<std::string> common_interface(const std::vector<const Facts*>& network) {
  std::optional<std::string> common;
  for (const Facts* facts : network) {
    const Json* value = data_member(*facts->event, "interface");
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
  std::vector<const Facts*> network;
  for (const Facts& facts : work.items) {
    if (facts.type_is(kNetworkType)) network.push_back(&facts);
  }
  if (network.size() < 2) return;

  std::optional<std::string> interface = common_interface(network);
  const Facts* base = network.front();
  for (std::size_t i = 1; i < network.size(); ++i) {
    if (network[i]->preference > base->preference) base = network[i];
  }

  Json merged = *base->event;
  merged["summary"] =
      interface ? "There were a few brief network interruptions on " + *interface + "."
                : std::string("There were a few brief network interruptions.");
  const Json* base_data = member(*base->event, "data");
  // A data value that is not an object cannot carry the count; validated events never have one.
  Json data = base_data != nullptr && base_data->is_object() ? *base_data : Json::object();
  data["count"] = network.size();
  if (interface) data["interface"] = *interface;
  merged["data"] = std::move(data);
  std::size_t merged_count = network.size();

  work.merged = std::move(merged);
  std::erase_if(work.items, [](const Facts& facts) { return facts.type_is(kNetworkType); });
  work.items.push_back(facts_of(*work.merged, work.store));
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
  if (!any_event(work, [](const Facts& e) { return e.type_is("reboot_detected"); })) return;
  std::size_t removed = remove_events(
      work, [](const Facts& e) { return e.source_is("pulsewell") && e.type_is("uptime_issue"); });
  if (removed > 0) {
    notes.push_back("Removed " + std::to_string(removed) +
                    " pulsewell uptime_issue events because reboot_detected exists.");
  }
}

void apply_driftmark_startup_rule(WorkList& work, std::vector<std::string>& notes) {
  bool startup_change = any_event(work, [](const Facts& e) {
    if (!e.source_is("driftmark") || !e.type_is("config_change")) return false;
    const Json* category = data_member(*e.event, "category");
    return category != nullptr && *category == "startup";
  });
  if (!startup_change) return;
  std::size_t removed =
      remove_events(work, [](const Facts& e) { return e.type_is("startup_setting_changed"); });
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
  std::vector<Facts> kept;
  std::unordered_map<EventKey, std::size_t, EventKeyHash> slot_of_key;
  slot_of_key.reserve(work.items.size());
  for (const Facts& facts : work.items) {
    std::string_view summary = facts.summary.value_or("");
    EventKey key{facts.type.value_or(""), facts.source.value_or(""),
                 plainly_trimmed(summary) ? summary : work.store.emplace_back(trim(summary))};
    auto [it, inserted] = slot_of_key.try_emplace(key, kept.size());
    if (inserted) {
      kept.push_back(facts);
    } else if (facts.preference > kept[it->second].preference) {
      kept[it->second] = facts;
    }
  }
  work.items = std::move(kept);
}

void sort_by_severity_and_time(WorkList& work) {
  std::stable_sort(work.items.begin(), work.items.end(), [](const Facts& a, const Facts& b) {
    int a_rank = std::get<0>(a.preference);
    int b_rank = std::get<0>(b.preference);
    if (a_rank != b_rank) return a_rank > b_rank;
    return a.timestamp.value_or("") < b.timestamp.value_or("");
  });
}

DedupeResult run_rules(const Events& events, Events* movable) {
  WorkList work;
  fill_work_list(work, events);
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
  return DedupeResult{copy_out(work, movable), std::move(notes)};
}

}  // namespace

int _sev_rank(const Json& event) { return std::get<0>(preference(event)); }

int _source_rank(const Json& event) { return std::get<1>(preference(event)); }

const Json& _better_event(const Json& a, const Json& b) {
  return preference(b) > preference(a) ? b : a;
}

std::pair<Events, std::vector<std::string>> _merge_network_disconnects(const Events& events) {
  WorkList work;
  fill_work_list(work, events);
  std::vector<std::string> notes;
  merge_network(work, notes);
  return {copy_out(work), std::move(notes)};
}

DedupeResult dedupe_events(const Events& events) { return run_rules(events, nullptr); }

DedupeResult dedupe_events(Events&& events) { return run_rules(events, &events); }

}  // namespace hushlog::dedupe
