// The history store under load: bulk upserts, and a weekly run's reads of a three-year file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hushlog/json.h"
#include "hushlog/storage/sqlite_store.h"
#include "hushlog/text/days.h"

namespace {

namespace fs = std::filesystem;
namespace store = hushlog::sqlite_store;

// Where the files live; HUSHLOG_BENCH_DIR keeps the three-year file between runs, since
// building it takes far longer than reading it.
fs::path bench_dir() {
  // If HUSHLOG_BENCH_DIR is unset, the benchmark uses a fixed name under the temp directory with
  // no process id. Files there can therefore outlive the run until something deletes them.
  const char* dir = std::getenv("HUSHLOG_BENCH_DIR");
  fs::path path =
      dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "hushlog_store_bench";
  fs::create_directories(path);
  return path;
}

hushlog::Json make_event(int i, const std::string& day) {
  const char* types[] = {"network_disconnect", "resource_warning", "disk_usage_change",
                         "config_change", "reboot_detected"};
  const char* sources[] = {"manual", "driftmark", "pulsewell", "collector"};
  const char* severities[] = {"info", "notice", "warning"};
  char timestamp[32];
  // The day is passed in, so the same index produces the same id on every day. The time of day
  // comes from i, as in the other benchmarks.
  std::snprintf(timestamp, sizeof timestamp, "%sT%02d:%02d:%02d", day.c_str(), (i / 3600) % 24,
                (i / 60) % 60, i % 60);
  // Summaries and data.index both use i directly, so no two events of one day share content.
  return {
      {"id", "evt-" + std::to_string(i)},
      {"timestamp", timestamp},
      {"source", sources[i % 4]},
      {"type", types[i % 5]},
      {"summary", "Something happened number " + std::to_string(i) + "."},
      {"severity", severities[i % 3]},
      {"data", {{"interface", "Wi-Fi"}, {"current_percent", 50 + i % 40}, {"index", i}}},
  };
}

hushlog::Events make_events(int count, const std::string& day) {
  hushlog::Events events;
  events.reserve(count);
  for (int i = 0; i < count; ++i) events.push_back(make_event(i, day));
  return events;
}

void BM_UpsertIntoNewFile(benchmark::State& state) {
  const hushlog::Events events = make_events(static_cast<int>(state.range(0)), "2024-05-02");
  // Removing the file is untimed, so each iteration measures upserts into a newly created file.
  const fs::path db = bench_dir() / "upsert_new.db";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(db);
    state.ResumeTiming();
    benchmark::DoNotOptimize(store::upsert_events(db, "2024-05-02", events));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpsertIntoNewFile)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpsertOverSameRows(benchmark::State& state) {
  const hushlog::Events events = make_events(static_cast<int>(state.range(0)), "2024-05-02");
  const fs::path db = bench_dir() / "upsert_again.db";
  // The file is cleared and filled once before the loop, so every timed upsert meets rows that
  // already exist for the same day and ids.
  fs::remove(db);
  store::upsert_events(db, "2024-05-02", events);
  for (auto _ : state) {
    benchmark::DoNotOptimize(store::upsert_events(db, "2024-05-02", events));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpsertOverSameRows)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 1,000,000 rows: 914 a day for three years, ending on the day the reads ask about.
fs::path three_year_file() {
  const fs::path db = bench_dir() / "three_years.db";
  // An existing file with any rows is reused. A missing or empty file is rebuilt from scratch.
  if (fs::exists(db) && store::count_events(db) > 0) return db;
  fs::remove(db);
  const auto last = std::chrono::sys_days{*hushlog::parse_day("2024-12-31")};
  // back runs from 1,094 down to 0, which is 1,095 days ending on 2024-12-31. At 914 rows each
  // that makes 1,000,830 rows, written one upsert call per day.
  for (int back = 3 * 365 - 1; back >= 0; --back) {
    std::string day =
        hushlog::format_day(std::chrono::year_month_day{last - std::chrono::days{back}});
    store::upsert_events(db, day, make_events(914, day));
  }
  return db;
}

// What one weekly engine run asks of the store after its upsert.
void BM_WeeklyRunReads(benchmark::State& state) {
  const fs::path db = three_year_file();
  const std::string run_date = "2024-12-31";
  // The start is six days before the run date. Each read below asks for the window from start to
  // run_date.
  const std::string start = hushlog::day_minus(6, run_date);
  std::size_t week_events = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store::count_events(db));
    benchmark::DoNotOptimize(store::count_events_for_day(db, run_date));
    benchmark::DoNotOptimize(store::count_recent_by_type(db, start, "network_disconnect"));
    benchmark::DoNotOptimize(
        store::count_recent_by_source_type(db, start, "pulsewell", "resource_warning"));
    benchmark::DoNotOptimize(store::get_disk_usage_history(db, start, run_date));
    // Only the last iteration's count is kept, for the week_events counter.
    week_events = store::get_events_in_range(db, start, run_date).size();
  }
  state.counters["week_events"] = static_cast<double>(week_events);
}
BENCHMARK(BM_WeeklyRunReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
