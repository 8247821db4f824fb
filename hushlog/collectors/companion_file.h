// What the Driftmark and Pulsewell importers share: reading the file, its timestamp, stable ids
// and the recorded form of the file's path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hushlog/json.h"
#include "platform/path_style.h"

namespace hushlog::companion {

// Returns the top-level object of the companion file at `path`. `what` names the kind of file
// in errors ("Driftmark file"). Throws Error "cannot read {what} '{path}': {problem}" when the
// file is missing, unreadable, not UTF-8, starts with a byte-order mark, is not JSON or its top
// level is not an object.
Json read_companion_file(const std::string& path, std::string_view what);

// Returns today's local date as a day string, the date that stands in for a missing
// `generated_at`.
std::string today();

// Returns the timestamp of every event of the file `document`: its `generated_at` unchanged
// when that is a string with a non-space character, else `today` (a day string) followed by
// "T00:00:00". Never throws.
std::string _parse_generated_at(const Json& document, std::string_view today);

// Same as above, with the current local date as today.
std::string _parse_generated_at(const Json& document);

// Returns "{prefix}-" and the first 10 lower-case hex digits of the SHA-1 of the prefix and
// the parts joined with "|". The same content always gives the same id.
std::string _stable_id(std::string_view prefix, const std::vector<std::string>& parts);

// Returns `path` in the normal form of `style`: repeated separators, "." components and a
// trailing separator dropped, ".." kept, never made absolute; Windows style also turns "/"
// into "\". An empty path gives ".".
std::string normal_path(std::string_view path, platform::PathStyle style);

// Returns `path` in the normal form of the platform the program runs on, as `source_file`
// records it.
std::string source_file_of(std::string_view path);

}  // namespace hushlog::companion
