/*
 * Copies the text byte by byte and replaces each break that line_break_length finds with a single
 * space.
 */
#include "hushlog/text/line_breaks.h"

namespace hushlog {

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = line_break_length(text, i);
    if (length == 0) {
      out += text[i++];
      continue;
    }
    // line_break_length counts CR and LF as two breaks, so both are taken here to give one space.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') length = 2;
    out += ' ';
    i += length;
  }
  return out;
}

}  // namespace hushlog
