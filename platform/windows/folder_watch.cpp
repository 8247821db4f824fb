#include "platform/folder_watch.h"

#include <windows.h>

#include <memory>

namespace platform {

namespace {

constexpr DWORD CHANGES = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                          FILE_NOTIFY_CHANGE_ATTRIBUTES;

struct Watch {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool changed = false;
  ~Watch() {
    if (handle != INVALID_HANDLE_VALUE) FindCloseChangeNotification(handle);
  }
};

}  // namespace

FolderChanged watch_folder(const std::filesystem::path& dir) {
  auto watch = std::make_shared<Watch>();
  watch->handle = FindFirstChangeNotificationW(dir.c_str(), FALSE, CHANGES);
  if (watch->handle == INVALID_HANDLE_VALUE) return {};
  return [watch] {
    // The handle is signalled from the first change on; it is never re-armed, because a
    // changed folder gets a new watch before it is read again.
    if (!watch->changed) watch->changed = WaitForSingleObject(watch->handle, 0) != WAIT_TIMEOUT;
    return watch->changed;
  };
}

}  // namespace platform
