// The engine stages that every fuzz target drives its input through once it is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hushlog/json.h"

namespace hushlog::fuzz {

// The day the fuzz targets pretend it is, so runs do not depend on the clock.
inline constexpr const char* kFuzzToday = "2026-12-14";

// The fuzzed bytes as this process's input file, removed again when the value goes: the
// loaders read files, so the bytes take the real reading path.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Validates `events`, deduplicates them, tells the daily and weekly story and renders both
// report documents, as the engine run does after loading. Exceptions escape: for events that
// were loaded, none is expected.
void run_after_loading(const std::string& run_date, Events events);

}  // namespace hushlog::fuzz
