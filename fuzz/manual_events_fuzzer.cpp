// Feeds arbitrary bytes as the manual events file through loading and every later stage.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_pipeline.h"
#include "hushlog/cli.h"
#include "hushlog/error.h"
#include "hushlog/text/text_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hushlog;
  Json document;
  fuzz::InputFile input(data, size);
  try {
    document = cli::_load_manual_events(input.path());
  } catch (const Error&) {
    return 0;  // a file the run rejects with a message is the expected outcome
  }
  const Json* date = member(document, "date");
  std::string run_date = date != nullptr ? text_form(*date) : "unknown-date";
  Events events;
  if (const Json* listed = member(document, "events"); listed != nullptr && listed->is_array()) {
    events.assign(listed->begin(), listed->end());
  }
  fuzz::run_after_loading(run_date, std::move(events));
  return 0;
}
