// Feeds arbitrary bytes as the Driftmark file through import and every later stage, next to
// manual events that the deduplication rules weigh the imported changes against.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_pipeline.h"
#include "hushlog/collectors/driftmark.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hushlog;
  Events imported;
  fuzz::InputFile input(data, size);
  try {
    imported = driftmark::load_driftmark_events(input.path(), fuzz::kFuzzToday);
  } catch (const Error&) {
    return 0;  // a file the run rejects with a message is the expected outcome
  }
  Events events = {Json::parse(R"({"id": "m-1", "timestamp": "2026-12-14T07:00:00",
      "source": "manual", "type": "startup_setting_changed",
      "summary": "A startup app was enabled.", "severity": "notice"})")};
  events.insert(events.end(), imported.begin(), imported.end());
  fuzz::run_after_loading(fuzz::kFuzzToday, std::move(events));
  return 0;
}
