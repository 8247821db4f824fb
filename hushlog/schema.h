// Validation of events against the event record's rules.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "hushlog/event.h"
#include "hushlog/json.h"

namespace hushlog::schema {

// The fields every event must carry as strings, in the order they are checked.
inline constexpr std::array<std::string_view, 6> REQUIRED_FIELDS = {
    "id", "timestamp", "source", "type", "summary", "severity"};

// The severities an event may have, compared exactly.
inline constexpr std::array<std::string_view, 3> ALLOWED_SEVERITIES = {"info", "notice", "warning"};

// Returns the error messages of the event whose members `event` records, in the order of the
// checks; empty means valid. Never throws except for lack of memory.
std::vector<std::string> validate_event(const Event& event);
// The same for a JSON event, which is expected to be an object and is never changed.
std::vector<std::string> validate_event(const Json& event);

// Returns the lines a run prints when it skips the event: "Skipping invalid event {id}:" and
// one "  - {message}" line per message, each ended by a line feed; "" when the event is valid.
std::string skip_lines(const Event& event);
// The same for any JSON value; one that is not an object is skipped as such.
std::string skip_lines(const Json& event);

}  // namespace hushlog::schema
