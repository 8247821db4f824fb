/*
 * Turns seconds since the Unix epoch into a local calendar date-time with microseconds, using the
 * C runtime's local-time conversion for the whole seconds.
 */
#include "platform/local_time.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/windows/win32.h"

namespace platform {

LocalDateTime local_time_of(double seconds) {
  // Flooring keeps the fraction in [0, 1) even for negative input.
  double whole = std::floor(seconds);
  __time64_t t = static_cast<__time64_t>(whole);
  std::tm tm{};
  // The runtime rejects moments before 1970; they keep the zero date-time rather than garbage.
  if (_localtime64_s(&tm, &t) != 0) return LocalDateTime{};
  // The fraction is truncated to microseconds, so 12.3456789 gives 345678.
  return from_broken_down_time(tm, static_cast<int>((seconds - whole) * 1e6));
}

LocalDateTime local_now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks{};  // 100-nanosecond ticks since 1601-01-01 UTC
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  constexpr std::uint64_t kTicksPerSecond = 10000000;
  constexpr std::uint64_t kUnixEpochTicks = 11644473600ULL * kTicksPerSecond;
  // Subtracting the 1601-to-1970 offset gives ticks since the Unix epoch.
  std::uint64_t since_epoch = ticks.QuadPart - kUnixEpochTicks;
  LocalDateTime out = local_time_of(static_cast<double>(since_epoch / kTicksPerSecond));
  // The whole-second conversion left the microseconds at zero; the leftover ticks replace them,
  // with ten ticks per microsecond: 3456789 ticks give 345678.
  out.microsecond = static_cast<int>(since_epoch % kTicksPerSecond / 10);
  return out;
}

}  // namespace platform
