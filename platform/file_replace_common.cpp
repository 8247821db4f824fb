#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kRandomDigits = 8;

// ".{target name}.tmp-", what every temporary name of the target begins with.
std::string temporary_prefix(std::string_view target_name) {
  std::string prefix;
  prefix.reserve(1 + target_name.size() + kTemporaryMark.size() + kRandomDigits);
  prefix += '.';
  prefix += target_name;
  prefix += kTemporaryMark;
  return prefix;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The target's own name (UTF-8 on every system), as it appears inside its temporary names.
std::string name_of(const fs::path& path) {
  std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// A link is followed, so that the file it names gets the new content, as writing through the
// link in place did; the link itself stays.
fs::path link_destination(const fs::path& target) {
  std::error_code error;
  if (!fs::is_symlink(target, error)) return target;
  fs::path destination = fs::canonical(target, error);
  return error ? target : destination;
}

// A device or a pipe (/dev/null, a terminal) has no content to keep whole, and renaming a new
// file over it would put a plain file where the device was.
bool is_special_file(const fs::path& path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

void write_in_place(const fs::path& path, std::string_view bytes, const std::string& context) {
  errno = 0;
  std::FILE* file = open_file(path, "wb");
  if (file == nullptr) throw_os_error(context, errno);
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int error = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) throw_os_error(context, error);
}

}  // namespace

std::string _temporary_name(std::string_view target_name) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uint64_t random = generator();
  std::string name = temporary_prefix(target_name);
  for (std::size_t i = 0; i < kRandomDigits; ++i) {
    name += "0123456789abcdef"[random & 0xF];
    random >>= 4;
  }
  return name;
}

bool is_replacement_temporary(std::string_view file_name) {
  // "." + at least one character of the target's name + ".tmp-" + the digits.
  if (file_name.size() < 2 + kTemporaryMark.size() + kRandomDigits) return false;
  if (file_name.front() != '.') return false;
  std::string_view digits = file_name.substr(file_name.size() - kRandomDigits);
  for (char c : digits) {
    if (!is_hex_digit(c)) return false;
  }
  std::string_view mark = file_name.substr(file_name.size() - kRandomDigits - kTemporaryMark.size(),
                                           kTemporaryMark.size());
  return mark == kTemporaryMark;
}

void remove_stale_temporaries(const fs::path& dir, std::string_view target_name) {
  std::string prefix;
  if (!target_name.empty()) prefix = temporary_prefix(target_name);
  std::error_code error;
  fs::directory_iterator it(dir, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = name_of(it->path());
    if (!is_replacement_temporary(name)) continue;
    if (!prefix.empty() && name.size() != prefix.size() + kRandomDigits) continue;
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

void replace_file(const fs::path& target, std::string_view bytes, const std::string& context) {
  fs::path destination = link_destination(target);
  if (is_special_file(destination)) return write_in_place(destination, bytes, context);
  fs::path dir = destination.parent_path();
  remove_stale_temporaries(dir.empty() ? fs::path(".") : dir, name_of(destination));
  fs::path temporary = _write_temporary(destination, bytes, context);
  _rename_over(temporary, destination, context);
}

}  // namespace platform
