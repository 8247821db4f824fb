// Opens files by their full name, whatever letters it is written in.
#pragma once

#include <cstdio>
#include <filesystem>

namespace platform {

// Returns the C stream for `path` opened with the fopen `mode` (plain ASCII, e.g. "rb"), or null
// with errno set when the file cannot be opened. On Windows the name goes to the system as
// UTF-16, so names outside the ANSI code page open too. Never throws for a failed open.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace platform
