#include "tests/support/file_size_limit.h"

#include <sys/resource.h>

#include <csignal>

namespace hushlog::testing {

struct FileSizeLimit {
  rlimit previous{};
  void (*previous_handler)(int) = SIG_DFL;
};

void FileSizeLimitLift::operator()(FileSizeLimit* limit) const {
  setrlimit(RLIMIT_FSIZE, &limit->previous);
  std::signal(SIGXFSZ, limit->previous_handler);
  delete limit;
}

std::unique_ptr<FileSizeLimit, FileSizeLimitLift> limit_file_size(std::uint64_t bytes) {
  auto limit = std::make_unique<FileSizeLimit>();
  if (getrlimit(RLIMIT_FSIZE, &limit->previous) != 0) return nullptr;
  rlimit lowered = limit->previous;
  lowered.rlim_cur = static_cast<rlim_t>(bytes);
  // Past the limit the system sends SIGXFSZ, which would end the process; ignored, the write
  // fails with EFBIG instead, as a write on a full disk fails with ENOSPC.
  limit->previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
    std::signal(SIGXFSZ, limit->previous_handler);
    return nullptr;
  }
  return std::unique_ptr<FileSizeLimit, FileSizeLimitLift>(limit.release());
}

}  // namespace hushlog::testing
