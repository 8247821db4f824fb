#include "platform/volume.h"

#include "platform/windows/win32.h"

namespace platform {

VolumeSpace volume_space(const std::filesystem::path& path) {
  ULARGE_INTEGER total{};
  ULARGE_INTEGER total_free{};
  // The last count is every free byte of the volume; the first, which honours the user's
  // quota, is not asked for.
  if (!GetDiskFreeSpaceExW(path.c_str(), nullptr, &total, &total_free)) {
    win32::throw_error("cannot read the size of volume '" + win32::narrow(path.native()) + "'",
                       GetLastError());
  }
  VolumeSpace space;
  space.total_bytes = total.QuadPart;
  space.free_bytes = total_free.QuadPart;
  return space;
}

}  // namespace platform
