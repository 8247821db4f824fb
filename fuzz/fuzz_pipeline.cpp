#include "fuzz/fuzz_pipeline.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

#include "hushlog/cli.h"
#include "hushlog/dedupe.h"
#include "hushlog/engine.h"
#include "hushlog/report.h"
#include "hushlog/text/days.h"
#include "hushlog/text/text_form.h"

namespace hushlog::fuzz {
namespace {

// Swallows the skip lines; only their production is under test.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A memory-backed directory where there is one: rewriting a file on a disk file system costs
// milliseconds per run (the truncation forces a flush), which would throttle the fuzzer.
std::filesystem::path input_directory() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

std::int64_t count_if_type(const Events& events, const char* type, const char* source) {
  std::int64_t count = 0;
  for (const Json& event : events) {
    const Json* t = member(event, "type");
    const Json* s = member(event, "source");
    if (t == nullptr || *t != type) continue;
    if (source != nullptr && (s == nullptr || *s != source)) continue;
    ++count;
  }
  return count;
}

}  // namespace

InputFile::InputFile(const std::uint8_t* data, std::size_t size)
    : path_(
          (input_directory() / ("hushlog-fuzz-" + std::to_string(::getpid()) + ".json")).string()) {
  std::FILE* file = std::fopen(path_.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

InputFile::~InputFile() { std::remove(path_.c_str()); }

void run_after_loading(const std::string& run_date, Events events) {
  NullBuffer sink;
  std::ostream out(&sink);
  Events valid = cli::_validate_events(std::move(events), out);
  dedupe::DedupeResult deduped = dedupe::dedupe_events(valid);
  const Events& final_events = deduped.events;

  // Counts and insights as the history would give them if the same day came back all week,
  // so the rules that need them are reached too.
  Json recent_counts = Json::object();
  recent_counts["network_disconnect"] = count_if_type(final_events, "network_disconnect", nullptr);
  recent_counts["pulsewell_resource_warning"] =
      count_if_type(final_events, "resource_warning", "pulsewell");
  Json insights = Json::object();
  std::int64_t disk_days = count_if_type(final_events, "disk_usage_change", nullptr);
  if (disk_days >= 3) insights["disk_growth_streak_days"] = disk_days;

  Events notable;
  for (const Json& event : final_events) {
    if (engine::is_meaningful(event)) notable.push_back(event);
  }
  // Once as a run without a database, once with the history's counts.
  const Json no_history = Json::object();
  using Maps = std::pair<const Json*, const Json*>;
  for (auto [counts, extra] : {Maps{&no_history, &no_history}, Maps{&recent_counts, &insights}}) {
    std::vector<std::string> story = engine::build_story_lines(final_events, *counts, *extra);
    std::vector<std::string> actions = engine::suggest_actions(final_events, *counts, *extra);
    if (story.empty() || story.size() > 10 || actions.size() > 3) std::abort();
    std::string daily = report::format_report(run_date, story, notable, actions);
    if (daily.empty() || daily.back() != '\n') std::abort();
  }
  if (engine::explain_decision(final_events).size() != 2) std::abort();

  bool dated = parse_day(run_date).has_value();
  std::string week_end = dated ? run_date : kFuzzToday;
  std::string week_start = day_minus(6, week_end);
  std::vector<std::string> week_story =
      cli::_build_week_story(recent_counts, insights, final_events);
  if (week_story.empty() || week_story.size() > 4) std::abort();
  std::vector<std::string> week_actions =
      engine::suggest_actions(final_events, recent_counts, insights);
  report::format_weekly_report(week_end, week_story, final_events, week_actions, week_start);
}

}  // namespace hushlog::fuzz
