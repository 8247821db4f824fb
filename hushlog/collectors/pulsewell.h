// Imports a Pulsewell file: each system signal becomes a resource, uptime or signal event.
#pragma once

#include <string>
#include <string_view>

#include "hushlog/collectors/companion_file.h"
#include "hushlog/json.h"

namespace hushlog::pulsewell {

using companion::_parse_generated_at;
using companion::_stable_id;

// Returns one event per signal object of the Pulsewell file at `path`, in file order.
// Throws Error naming the file when it is missing, unreadable, not UTF-8, not JSON or not an
// object; anything unexpected inside a readable file is skipped quietly.
Events load_pulsewell_events(const std::string& path);

// Same as above, with `today` (a day string) as the date of a file without `generated_at`.
Events load_pulsewell_events(const std::string& path, std::string_view today);

// Returns the severity of the event made from `signal`: "warning" for cpu_high, memory_high
// and disk_low, else "notice".
std::string _severity_for_signal(const Json& signal);

// Returns the summary of the event made from `signal`, with "unknown" for a missing value.
std::string _summary_for_signal(const Json& signal);

// Returns the event type made from `signal`: resource_warning, uptime_issue or system_signal.
std::string _event_type_for_signal(const Json& signal);

// Returns the event of one signal object, stamped `timestamp`, whose data is the signal with
// `source_file` set. Never throws.
Json _event_for_signal(const Json& signal, const std::string& timestamp,
                       const std::string& source_file);

}  // namespace hushlog::pulsewell
