// How many system updates were installed successfully on a day, and the Windows query for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace platform {

// The event-log provider and event id of a successful Windows update installation.
inline constexpr std::string_view UPDATE_PROVIDER = "Microsoft-Windows-WindowsUpdateClient";
inline constexpr int UPDATE_SUCCESS_EVENT_ID = 19;

// Returns the number of successful update installations on the local day `day`, or no value
// when the system cannot tell. Windows counts the update client's success events; Debian
// counts packages installed or upgraded that day that reached the installed state. Never throws.
std::optional<std::int64_t> successful_update_installations(std::chrono::year_month_day day);

// Returns the four-line PowerShell script that prints the number of update success events
// between the local midnight starting `day` and the next one.
std::string update_count_script(std::chrono::year_month_day day);

// Returns the count that update_count_script(day), run by `run` as PowerShell's -Command,
// printed on its standard output; no value when it could not start, timed out, ended with a
// status other than 0 or printed anything but an integer. Never throws.
std::optional<std::int64_t> update_count_from_query(std::chrono::year_month_day day,
                                                    const QueryRunner& run);

// Returns the optionally signed decimal integer that `output` holds once surrounding white
// space is trimmed, or no value for any other text (empty, words, out of range).
std::optional<std::int64_t> parse_update_count(std::string_view output);

}  // namespace platform
