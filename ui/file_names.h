// Lists and matches report file names and folders the way the platform's file system does.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "hushlog/text/text_file.h"
#include "hushlog/text/unicode.h"
#include "platform/path_style.h"

namespace hushlog::ui {

// Returns true when `name` matches the pattern "*" followed by the ASCII `suffix` (such as
// ".md"): by exact bytes on POSIX, ignoring letter case on Windows, where the file system does.
inline bool matches_suffix_pattern(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  std::string_view tail = name.substr(name.size() - suffix.size());
  if constexpr (platform::kNativePathStyle == platform::PathStyle::kPosix) {
    return tail == suffix;
  } else {
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      if (lower(tail[i]) != lower(suffix[i])) return false;
    }
    return true;
  }
}

// Returns true when `a` and `b` name the same folder as the platform compares names: exactly on
// POSIX, ignoring letter case on Windows.
inline bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  if constexpr (platform::kNativePathStyle == platform::PathStyle::kPosix) {
    return a == b;
  } else {
    return to_lower(path_utf8(a)) == to_lower(path_utf8(b));
  }
}

// One listed entry of a report folder, with its file name in UTF-8.
struct NamedEntry {
  std::string name;
  std::filesystem::directory_entry entry;
};

// Returns the entries of `dir` whose name matches one of `patterns` (each "*" followed by a
// suffix, matched as matches_suffix_pattern does), in listing order. A name that is not UTF-8
// is left out: it could be neither shown nor linked on a page. Sets `error` when the folder is
// missing or cannot be listed, keeping the entries read before.
std::vector<NamedEntry> list_named_files(const std::filesystem::path& dir,
                                         const std::vector<std::string>& patterns,
                                         std::error_code& error);

}  // namespace hushlog::ui
