// Writes JSON values as inline, indented or compact ASCII text, with keys sorted or in insertion
// order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hushlog/json.h"

namespace hushlog {

enum class KeyOrder { kInsertion, kSorted };

// Returns `value` as JSON on one line with ", " and ": " separators, non-ASCII characters
// written as UTF-8 and floats in their text form. Sorted keys are compared by code point.
std::string inline_json(const Json& value, KeyOrder order);

// Returns `value` as compact standard JSON for other programs: no spaces after separators,
// every character outside printable ASCII as a \u escape (a byte that is not UTF-8 as U+FFFD),
// floats in their text form and non-finite floats as null.
std::string ascii_json(const Json& value, KeyOrder order);

// Returns what inline_json of the parsed `text` with sorted keys gives, worked out from the text
// itself, when `text` is valid JSON of a flat object whose values need no rewriting (strings
// without escapes, integers of up to 18 digits, true, false, null) and whose keys do not
// repeat; no value otherwise. Storing a large day writes every event's data this way.
std::optional<std::string> sorted_inline_json_of_flat_object(std::string_view text);

// Returns `value` as JSON with every item on its own line indented by two spaces per level;
// empty containers are written as [] and {}. No line break follows the last line.
std::string indented_json(const Json& value, KeyOrder order);

}  // namespace hushlog
