/*
 * Reads and writes the program's text files, with every failure thrown as an error whose message
 * starts with describe's "cannot read/write {what} '{path}'". read_text_file opens the file in
 * binary mode, limits its size to MAX_TEXT_FILE_SIZE, checks that it is UTF-8 and turns CR LF and
 * lone CR into LF. The two writers go the other way: they turn each LF into the platform's line
 * ending, then replace the whole file or append to it.
 */
#include "hushlog/text/text_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/line_ending.h"
#include "platform/os_error.h"

namespace hushlog {
namespace {

// Lets unique_ptr close the file on every early throw.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string describe(std::string_view verb, std::string_view what,
                     const std::filesystem::path& path) {
  return "cannot " + std::string(verb) + " " + std::string(what) + " '" + path_utf8(path) + "'";
}

// `content` with each LF written as the platform's line ending.
std::string with_platform_endings(std::string_view content) {
  std::string_view ending = platform::line_ending();
  // Where the platform already ends lines with LF, the content is copied unchanged.
  if (ending == "\n") return std::string(content);
  std::string converted;
  // The 5% extra is a guess for the added bytes; the string still grows if lines are shorter than
  // 20 bytes.
  converted.reserve(content.size() + content.size() / 20);
  for (char c : content) {
    if (c == '\n') {
      converted += ending;
    } else {
      converted += c;
    }
  }
  return converted;
}

}  // namespace

std::string path_utf8(const std::filesystem::path& path) {
  // u8string holds char8_t, so the bytes are copied into a std::string with the UTF-8 unchanged.
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string read_text_file(const std::filesystem::path& path, std::string_view what) {
  // errno is cleared so that a failed open that sets no errno is not reported with an older value.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(platform::open_file(path, "rb"));
  if (!file) platform::throw_os_error(describe("read", what, path), errno);
  // A file too large to hold is refused before anything is allocated for it, and one that grows
  // while it is read, or that tells no size, is refused once it passes the limit.
  auto too_large = [&] {
    return Error(describe("read", what, path) + ": too large (more than " +
                 std::to_string(MAX_TEXT_FILE_SIZE >> 20) + " MiB)");
  };
  std::error_code size_error;
  // When the size is unknown, the early refusal and the reserve are both skipped; the check in the
  // read loop still enforces the limit.
  std::uintmax_t size = std::filesystem::file_size(path, size_error);
  if (!size_error && size > MAX_TEXT_FILE_SIZE) throw too_large();
  std::string content;
  // Sized up front, a large file is read without the string's growing copies.
  if (!size_error) content.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    if (content.size() + n > MAX_TEXT_FILE_SIZE) throw too_large();
    content.append(buffer, n);
  }
  if (std::ferror(file.get())) platform::throw_os_error(describe("read", what, path), errno);
  if (!is_valid_utf8(content)) throw Error(describe("read", what, path) + ": not valid UTF-8");
  // Text without any CR is returned without a second copy.
  if (content.find('\r') == std::string::npos) return content;
  std::string normalized;
  normalized.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r') {
      normalized += '\n';
      // The LF after a CR is skipped, so "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
    } else {
      normalized += content[i];
    }
  }
  return normalized;
}

void write_text_file(const std::filesystem::path& path, std::string_view content,
                     std::string_view what) {
  platform::replace_file(path, with_platform_endings(content), describe("write", what, path));
}

void append_text_file(const std::filesystem::path& path, std::string_view content,
                      std::string_view what) {
  std::string text = with_platform_endings(content);
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(platform::open_file(path, "ab"));
  if (!file) platform::throw_os_error(describe("write", what, path), errno);
  // An empty text writes nothing, but the open above has already created a missing file as empty.
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
    platform::throw_os_error(describe("write", what, path), errno);
  }
  // The pointer is released and closed here so that a failed flush at close is reported instead of
  // being lost in the deleter.
  if (std::fclose(file.release()) != 0) {
    platform::throw_os_error(describe("write", what, path), errno);
  }
}

}  // namespace hushlog
