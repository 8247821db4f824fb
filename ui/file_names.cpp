/*
 * Lists a folder's entries whose UTF-8 names end in one of the given suffixes.
 */
#include "ui/file_names.h"

#include <algorithm>

namespace hushlog::ui {

std::vector<NamedEntry> list_named_files(const std::filesystem::path& dir,
                                         const std::vector<std::string>& patterns,
                                         std::error_code& error) {
  std::vector<NamedEntry> found;
  std::filesystem::directory_iterator it(dir, error);
  // A constructor error, such as a missing folder, skips the loop; an increment error ends it,
  // keeping the entries already found.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = path_utf8(it->path().filename());
    if (!is_valid_utf8(name)) continue;
    bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
      return matches_suffix_pattern(name, std::string_view(pattern).substr(1));
    });
    if (matches) found.push_back({std::move(name), *it});
  }
  return found;
}

}  // namespace hushlog::ui
