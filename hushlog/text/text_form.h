// The text form of JSON values, and the falsy and integer tests that the rules apply to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hushlog/json.h"

namespace hushlog {

// Returns how `value` reads when written into a line of text: strings unchanged, floats in
// their shortest round-trip form, true/false/null as True/False/None, containers with their
// strings quoted. Never throws for any parsed value.
std::string text_form(const Json& value);

// Returns the shortest decimal text that reads back to `value`, with ".0" after integral values
// and an exponent below 1e-4 or from 1e16 on ("1e-05", "1e+16"); "inf", "-inf" or "nan".
std::string float_text(double value);

// Returns true for a missing value (nullptr), null, false, 0, 0.0, "", [] and {}.
bool is_falsy(const Json* value);
inline bool is_falsy(const Json& value) { return is_falsy(&value); }

// Returns true for JSON integers and for true and false (taken as 1 and 0); never for floats.
bool passes_integer_test(const Json* value);

// Returns the value of an integer that passes the integer test, clamped to the int64 range
// (enough for every threshold comparison); no value when the test fails.
std::optional<std::int64_t> integer_value(const Json* value);

// Returns the member `key` of `object`, or nullptr when `object` is not an object or lacks it.
const Json* member(const Json& object, std::string_view key);

// Returns the member `key` of the `data` object of `event`, or nullptr when either is missing.
const Json* data_member(const Json& event, std::string_view key);

// Returns the text form of member `key` of `object`, or `fallback` when the key is absent.
std::string member_text(const Json& object, std::string_view key, std::string_view fallback);

}  // namespace hushlog
