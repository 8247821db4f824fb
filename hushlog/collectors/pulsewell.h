// Imports a Pulsewell file: each system signal becomes a resource, uptime or signal event.
#pragma once

#include <string>

#include "hushlog/json.h"

namespace hushlog::pulsewell {

// Returns one event per signal object of the Pulsewell file at `path`, in file order.
// Throws Error naming the file when it is missing, unreadable, not UTF-8, not JSON or not an
// object; anything unexpected inside a readable file is skipped quietly.
Events load_pulsewell_events(const std::string& path);

}  // namespace hushlog::pulsewell
