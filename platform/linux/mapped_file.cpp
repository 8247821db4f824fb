#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform {
namespace {

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) {
    ::close(fd);
    return std::unique_ptr<MappedFile>(new MappedFile("", 0, nullptr));
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) return nullptr;
  // The reader goes front to back once: read ahead generously.
  ::madvise(data, size, MADV_SEQUENTIAL);
  return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const char*>(data), size, data));
}

MappedFile::~MappedFile() {
  if (handle_ != nullptr) ::munmap(handle_, size_);
}

void MappedFile::release(std::size_t begin, std::size_t end) {
  // Whole pages only, and none that holds a byte after `end`.
  begin = begin / page_size() * page_size();
  end = std::min(end, size_) / page_size() * page_size();
  if (handle_ == nullptr || end <= begin) return;
  // Dropping clean file pages only forgets them: a later read faults them in again.
  ::madvise(static_cast<char*>(handle_) + begin, end - begin, MADV_DONTNEED);
}

}  // namespace platform
