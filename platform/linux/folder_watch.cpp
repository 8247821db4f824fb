#include "platform/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace platform {

namespace {

constexpr std::uint32_t CHANGES = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR;

// One inotify instance per watch: the watch's events are its own, and closing it ends them.
struct Watch {
  int fd = -1;
  bool changed = false;
  ~Watch() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

FolderChanged watch_folder(const std::filesystem::path& dir) {
  auto watch = std::make_shared<Watch>();
  watch->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch->fd < 0) return {};
  if (::inotify_add_watch(watch->fd, dir.c_str(), CHANGES) < 0) return {};
  return [watch] {
    if (watch->changed) return true;
    alignas(inotify_event) char events[4096];
    ssize_t got = ::read(watch->fd, events, sizeof events);
    // Nothing to read is the one answer that means no change; an event, an overflowed queue
    // and an error all mean the folder can no longer be trusted to be as it was.
    if (!(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) watch->changed = true;
    return watch->changed;
  };
}

}  // namespace platform
