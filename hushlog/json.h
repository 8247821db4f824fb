// The JSON value type used for events and every other dynamic record.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

namespace hushlog {

// Keys keep their insertion order, as the reports, state files and data objects need.
using Json = nlohmann::ordered_json;

// A list of events, each a JSON object (see schema.h for what makes one valid).
using Events = std::vector<Json>;

}  // namespace hushlog
