/*
 * On Linux the whole file tree hangs from the single root '/'.
 */
#include "platform/system_drive.h"

namespace platform {

std::filesystem::path system_drive_root() { return "/"; }

}  // namespace platform
