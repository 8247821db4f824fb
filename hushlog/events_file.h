// Reads the manual events file into event records, validating each event as it is read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "hushlog/event.h"
#include "hushlog/json.h"

namespace hushlog {

// What a run takes from the manual events file.
struct ManualEvents {
  // The `date` member; no value when the file has none.
  std::optional<Json> date;
  // Entries of the `events` array, valid or not; 0 when it is absent or not an array.
  std::size_t loaded = 0;
  // The valid events in file order, each with its data kept as the JSON text of the file.
  EventList valid;
  // The skip lines of the invalid events, in file order (see schema::skip_lines).
  std::string skip_lines;
  // True when the file was parsed whole (see read_manual_events), which tests and benches
  // tell apart from the reading in place.
  bool parsed_whole = false;
};

// Returns the parsed manual events file at `path` as one JSON value. Throws Error "cannot read
// events file '{path}': {problem}" when it is missing, unreadable, not UTF-8 or not JSON, or
// when its top level is not an object.
Json load_events_document(const std::filesystem::path& path);

// Returns the events file at `path` read into records through load_events_document, each event
// passed through admit_event: the ordinary reading, which the reading in place must match.
// Throws as load_events_document does.
ManualEvents read_events_document(const std::filesystem::path& path);

// Returns the events file at `path` read into records. The file is read a slice at a time and
// each event is taken straight from its text, so that no value tree of the whole file is ever
// built and little of the file is held at once; a file that this reading cannot take as is (a
// fault, a repeated top-level key, an escaped key, a NUL byte) is read by read_events_document
// instead, so the results, and every error, are the same. Throws as load_events_document does.
ManualEvents read_manual_events(const std::filesystem::path& path);

// The same, reading slices of `slice_size` bytes: tests make them small, so that slice ends
// fall inside every kind of token.
ManualEvents read_manual_events(const std::filesystem::path& path, std::size_t slice_size);

// Adds `event` to `list` (its data moved into the list) when it is valid; otherwise appends its
// skip lines to `skip_lines`. Every source of a run's events passes its events through here.
void admit_event(Json&& event, EventList& list, std::string& skip_lines);

}  // namespace hushlog
