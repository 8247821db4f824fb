// Parses JSON text and files strictly: no byte-order mark, no absurd nesting, named errors.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hushlog/json.h"

namespace hushlog {

// Nesting deeper than this is rejected: the JSON library recurses once per level.
inline constexpr int kMaxJsonDepth = 500;

// Returns the parsed value of `text`. Throws Error whose message is the bare problem (for
// example "not valid JSON: ... at line 3, column 7" or "starts with a byte-order mark").
Json parse_json(std::string_view text);

// Returns the parsed value of `text`, or no value when parse_json would throw.
std::optional<Json> try_parse_json(std::string_view text);

// Reads `path` as strict UTF-8 text and parses it. Throws Error "cannot read {what}
// '{path}': {problem}" when the file is missing, unreadable, not UTF-8 or not JSON.
Json read_json_file(const std::filesystem::path& path, std::string_view what);

}  // namespace hushlog
