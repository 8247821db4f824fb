#include "platform/system_drive.h"

#include "platform/windows/win32.h"

namespace platform {

std::filesystem::path system_drive_root() {
  // The size asked for counts the terminating null, so a set but empty variable gives 1 and
  // only an unset (or unreadable) one gives 0; the empty value must give a lone backslash.
  DWORD size = GetEnvironmentVariableW(L"SystemDrive", nullptr, 0);
  if (size == 0) return windows_drive_root(std::nullopt);
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(L"SystemDrive", value.data(), size);
  value.resize(length < size ? length : 0);
  std::string utf8 = win32::narrow(value);
  // path(std::string) would read the bytes in the ANSI code page, not as UTF-8.
  return std::filesystem::path(win32::widen(windows_drive_root(std::string_view(utf8))));
}

}  // namespace platform
