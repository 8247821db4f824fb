/*
 * Maps a decoded static path to a file under the static root, and picks a content type by
 * extension. The request path is first screened as text, then resolved through symbolic links and
 * checked to lie under the root, component by component.
 */
#include "ui/static_files.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "hushlog/text/unicode.h"

namespace hushlog::ui::http {

namespace fs = std::filesystem;

std::optional<fs::path> resolve_static_file(const fs::path& root, std::string_view relative) {
  // The three-character view keeps the NUL byte in the set; a plain C string would end before it.
  if (root.empty() || relative.empty() || relative.front() == '/' ||
      relative.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = relative;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    // An empty segment rejects paths such as "a//b" and "css/".
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  std::error_code error;
  fs::path file =
      fs::canonical(root / fs::path(std::u8string(relative.begin(), relative.end())), error);
  if (error) return std::nullopt;
  auto [root_end, file_at] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  // A file that is not below every component of the root is refused, as is the root itself
  // (file_at at the end). This only works when `root` is already canonical.
  if (root_end != root.end() || file_at == file.end()) return std::nullopt;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

const char* content_type_for(const fs::path& file) {
  static const std::pair<const char*, const char*> TYPES[] = {
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".webp", "image/webp"},
  };
  // Lower-casing lets "logo.PNG" match ".png". Only the last extension counts: "x.min.js" gives
  // ".js". A name without an extension falls through to the octet-stream type.
  std::string extension = to_lower(file.extension().string());
  for (auto [ext, type] : TYPES) {
    if (extension == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace hushlog::ui::http
