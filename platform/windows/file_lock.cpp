#include "platform/file_lock.h"

#include <windows.h>

#include <thread>

#include "platform/windows/win32.h"

namespace platform {

namespace {

// Short enough that a waiting run starts soon after the holder ends.
constexpr std::chrono::milliseconds kPollInterval{25};

}  // namespace

struct LockedFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool locked = false;
};

void LockedFileRelease::operator()(LockedFile* file) const {
  if (file->handle != INVALID_HANDLE_VALUE) {
    if (file->locked) {
      OVERLAPPED whole{};
      UnlockFileEx(file->handle, 0, 1, 0, &whole);
    }
    CloseHandle(file->handle);
  }
  delete file;
}

FileLock lock_file(const std::filesystem::path& path, std::chrono::milliseconds wait,
                   const std::string& context) {
  FileLock lock(new LockedFile);
  lock->handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock->handle == INVALID_HANDLE_VALUE) win32::throw_error(context, GetLastError());
  // The lock covers the file's first byte, whether or not the file holds one; locks of two
  // handles exclude each other, in one process as in two.
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    OVERLAPPED first_byte{};
    if (LockFileEx(lock->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &first_byte)) {
      lock->locked = true;
      return lock;
    }
    DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      win32::throw_error(context, error);
    }
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace platform
