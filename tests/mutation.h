// Random small edits of a document, for differential tests that compare two readers.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace hushlog::testing {

// Returns `text` with one to three random edits (an insertion, a deletion or a replacement of
// one byte drawn from `alphabet`), so faults land in every part of a document.
inline std::string mutated(std::string text, std::string_view alphabet, std::mt19937& random) {
  int edits = 1 + static_cast<int>(random() % 3);
  for (int e = 0; e < edits; ++e) {
    std::size_t at = random() % (text.size() + 1);
    char c = alphabet[random() % alphabet.size()];
    switch (random() % 3) {
      case 0:
        text.insert(at, 1, c);
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      default:
        if (at < text.size()) text[at] = c;
        break;
    }
  }
  return text;
}

}  // namespace hushlog::testing
