// An exclusive lock on a file that every process of the machine respects, held for one task.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// The open, locked file; its layout belongs to each system's implementation.
struct LockedFile;

// Releases the lock and closes the file. Never throws.
struct LockedFileRelease {
  void operator()(LockedFile* file) const;
};

// A held lock; it ends when this is destroyed, or with the process, however the process ends.
using FileLock = std::unique_ptr<LockedFile, LockedFileRelease>;

// Returns the lock on `path` (created when missing; its content is never read), waiting while
// another holder, in this process or another, keeps it; returns null when `wait` runs out first.
// Throws hushlog::Error "{context}: {problem}" when the file cannot be opened or locked.
FileLock lock_file(const std::filesystem::path& path, std::chrono::milliseconds wait,
                   const std::string& context);

}  // namespace platform
