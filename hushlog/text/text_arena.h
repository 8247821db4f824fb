// Storage for many small texts that live as long as the list of records that views them.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace hushlog {

// Keeps many small texts in a few large blocks: a day may hold a very large number of events,
// and a heap string per field cost more in allocation and freshly touched memory than the
// rules cost to run. Views handed out stay valid as long as the arena lives; it never moves them.
class TextArena {
 public:
  TextArena() = default;
  TextArena(TextArena&&) noexcept = default;
  TextArena& operator=(TextArena&&) noexcept = default;

  // Returns a view of a copy of `text` kept in the arena.
  std::string_view store(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
};

// Keeps one copy of each of the few texts that many events share, such as severities, sources
// and types; past a small number of distinct texts it simply stores each one.
class SharedTexts {
 public:
  // Returns a view of `text` kept in `arena` or shared with an earlier equal text.
  std::string_view store(std::string_view text, TextArena& arena);

 private:
  std::vector<std::string_view> known_;
};

}  // namespace hushlog
