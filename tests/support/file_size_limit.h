// Makes this process's file writes fail past a size, as they fail on a full disk.
#pragma once

#include <cstdint>
#include <memory>

namespace hushlog::testing {

// The limit in force; destroying it lifts it.
struct FileSizeLimit;
struct FileSizeLimitLift {
  void operator()(FileSizeLimit* limit) const;
};

// Returns a limit under which every write that would make a file of this process larger than
// `bytes` fails, or null on a system without such a limit (the caller then skips its test).
std::unique_ptr<FileSizeLimit, FileSizeLimitLift> limit_file_size(std::uint64_t bytes);

}  // namespace hushlog::testing
