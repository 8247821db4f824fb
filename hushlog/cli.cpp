/*
 * Runs one engine pass from the command line. It parses options, reads the manual events file, and
 * loads the optional driftmark and pulsewell files. Every event is then validated, the valid ones
 * are deduped, and the SQLite history stage runs when a database is given. Next it writes either
 * the weekly report or the daily report and prints a console summary. The run date comes from the
 * manual file's date, or is "unknown-date" when there is none. With that date, or with no
 * database, the history stage leaves everything empty. All skip lines are printed before any other
 * console output.
 */
#include "hushlog/cli.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

#include "hushlog/arg_parser.h"
#include "hushlog/collectors/driftmark.h"
#include "hushlog/collectors/pulsewell.h"
#include "hushlog/dedupe.h"
#include "hushlog/engine.h"
#include "hushlog/events_file.h"
#include "hushlog/report.h"
#include "hushlog/schema.h"
#include "hushlog/storage/sqlite_store.h"
#include "hushlog/text/days.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_file.h"
#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"
#include "platform/error.h"

namespace hushlog::cli {
namespace {

constexpr const char* kProgram = "hushlog";
constexpr const char* kDefaultEvents = "examples/events.sample.json";
constexpr const char* kDefaultOutput = "daily_report.md";
constexpr const char* kWeeklyReport = "weekly_report.md";
constexpr const char* kUnknownDate = "unknown-date";

// The table order sets the order of options in the usage and help texts. Only "weekly" has help
// text.
const std::vector<arg_parser::OptionSpec>& option_table() {
  static const std::vector<arg_parser::OptionSpec> options = {
      {"events", true, ""},
      {"driftmark", true, ""},
      {"pulsewell", true, ""},
      {"output", true, ""},
      {"db", true, ""},
      {"weekly", false, "Generate a weekly_report.md using SQLite history."},
      {"debug", false, ""},
  };
  return options;
}

// These defaults apply when an option is absent. An empty driftmark, pulsewell or db path means
// that stage is skipped.
struct Options {
  std::string events = kDefaultEvents;
  std::string driftmark;
  std::string pulsewell;
  std::string output = kDefaultOutput;
  std::string db;
  bool weekly = false;
  bool debug = false;
};

Options read_options(const arg_parser::ParsedArgs& parsed) {
  Options options;
  // An absent option leaves the default in place. "--db=" stores an empty path, so the history
  // stage is skipped.
  auto take = [&parsed](const char* name, std::string& field) {
    auto it = parsed.values.find(name);
    if (it != parsed.values.end()) field = it->second;
  };
  take("events", options.events);
  take("driftmark", options.driftmark);
  take("pulsewell", options.pulsewell);
  take("output", options.output);
  take("db", options.db);
  options.weekly = parsed.flags.count("weekly") > 0;
  options.debug = parsed.flags.count("debug") > 0;
  return options;
}

// What the history stage learnt; the totals have no value when the stage did not run.
struct History {
  // This is set only once the stage has written to the database. The weekly path requires it.
  bool ran = false;
  std::int64_t stored_rows = 0;
  std::optional<std::int64_t> total_events;
  std::optional<std::int64_t> events_for_day;
  std::string window_start;
  Json recent_counts = Json::object();
  Json insights = Json::object();
};

// Absent totals are printed as "None".
std::string optional_text(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "None";
}

// Files the run's events under the run date and looks back over the week that ends on it.
History run_history_stage(const std::string& db_path, const Json* date_value,
                          const std::string& run_date, const EventRecords& events) {
  History history;
  // A missing database path or date is not an error: the stage just returns empty. A date that is
  // present but not a string, or not a real day, throws.
  if (db_path.empty() || run_date == kUnknownDate) return history;
  if (date_value == nullptr || !date_value->is_string() || !parse_day(run_date)) {
    throw Error("invalid run date '" + run_date +
                "': the events file's date must be a real day written as YYYY-MM-DD");
  }
  history.ran = true;
  // The upsert comes before the counts, so every total includes this run's rows.
  history.stored_rows = sqlite_store::upsert_event_records(db_path, run_date, events);
  history.total_events = sqlite_store::count_events(db_path);
  history.events_for_day = sqlite_store::count_events_for_day(db_path, run_date);
  // The window runs from six days before the run date through the run date, which makes seven days
  // inclusive.
  history.window_start = _day_minus(6, run_date);
  history.recent_counts["network_disconnect"] =
      sqlite_store::count_recent_by_type(db_path, history.window_start, "network_disconnect");
  history.recent_counts["pulsewell_resource_warning"] = sqlite_store::count_recent_by_source_type(
      db_path, history.window_start, "pulsewell", "resource_warning");
  auto disk = sqlite_store::get_disk_usage_history(db_path, history.window_start, run_date);
  std::int64_t streak = _compute_disk_growth_streak(std::move(disk));
  // A streak is recorded only at three days or more. The story and the console printer both test
  // for the key's presence.
  if (streak >= 3) history.insights["disk_growth_streak_days"] = streak;
  return history;
}

// The story uses the stored events of the seven-day window, while the actions come from this run's
// deduped events. The report goes to working_dir/weekly_report.md, which is a relative path when
// working_dir is empty.
void run_weekly_path(const Options& options, const std::string& run_date, const History& history,
                     const EventRecords& events, const std::filesystem::path& working_dir,
                     std::ostream& out) {
  EventList week =
      sqlite_store::get_event_records_in_range(options.db, history.window_start, run_date);
  std::vector<std::string> story =
      _build_week_story(history.recent_counts, history.insights, week.events);
  std::vector<std::string> actions =
      engine::suggest_actions(events, history.recent_counts, history.insights);
  std::string document =
      report::format_weekly_report(run_date, story, week.events, actions, history.window_start);
  write_text_file(working_dir / kWeeklyReport, document, "weekly report");
  out << "Week: " << history.window_start << " to " << run_date << '\n'
      << "Wrote: " << kWeeklyReport << '\n'
      << "DB: " << options.db << '\n'
      << "Total events in DB: " << optional_text(history.total_events) << '\n';
}

void print_history_lines(const Options& options, const std::string& run_date,
                         const History& history, std::ostream& out) {
  out << "DB: " << options.db << '\n'
      << "Stored rows (this run): " << history.stored_rows << '\n'
      << "Stored events for " << run_date << ": " << optional_text(history.events_for_day) << '\n'
      << "Total events in DB: " << optional_text(history.total_events) << '\n';
  // The history stage sets both counts together, so a non-empty map holds both keys. dump prints
  // each count in its JSON form.
  if (!history.recent_counts.empty()) {
    out << "Recent (7d) network_disconnect: " << history.recent_counts["network_disconnect"].dump()
        << '\n'
        << "Recent (7d) pulsewell resource_warning: "
        << history.recent_counts["pulsewell_resource_warning"].dump() << '\n';
  }
  if (history.insights.contains("disk_growth_streak_days")) {
    out << "Disk growth streak (days): " << history.insights["disk_growth_streak_days"].dump()
        << '\n';
  }
}

}  // namespace

Json _load_manual_events(const std::string& path) { return load_events_document(path); }

// Each passing event is moved into the result. Each failing event's skip text is written to out
// instead.
Events _validate_events(Events events, std::ostream& out) {
  Events valid;
  valid.reserve(events.size());
  for (auto& event : events) {
    std::string lines = schema::skip_lines(event);
    if (lines.empty()) {
      valid.push_back(std::move(event));
    } else {
      out << lines;
    }
  }
  return valid;
}

std::string _day_minus(int days, const std::string& day_str) { return day_minus(days, day_str); }

// Sorts the days, then walks back from the latest while each day is exactly one calendar day after
// the one before and its value is strictly greater. For example, values 10, 12 and 15 on three
// consecutive days give 3, and a flat or falling day stops the count. Two or more days with no
// rise give 1.
std::int64_t _compute_disk_growth_streak(std::vector<std::pair<std::string, std::int64_t>> days) {
  if (days.size() < 2) return 0;
  // When two entries share a day, the gap between them is zero, which ends the run there.
  std::stable_sort(days.begin(), days.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::int64_t streak = 1;
  for (std::size_t i = days.size() - 1; i > 0; --i) {
    const auto& later = days[i];
    const auto& earlier = days[i - 1];
    // A day that does not read as a date cannot be consecutive with anything: it ends the run.
    auto later_day = parse_day(later.first);
    auto earlier_day = parse_day(earlier.first);
    if (!later_day || !earlier_day) break;
    auto gap = std::chrono::sys_days{*later_day} - std::chrono::sys_days{*earlier_day};
    if (gap.count() != 1) break;
    if (later.second <= earlier.second) break;
    ++streak;
  }
  return streak;
}

std::vector<std::string> _build_week_story(const Json& recent_counts, const Json& insights,
                                           const EventRecords& week_events) {
  // A missing or non-integer count reads as 0.
  auto count = [](const Json& map, const char* key) {
    return integer_value(member(map, key)).value_or(0);
  };
  std::vector<std::string> lines;
  bool any_warning = std::any_of(week_events.begin(), week_events.end(), [](const Event& event) {
    // The severity match ignores case, so "WARNING" also counts.
    return event.severity().present() && to_lower(event.severity().text()) == "warning";
  });
  if (any_warning) lines.push_back("A few changes this week may need review.");
  if (count(recent_counts, "network_disconnect") >= 3) {
    lines.push_back("There were repeated brief network interruptions during the week.");
  }
  if (count(recent_counts, "pulsewell_resource_warning") >= 3) {
    lines.push_back("Heavier system load was detected multiple times this week.");
  }
  if (auto streak = integer_value(member(insights, "disk_growth_streak_days"));
      streak && *streak >= 3) {
    lines.push_back("Disk usage increased steadily over the last " + std::to_string(*streak) +
                    " days.");
  }
  if (lines.empty()) lines.push_back("No meaningful changes detected this week. No action needed.");
  if (lines.size() > 10) lines.resize(10);
  return lines;
}

std::vector<std::string> _build_week_story(const Json& recent_counts, const Json& insights,
                                           const Events& week_events) {
  EventList records = events_of(week_events);
  return _build_week_story(recent_counts, insights, records.events);
}

// An empty working_dir makes the weekly report path just the bare file name.
int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return main(args, out, err, std::filesystem::path());
}

int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const std::filesystem::path& working_dir) {
  // Help goes to out with code 0. An argument error writes the usage and message to err with code
  // 2.
  arg_parser::ParsedArgs parsed = arg_parser::parse(option_table(), args);
  if (parsed.outcome == arg_parser::ParsedArgs::Outcome::kHelp) {
    out << arg_parser::help(kProgram, option_table());
    return 0;
  }
  if (parsed.outcome == arg_parser::ParsedArgs::Outcome::kError) {
    err << arg_parser::usage(kProgram, option_table()) << kProgram << ": error: " << parsed.error
        << '\n';
    return 2;
  }
  Options options = read_options(parsed);

  ManualEvents manual = read_manual_events(options.events);
  const Json* date_value = manual.date ? &*manual.date : nullptr;
  // The date's text form becomes the run date even when it is not a string. The history stage then
  // throws only if a database was given.
  std::string run_date = date_value ? text_form(*date_value) : kUnknownDate;
  std::size_t manual_count = manual.loaded;

  Events driftmark_events;
  Events pulsewell_events;
  if (!options.driftmark.empty())
    driftmark_events = driftmark::load_driftmark_events(options.driftmark);
  if (!options.pulsewell.empty())
    pulsewell_events = pulsewell::load_pulsewell_events(options.pulsewell);
  std::size_t driftmark_count = driftmark_events.size();
  std::size_t pulsewell_count = pulsewell_events.size();

  // The manual events were validated as they were read; the companions' follow in run order,
  // and all skip lines come out together, before any other line of the run.
  EventList& valid = manual.valid;
  std::string& skip_lines = manual.skip_lines;
  // Companion events pass the same checks and append to the manual events' valid list and skip
  // text, driftmark first.
  for (auto& event : driftmark_events) admit_event(std::move(event), valid, skip_lines);
  for (auto& event : pulsewell_events) admit_event(std::move(event), valid, skip_lines);
  out << skip_lines;
  // This count is taken before dedupe, so the summary shows both totals.
  std::size_t valid_count = valid.events.size();
  dedupe::DedupedRecords deduped = dedupe::dedupe_events(valid.events);
  const EventRecords& final_events = deduped.events;

  History history = run_history_stage(options.db, date_value, run_date, final_events);
  // The weekly flag without a history run (no database, or an unknown date) falls through to the
  // daily report. The weekly path writes no daily report.
  if (options.weekly && history.ran) {
    run_weekly_path(options, run_date, history, final_events, working_dir, out);
    return 0;
  }

  // The notable events are read in place: a large day would otherwise copy most of its events.
  std::vector<const Event*> notable;
  for (const auto& event : final_events) {
    // The pointers refer into deduped.events, which stays alive until the report is formatted.
    if (engine::is_meaningful(event)) notable.push_back(&event);
  }
  std::vector<std::string> story =
      engine::build_story_lines(final_events, history.recent_counts, history.insights);
  std::vector<std::string> actions =
      engine::suggest_actions(final_events, history.recent_counts, history.insights);
  std::string document_text = report::format_report_by_reference(run_date, story, notable, actions);
  write_text_file(options.output, document_text, "report");

  out << "Date: " << run_date << '\n'
      << "Events loaded (manual): " << manual_count << '\n'
      << "Events loaded (driftmark): " << driftmark_count << '\n'
      << "Events loaded (pulsewell): " << pulsewell_count << '\n'
      << "Valid events total: " << valid_count << '\n'
      << "Deduped events total: " << final_events.size() << '\n'
      << "Meaningful events: " << notable.size() << '\n'
      << "Wrote: " << options.output << '\n';
  // These lines print whenever a database is given, even if the stage was skipped. In that case
  // the rows show 0 and the totals show "None".
  if (!options.db.empty()) print_history_lines(options, run_date, history, out);
  if (options.debug) {
    out << "\nDedupe notes:\n";
    if (deduped.notes.empty()) out << "- No dedupe changes were applied.\n";
    for (const auto& note : deduped.notes) out << "- " << note << '\n';
    out << "\nDecision reasoning:\n";
    for (const auto& line : engine::explain_decision(final_events)) out << "- " << line << '\n';
  }
  return 0;
}

}  // namespace hushlog::cli
