// Feeds arbitrary bytes as the Pulsewell file through import and every later stage; every
// other input also carries a manual reboot, which makes deduplication drop uptime issues.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_pipeline.h"
#include "hushlog/collectors/pulsewell.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hushlog;
  Events imported;
  fuzz::InputFile input(data, size);
  try {
    imported = pulsewell::load_pulsewell_events(input.path(), fuzz::kFuzzToday);
  } catch (const Error&) {
    return 0;  // a file the run rejects with a message is the expected outcome
  }
  Events events;
  if (size % 2 == 1) {
    events.push_back(Json::parse(R"({"id": "m-1", "timestamp": "2026-12-14T07:00:00",
        "source": "manual", "type": "reboot_detected", "summary": "The computer restarted.",
        "severity": "notice", "data": {"reason": "update"}})"));
  }
  events.insert(events.end(), imported.begin(), imported.end());
  fuzz::run_after_loading(fuzz::kFuzzToday, std::move(events));
  return 0;
}
