// Reduces a run's valid events to one event per happening, sorted by severity and time.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hushlog/event.h"
#include "hushlog/json.h"

namespace hushlog::dedupe {

// The deduplicated events in their final order and the notes saying what changed.
struct DedupeResult {
  const Events events;
  const std::vector<std::string> notes;
};

// The deduplicated records in their final order and the notes. The records refer to the texts
// of the list they came from, which must outlive them, except the merged network event, whose
// summary and data are held here.
struct DedupedRecords {
  EventRecords events;
  std::vector<std::string> notes;
  TextArena texts;
  std::unique_ptr<Json> merged_data;
  std::unique_ptr<Event> merged;
};

// Returns the deduplicated records of `events` with the notes of the rules that applied, in the
// order the rules ran. This is the one implementation; the JSON forms below read through it.
DedupedRecords dedupe_events(const EventRecords& events);

// Returns the deduplicated events of `events` (never changed) with the notes of the rules
// that applied, in the order the rules ran.
DedupeResult dedupe_events(const Events& events);

// Returns the same as above, moving the surviving events out of `events` instead of copying
// them; `events` is left valid but unspecified. For a run that has no further use for its list.
DedupeResult dedupe_events(Events&& events);

// Returns the events after merging all network_disconnect events into one, with its notes.
std::pair<Events, std::vector<std::string>> _merge_network_disconnects(const Events& events);

// Returns whichever of `a` (earlier) and `b` (later) is preferred; `a` on a tie.
const Json& _better_event(const Json& a, const Json& b);

// Returns the rank of the text form of `severity` ("info" when absent): warning 2, notice 1,
// anything else 0.
int _sev_rank(const Json& event);
// Returns the rank of the text form of `source` ("manual" when absent): driftmark 3,
// pulsewell 2, manual 1, anything else 0.
int _source_rank(const Json& event);

}  // namespace hushlog::dedupe
