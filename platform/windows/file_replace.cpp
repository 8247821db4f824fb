#include "platform/file_replace.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/win32.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 16;
// A reader that holds the old file open without delete sharing (the C runtime opens files that
// way) blocks its replacement until it closes it, which takes a moment at most.
constexpr int kReplaceAttempts = 50;
constexpr DWORD kReplaceRetryMs = 20;

// Closes the handle and deletes the file unless the write was completed.
struct Temporary {
  fs::path path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool done = false;
  ~Temporary() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!done) DeleteFileW(path.c_str());
  }
};

std::string utf8_name(const fs::path& path) {
  std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

fs::path _write_temporary(const fs::path& target, std::string_view bytes,
                          const std::string& context) {
  Temporary temporary;
  for (int attempt = 0;; ++attempt) {
    std::string name = _temporary_name(utf8_name(target));
    temporary.path = target.parent_path() / fs::path(std::u8string(name.begin(), name.end()));
    temporary.handle = CreateFileW(temporary.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temporary.handle != INVALID_HANDLE_VALUE) break;
    DWORD error = GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ||
        attempt + 1 == kNameAttempts) {
      temporary.done = true;  // nothing of ours to delete
      win32::throw_error(context, error);
    }
  }
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(temporary.handle, bytes.data(), chunk, &written, nullptr)) {
      win32::throw_error(context, GetLastError());
    }
    bytes.remove_prefix(written);
  }
  // Without it, a crash of the machine soon after the rename may leave an empty file behind.
  if (!FlushFileBuffers(temporary.handle)) win32::throw_error(context, GetLastError());
  HANDLE handle = temporary.handle;
  temporary.handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) win32::throw_error(context, GetLastError());
  temporary.done = true;
  return temporary.path;
}

void _rename_over(const fs::path& temporary, const fs::path& target, const std::string& context) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(temporary.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return;
    }
    DWORD error = GetLastError();
    bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!busy || attempt == kReplaceAttempts) {
      DeleteFileW(temporary.c_str());
      win32::throw_error(context, error);
    }
    Sleep(kReplaceRetryMs);
  }
}

}  // namespace platform
