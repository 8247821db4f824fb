// Where the running program's executable file lives.
#pragma once

#include <filesystem>

namespace platform {

// Returns the absolute, resolved path of the running process's executable file. Throws
// hushlog::Error when the system cannot tell.
std::filesystem::path executable_path();

}  // namespace platform
