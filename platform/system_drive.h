// The root of the drive the operating system runs from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Returns the root of the system drive: "/" on POSIX systems, the `SystemDrive` variable's
// value followed by a backslash on Windows. Never throws.
std::filesystem::path system_drive_root();

// Returns the root that a Windows `SystemDrive` value names: the value followed by one
// backslash, "C:\" when the variable is not set. An empty value gives a lone backslash.
std::string windows_drive_root(std::optional<std::string_view> system_drive);

}  // namespace platform
