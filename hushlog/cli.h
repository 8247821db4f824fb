// The engine command line: options, the engine run's stages and its console summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "hushlog/event.h"
#include "hushlog/json.h"

namespace hushlog::cli {

// Runs the engine with `args` (without the program name), writing console lines to `out` and
// option-parser messages to `err`. Returns 0 after a run or help, 2 after an argument error.
// Throws Error for a failed input file, database or report write.
int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Like main, but the weekly path writes its weekly_report.md into `working_dir` instead of the
// process's working directory, so an in-process caller can say where that report lands.
int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const std::filesystem::path& working_dir);

// Returns the parsed manual events file at `path`. Throws Error naming the file when it is
// missing, unreadable, not UTF-8 or not JSON.
Json _load_manual_events(const std::string& path);

// Returns the events that pass validation, in order, printing skip lines for the others.
Events _validate_events(Events events, std::ostream& out);

// Returns the day string `days` days before `day_str`. Throws Error for an invalid day.
std::string _day_minus(int days, const std::string& day_str);

// Returns the length of the run of daily rises that ends at the latest day of `days`.
std::int64_t _compute_disk_growth_streak(std::vector<std::pair<std::string, std::int64_t>> days);

// Returns the week story: one to four lines.
std::vector<std::string> _build_week_story(const Json& recent_counts, const Json& insights,
                                           const EventRecords& week_events);
// The same for JSON events, read through records that refer to them in place.
std::vector<std::string> _build_week_story(const Json& recent_counts, const Json& insights,
                                           const Events& week_events);

}  // namespace hushlog::cli
