#include "platform/mapped_file.h"

#include <fstream>
#include <iterator>
#include <string>

namespace platform {

// Read into one buffer: simple, and the file is read the same way either way.
std::unique_ptr<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto* buffer = new std::string(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    delete buffer;
    return nullptr;
  }
  return std::unique_ptr<MappedFile>(new MappedFile(buffer->data(), buffer->size(), buffer));
}

MappedFile::~MappedFile() { delete static_cast<std::string*>(handle_); }

void MappedFile::release(std::size_t, std::size_t) {}

}  // namespace platform
