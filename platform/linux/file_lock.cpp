#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/os_error.h"

namespace platform {

namespace {

// Short enough that a waiting run starts soon after the holder ends.
constexpr std::chrono::milliseconds kPollInterval{25};

}  // namespace

struct LockedFile {
  int fd = -1;
};

void LockedFileRelease::operator()(LockedFile* file) const {
  // Closing the only descriptor of the open file releases its flock lock.
  if (file->fd >= 0) ::close(file->fd);
  delete file;
}

FileLock lock_file(const std::filesystem::path& path, std::chrono::milliseconds wait,
                   const std::string& context) {
  FileLock lock(new LockedFile);
  lock->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock->fd < 0) throw_os_error(context, errno);
  // flock, unlike fcntl locks, belongs to the open file, so two opens in one process exclude
  // each other as two processes do.
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(lock->fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) throw_os_error(context, errno);
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(kPollInterval);
  }
  return lock;
}

}  // namespace platform
