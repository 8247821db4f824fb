// Expected file contents and paths in the form the program writes them where the tests run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/line_ending.h"
#include "platform/path_style.h"

namespace hushlog::testing {

// Returns `text` with every "\n" written as the platform's line ending, as the program writes
// text files (CR LF on Windows).
inline std::string native_lines(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += platform::line_ending();
    } else {
      out += c;
    }
  }
  return out;
}

// Returns `path` spelt with the platform's preferred separator, as the program writes the
// paths it builds ("a/b" becomes "a\b" on Windows).
inline std::string native_path(std::filesystem::path path) {
  return path.make_preferred().string();
}

// Whether the program matches file names ignoring letter case, as the platform's file system
// does (Windows).
inline constexpr bool kFileNamesIgnoreCase =
    platform::kNativePathStyle == platform::PathStyle::kWindows;

}  // namespace hushlog::testing
