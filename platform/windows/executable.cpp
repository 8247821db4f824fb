#include "platform/executable.h"

#include <windows.h>

#include <string>

#include "platform/os_error.h"

namespace platform {

std::filesystem::path executable_path() {
  // The path can outgrow MAX_PATH; grow the buffer until the name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) throw_os_error("cannot find the running executable", GetLastError());
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::weakly_canonical(std::filesystem::path(buffer));
}

}  // namespace platform
