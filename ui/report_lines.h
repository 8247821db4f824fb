// Splits report text into trimmed, non-empty lines, shared by the report reader and the previews.
#pragma once

#include <string>
#include <string_view>

#include "hushlog/text/line_breaks.h"
#include "hushlog/text/unicode.h"

namespace hushlog::ui {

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
