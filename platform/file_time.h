// When a file was last written, to the fraction of a second that the file system keeps.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// Returns the modification time of `path` in POSIX seconds with a fraction, or no value when
// the file cannot be examined. Never throws.
std::optional<double> modification_time(const std::filesystem::path& path);

// Sets the modification time of `path` to the POSIX seconds `seconds` (with a fraction). Throws
// hushlog::Error "cannot set the modification time of '{path}': {problem}" when the system
// refuses.
void set_modification_time(const std::filesystem::path& path, double seconds);

}  // namespace platform
