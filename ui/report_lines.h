// Splits report text into trimmed, non-empty lines, shared by the report reader and the previews.
#pragma once

#include <string>
#include <string_view>

#include "hushlog/text/unicode.h"

namespace hushlog::ui {

// Returns the length of the line break at `text[i]` (LF, CR, VT, FF, U+001C to U+001E, U+0085,
// U+2028 or U+2029), or 0 when none starts there. CR LF counts as two breaks: the empty line
// between them is dropped anyway.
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

// Calls `visit(std::string&& line)` for each line of `text`, trimmed of Unicode white space,
// skipping lines that are empty after trimming, in order; stops when `visit` returns false.
template <typename Visit>
void for_each_report_line(std::string_view text, Visit visit) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t length = i < text.size() ? line_break_length(text, i) : 1;
    if (length == 0) {
      ++i;
      continue;
    }
    std::string line = trim(text.substr(start, i - start));
    if (!line.empty() && !visit(std::move(line))) return;
    i += length;
    start = i;
  }
}

}  // namespace hushlog::ui
