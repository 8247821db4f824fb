// Reads the Debian package manager's log for the packages it installed on a day.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

// The package log and its last rotation, oldest first (the rotated one is kept uncompressed).
std::vector<std::filesystem::path> dpkg_log_paths();

// Returns the number of distinct package versions that an "install" or "upgrade" action put on
// the machine on the local day `day` and that reached "status installed" that same day, reading
// `logs` in order. No value when none of them can be opened. Never throws.
std::optional<std::int64_t> count_dpkg_installations(const std::vector<std::filesystem::path>& logs,
                                                     std::chrono::year_month_day day);

}  // namespace platform
