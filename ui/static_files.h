// The static folder's files as the server hands them out: which file a path names, and its
// content type.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace hushlog::ui::http {

// Returns the file that `relative` (the decoded path after "/static/") names under the folder
// `root`, which must be given resolved. The file must resolve, symbolic links followed, to a
// regular file inside that folder; nothing otherwise (also for empty, absolute, "." and ".."
// segments, backslashes, colons and NUL bytes).
std::optional<std::filesystem::path> resolve_static_file(const std::filesystem::path& root,
                                                         std::string_view relative);

// Returns the content type that the file name `file` is served with.
const char* content_type_for(const std::filesystem::path& file);

}  // namespace hushlog::ui::http
