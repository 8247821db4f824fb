// Reading the query of a request target and writing query values: percent coding as the
// dashboard's forms and links use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hushlog::ui::http {

// Returns the value of the query parameter `name` in the request target `target` ("/p?a=1"):
// URL-decoded ("+" is a space), the first of repeated values, "" when given empty or without
// "=", nothing when absent. Bytes that are not UTF-8 come back as U+FFFD.
std::optional<std::string> query_param(std::string_view target, std::string_view name);

// Returns the path of the request target `target` (the part before "?" or "#") with its
// percent escapes decoded byte for byte; "+" stays, and malformed escapes stay as written.
std::string decoded_path(std::string_view target);

// Returns `text` percent-encoded for a query value: letters, digits and "-._~" stay, a space
// becomes "+".
std::string url_encode(std::string_view text);

}  // namespace hushlog::ui::http
