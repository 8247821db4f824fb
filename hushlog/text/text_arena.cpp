#include "hushlog/text/text_arena.h"

#include <algorithm>
#include <cstring>

namespace hushlog {
namespace {

// Large enough that a big day takes few blocks, small enough that a tiny one wastes little.
constexpr std::size_t kBlockSize = 256 * 1024;
// Enough for the severities, sources and types of a day; a scan of them stays cheap.
constexpr std::size_t kMaxSharedTexts = 32;

}  // namespace

std::string_view TextArena::store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > left_) {
    // A text larger than a block gets a block of its own and leaves the current one open.
    std::size_t size = std::max(kBlockSize, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    if (size > kBlockSize) {
      std::memcpy(blocks_.back().get(), text.data(), text.size());
      return {blocks_.back().get(), text.size()};
    }
    free_ = blocks_.back().get();
    left_ = size;
  }
  std::memcpy(free_, text.data(), text.size());
  std::string_view stored(free_, text.size());
  free_ += text.size();
  left_ -= text.size();
  return stored;
}

std::string_view SharedTexts::store(std::string_view text, TextArena& arena) {
  for (std::string_view known : known_) {
    if (known == text) return known;
  }
  std::string_view stored = arena.store(text);
  if (known_.size() < kMaxSharedTexts) known_.push_back(stored);
  return stored;
}

}  // namespace hushlog
