// Read-only access to a whole file without copying it, for inputs too large to copy.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

// A file's bytes, mapped into memory where the system allows it. Callers that need exact error
// messages read the file the ordinary way when opening fails.
class MappedFile {
 public:
  // Returns the mapped file at `path`, or nullptr when it cannot be opened or mapped.
  static std::unique_ptr<MappedFile> open(const std::filesystem::path& path);

  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view text() const { return {data_, size_}; }

  // Tells the system that the bytes from `begin` to `end` will not be read again soon, so that
  // a long forward read keeps little of the file resident. Reading them again stays valid.
  void release(std::size_t begin, std::size_t end);

 private:
  MappedFile(const char* data, std::size_t size, void* handle)
      : data_(data), size_(size), handle_(handle) {}

  const char* data_;
  std::size_t size_;
  // The mapping (or buffer) to give back; its meaning is the implementation's.
  void* handle_;
};

}  // namespace platform
