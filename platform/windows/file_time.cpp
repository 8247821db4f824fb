#include "platform/file_time.h"

#include <cmath>
#include <cstdint>

#include "platform/windows/win32.h"

namespace platform {

namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC.
constexpr double kTicksPerSecond = 1e7;
constexpr std::int64_t kUnixEpochTicks = 11644473600LL * 10000000LL;

}  // namespace

// The C++ library's last_write_time goes through the C runtime's stat, which keeps whole
// seconds only; the system's own file times keep every tick.
std::optional<double> modification_time(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  ULARGE_INTEGER ticks{};
  ticks.LowPart = data.ftLastWriteTime.dwLowDateTime;
  ticks.HighPart = data.ftLastWriteTime.dwHighDateTime;
  return static_cast<double>(static_cast<std::int64_t>(ticks.QuadPart) - kUnixEpochTicks) /
         kTicksPerSecond;
}

void set_modification_time(const std::filesystem::path& path, double seconds) {
  std::string context =
      "cannot set the modification time of '" + win32::narrow(path.native()) + "'";
  // Directories open only with backup semantics; attribute writes need no other access.
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) win32::throw_error(context, GetLastError());
  ULARGE_INTEGER ticks{};
  ticks.QuadPart =
      static_cast<std::uint64_t>(std::llround(seconds * kTicksPerSecond) + kUnixEpochTicks);
  FILETIME written{ticks.LowPart, ticks.HighPart};
  BOOL set = SetFileTime(file, nullptr, nullptr, &written);
  DWORD code = GetLastError();
  CloseHandle(file);
  if (!set) win32::throw_error(context, code);
}

}  // namespace platform
