// Unicode-aware trimming, case mapping and counting of UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hushlog {

// Returns true when `text` is well-formed UTF-8 (no overlong forms, surrogates or values
// beyond U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Returns the code points of `text`; each byte that is not part of a well-formed UTF-8 sequence
// gives a U+FFFD of its own.
std::u32string decode_utf8(std::string_view text);

// Returns `text` with each byte that is not part of a well-formed UTF-8 sequence replaced by
// U+FFFD; well-formed text comes back unchanged.
std::string valid_utf8(std::string_view text);

// Returns the number of code points in the UTF-8 `text`.
std::size_t code_point_count(std::string_view text);

// Returns `text` without leading and trailing Unicode white space.
std::string trim(std::string_view text);

// Returns true when the code point `c` is Unicode white space (the set trim removes).
bool is_space(char32_t c);

// Returns `text` in lower case by the locale-independent full Unicode mapping.
std::string to_lower(std::string_view text);

// Returns `text` title-cased: a character after a cased letter is lower-cased, any other is
// title-cased ("NETWORK_proxy" gives "Network_Proxy", "3d-apps" gives "3D-Apps").
std::string to_title(std::string_view text);

}  // namespace hushlog
