#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 16;

// Closes the descriptor and removes the file unless the write was completed.
struct Temporary {
  fs::path path;
  int fd = -1;
  bool done = false;
  ~Temporary() {
    if (fd >= 0) ::close(fd);
    if (!done) ::unlink(path.c_str());
  }
};

[[noreturn]] void fail(const std::string& context) { throw_os_error(context, errno); }

}  // namespace

fs::path _write_temporary(const fs::path& target, std::string_view bytes,
                          const std::string& context) {
  Temporary temporary;
  for (int attempt = 0;; ++attempt) {
    temporary.path = target.parent_path() / _temporary_name(target.filename().native());
    temporary.fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temporary.fd >= 0) break;
    if (errno != EEXIST || attempt + 1 == kNameAttempts) {
      temporary.done = true;  // nothing of ours to remove
      fail(context);
    }
  }
  // A replaced file keeps the permissions its owner gave it.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(temporary.fd, old.st_mode & 07777);
  while (!bytes.empty()) {
    ssize_t written = ::write(temporary.fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail(context);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Without it, a crash of the machine soon after the rename may leave an empty file behind.
  if (::fsync(temporary.fd) != 0) fail(context);
  int fd = temporary.fd;
  temporary.fd = -1;
  if (::close(fd) != 0) fail(context);
  temporary.done = true;
  return temporary.path;
}

void _rename_over(const fs::path& temporary, const fs::path& target, const std::string& context) {
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw_os_error(context, error);
  }
  // The new name lives in the folder; syncing it keeps the rename across a crash. Some file
  // systems cannot sync a folder, and the file is in place by now either way.
  fs::path dir = target.parent_path();
  int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

}  // namespace platform
