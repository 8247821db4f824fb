// Imports a Driftmark file: each configuration change becomes a config_change event.
#pragma once

#include <string>
#include <string_view>

#include "hushlog/collectors/companion_file.h"
#include "hushlog/json.h"

namespace hushlog::driftmark {

using companion::_parse_generated_at;
using companion::_stable_id;

// Returns one event per change object of the Driftmark file at `path`, in file order.
// Throws Error naming the file when it is missing, unreadable, not UTF-8, not JSON or not an
// object; anything unexpected inside a readable file is skipped quietly.
Events load_driftmark_events(const std::string& path);

// Same as above, with `today` (a day string) as the date of a file without `generated_at`.
Events load_driftmark_events(const std::string& path, std::string_view today);

// Returns the config_change event of one change object, stamped `timestamp`, whose data
// records `source_file`. Never throws.
Json _event_for_change(const Json& change, const std::string& timestamp,
                       const std::string& source_file);

}  // namespace hushlog::driftmark
