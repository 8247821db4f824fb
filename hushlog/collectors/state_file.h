// The collectors' state file: a small JSON object of markers saying what was already reported.
#pragma once

#include <filesystem>

#include "hushlog/json.h"

namespace hushlog::state_file {

// The file's name, in the working directory for four collectors and in the resource directory
// for the reboot collector.
inline constexpr const char* STATE_FILE = ".hushlog_state.json";

// The working-directory state file, resolved against the current directory when used.
inline const std::filesystem::path DEFAULT_STATE_PATH{STATE_FILE};

// Returns the JSON object stored at `state_path`; an empty object when the file is missing,
// unreadable for any reason, not UTF-8, not JSON or not an object. Never throws.
Json _load_state(const std::filesystem::path& state_path = DEFAULT_STATE_PATH);

// Writes `state` (an object) to `state_path` as indented JSON with its keys in insertion order,
// replacing the file in one step, so a crash or a failed write leaves every marker in place.
// Throws Error naming the file.
void _save_state(const Json& state, const std::filesystem::path& state_path = DEFAULT_STATE_PATH);

// Like _save_state, but with the keys sorted by code point (the reboot collector's rewrite).
void _save_state_sorted(const std::filesystem::path& path, const Json& state);

}  // namespace hushlog::state_file
