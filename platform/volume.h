// Size and free space of the volume that holds a path.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// Byte counts of one volume; free_bytes counts every free byte, not only those the current
// user may fill.
struct VolumeSpace {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
};

// Returns the size and free bytes of the volume holding `path`. Throws hushlog::Error
// "cannot read the size of volume '{path}': {problem}" when the system cannot tell.
VolumeSpace volume_space(const std::filesystem::path& path);

}  // namespace platform
