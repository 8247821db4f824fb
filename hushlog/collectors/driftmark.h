// Imports a Driftmark file: each configuration change becomes a config_change event.
#pragma once

#include <string>

#include "hushlog/json.h"

namespace hushlog::driftmark {

// Returns one event per change object of the Driftmark file at `path`, in file order.
// Throws Error naming the file when it is missing, unreadable, not UTF-8, not JSON or not an
// object; anything unexpected inside a readable file is skipped quietly.
Events load_driftmark_events(const std::string& path);

}  // namespace hushlog::driftmark
