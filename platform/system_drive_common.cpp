/*
 * Appends one backslash to a SystemDrive value: "D:" becomes "D:\".
 */
#include "platform/system_drive.h"

namespace platform {

std::string windows_drive_root(std::optional<std::string_view> system_drive) {
  return std::string(system_drive.value_or("C:")) + "\\";
}

}  // namespace platform
