// The path conventions of the operating system the program is built for.
#pragma once

namespace platform {

// How paths are written: POSIX ("/" only) or Windows ("\" and "/", drive letters, UNC shares).
enum class PathStyle { kPosix, kWindows };

// A compile-time constant rather than a per-platform source file, so that code which only
// formats paths keeps no link dependency on the platform library.
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::kPosix;
#endif

}  // namespace platform
