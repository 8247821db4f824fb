// Feeds arbitrary bytes as the manual events file through loading and every later stage, and
// holds the run's reading in place to the whole-file reading of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_pipeline.h"
#include "hushlog/cli.h"
#include "hushlog/dedupe.h"
#include "hushlog/engine.h"
#include "hushlog/events_file.h"
#include "hushlog/report.h"
#include "hushlog/text/text_form.h"
#include "platform/error.h"

namespace {

// What a reading gives: its error, or its date, counts, skip lines and valid events, and the
// daily report of those events, whose rules read the data members from the file's text when
// the reading took them in place. `slice_size` 0 reads the file whole.
std::string outcome(const std::string& path, std::size_t slice_size) {
  using namespace hushlog;
  try {
    ManualEvents manual =
        slice_size == 0 ? read_events_document(path) : read_manual_events(path, slice_size);
    std::string out = (manual.date ? manual.date->dump() : "-") + " " +
                      std::to_string(manual.loaded) + "\n" + manual.skip_lines;
    for (const Event& event : manual.valid.events) out += to_json(event).dump() + "\n";
    dedupe::DedupedRecords deduped = dedupe::dedupe_events(manual.valid.events);
    for (const std::string& note : deduped.notes) out += note + "\n";
    std::vector<const Event*> notable;
    for (const Event& event : deduped.events) {
      if (engine::is_meaningful(event)) notable.push_back(&event);
    }
    return out + report::format_report_by_reference(
                     fuzz::kFuzzToday, engine::build_story_lines(deduped.events), notable,
                     engine::suggest_actions(deduped.events));
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hushlog;
  fuzz::InputFile input(data, size);
  // Small slices end inside every kind of token; the large one takes most inputs in one read.
  std::string whole = outcome(input.path(), 0);
  for (std::size_t slice_size : {std::size_t{3}, std::size_t{1} << 20}) {
    if (outcome(input.path(), slice_size) != whole) std::abort();
  }

  Json document;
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
