#include "platform/volume.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/os_error.h"

namespace platform {

VolumeSpace volume_space(const std::filesystem::path& path) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) {
    throw_os_error("cannot read the size of volume '" + path.string() + "'", errno);
  }
  VolumeSpace space;
  space.total_bytes = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
  // f_bfree includes the blocks reserved for the superuser, like the free count Windows gives.
  space.free_bytes = static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
  return space;
}

}  // namespace platform
