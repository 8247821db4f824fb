// The overview's timeline over a large history: what one request for the window costs.
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "hushlog/storage/sqlite_store.h"
#include "hushlog/text/days.h"
#include "ui/paths.h"
#include "ui/timeline.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr int kHistoryDays = 3 * 365;
constexpr int kRowsPerDay = 914;  // 1,000,830 rows in all
const year_month_day kLastDay = *hushlog::parse_day("2024-12-31");

// HUSHLOG_BENCH_DIR keeps the million-row file between runs: building it takes far longer
// than reading it.
fs::path bench_root() {
  const char* dir = std::getenv("HUSHLOG_BENCH_DIR");
  fs::path base = dir != nullptr ? fs::path(dir) : fs::temp_directory_path();
  return base / "hushlog_timeline_bench";
}

std::string day_back(int back) {
  return hushlog::format_day(year_month_day{sys_days{kLastDay} - days{back}});
}

// Rows as the store lays them out: filed day after day, so a window's rows sit together.
// Every fifth row is a disk reading, one in 250 a reboot; severities take turns.
void fill(const fs::path& db_path) {
  hushlog::sqlite_store::init_db(db_path);
  SQLite::Database db(db_path.string(), SQLite::OPEN_READWRITE);
  db.exec("PRAGMA synchronous = OFF");
  SQLite::Statement insert(db, "INSERT INTO events VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  const char* types[] = {"network_disconnect", "resource_warning", "disk_usage_change",
                         "config_change", "disk_pressure_detected"};
  const char* severities[] = {"info", "notice", "warning"};
  SQLite::Transaction transaction(db);
  for (int back = kHistoryDays - 1; back >= 0; --back) {
    const std::string day = day_back(back);
    for (int i = 0; i < kRowsPerDay; ++i) {
      char timestamp[32];
      std::snprintf(timestamp, sizeof timestamp, "%sT%02d:%02d:%02d", day.c_str(), (i / 3600) % 24,
                    (i / 60) % 60, i % 60);
      const char* type = i % 250 == 7 ? "reboot_detected" : types[i % 5];
      std::string data = "{\"current_percent\": " + std::to_string(50 + (i + back) % 40) +
                         ", \"index\": " + std::to_string(i) + ", \"interface\": \"Wi-Fi\"}";
      insert.bind(1, day);
      insert.bind(2, "evt-" + std::to_string(i));
      insert.bind(3, timestamp);
      insert.bind(4, "manual");
      insert.bind(5, type);
      insert.bind(6, severities[i % 3]);
      insert.bind(7, "Something happened number " + std::to_string(i) + ".");
      insert.bind(8, data);
      insert.exec();
      insert.reset();
    }
  }
  transaction.commit();
}

// A development layout whose runtime root holds the million-row history and an archived
// report every third day.
hushlog::ui::paths::Layout million_row_layout() {
  const fs::path root = bench_root();
  hushlog::ui::paths::Layout layout{false, root, root, root};
  const auto at = hushlog::ui::paths::locations(layout);
  if (fs::exists(at.db_path) && hushlog::sqlite_store::count_events(at.db_path) > 0) {
    return layout;
  }
  fs::remove_all(root);
  fs::create_directories(at.daily_reports_dir);
  const fs::path building = at.runtime_data_dir / "building.db";
  fill(building);
  fs::rename(building, at.db_path);
  for (int back = 0; back < 120; back += 3) {
    std::ofstream(at.daily_reports_dir / (day_back(back) + ".md")) << "# Daily\n";
  }
  return layout;
}

void BM_Timeline(benchmark::State& state) {
  const auto layout = million_row_layout();
  const int window = static_cast<int>(state.range(0));
  std::size_t rows = 0;
  for (auto _ : state) {
    hushlog::Json timeline = hushlog::ui::timeline::build_timeline(layout, window, kLastDay);
    benchmark::DoNotOptimize(timeline);
    rows = timeline["days"].size();
  }
  state.counters["days"] = static_cast<double>(rows);
  state.counters["window_rows"] = static_cast<double>(rows * kRowsPerDay);
}
BENCHMARK(BM_Timeline)->Arg(7)->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
