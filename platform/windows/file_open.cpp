#include "platform/file_open.h"

#include <cstring>
#include <string>

namespace platform {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  // fopen would pass the name through the ANSI code page, which cannot spell every folder name
  // (a profile folder in Cyrillic or CJK letters, for one); the wide call takes it as it is.
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
}

}  // namespace platform
