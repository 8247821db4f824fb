// The line breaks that split a report into lines, and texts kept to one line of a report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hushlog {

// Returns the length of the line break at `text[i]` (LF, CR, VT, FF, U+001C to U+001E, U+0085,
// U+2028 or U+2029), or 0 when none starts there. CR LF counts as two breaks.
inline std::size_t line_break_length(std::string_view text, std::size_t i) {
  switch (static_cast<unsigned char>(text[i])) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
      return 1;
    case 0xC2:
      return i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85 ? 2 : 0;
    case 0xE2:
      if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        auto third = static_cast<unsigned char>(text[i + 2]);
        if (third == 0xA8 || third == 0xA9) return 3;
      }
      return 0;
    default:
      return 0;
  }
}

// Returns `text` with every line break of line_break_length turned into one space, CR LF into a
// single one, so that the text stays one line of a report: it can never begin a header or a
// bullet of its own. A text without a line break comes back unchanged.
std::string one_line(std::string_view text);

}  // namespace hushlog
