// Writes JSON values as inline or indented text, with keys sorted or in insertion order.
#pragma once

#include <string>

#include "hushlog/json.h"

namespace hushlog {

enum class KeyOrder { kInsertion, kSorted };

// Returns `value` as JSON on one line with ", " and ": " separators, non-ASCII characters
// written as UTF-8 and floats in their text form. Sorted keys are compared by code point.
std::string inline_json(const Json& value, KeyOrder order);

// Returns `value` as JSON with every item on its own line indented by two spaces per level;
// empty containers are written as [] and {}. No line break follows the last line.
std::string indented_json(const Json& value, KeyOrder order);

}  // namespace hushlog
