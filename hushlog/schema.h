// Validation of events against the event record's rules.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "hushlog/json.h"

namespace hushlog::schema {

// The fields every event must carry as strings, in the order they are checked.
inline constexpr std::array<std::string_view, 6> REQUIRED_FIELDS = {
    "id", "timestamp", "source", "type", "summary", "severity"};

// The severities an event may have, compared exactly.
inline constexpr std::array<std::string_view, 3> ALLOWED_SEVERITIES = {"info", "notice", "warning"};

// Returns the error messages of `event` in the order of the checks; empty means valid.
// `event` is expected to be an object; it is never changed. Never throws.
std::vector<std::string> validate_event(const Json& event);

// Returns the lines a run prints when it skips `event`: "Skipping invalid event {id}:" and one
// "  - {message}" line per message, each ended by a line feed; "" when the event is valid.
// Any JSON value is accepted; one that is not an object is skipped as such.
std::string skip_lines(const Json& event);

}  // namespace hushlog::schema
