#include "tests/support/file_size_limit.h"

namespace hushlog::testing {

// Windows has no per-process limit on file sizes.
struct FileSizeLimit {};

void FileSizeLimitLift::operator()(FileSizeLimit* limit) const { delete limit; }

std::unique_ptr<FileSizeLimit, FileSizeLimitLift> limit_file_size(std::uint64_t) { return nullptr; }

}  // namespace hushlog::testing
