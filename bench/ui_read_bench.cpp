// The dashboard's per-request reads over a year of archives: the history listing and the home
// page's stories, both rebuilt from disk on every request.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "hushlog/text/days.h"
#include "hushlog/text/text_file.h"
#include "tests/temp_dir.h"
#include "ui/history_browser.h"
#include "ui/paths.h"
#include "ui/reader.h"

namespace {

namespace fs = std::filesystem;
using hushlog::testing::TempDir;

std::string day_text(int day_of_year) {
  return hushlog::format_day(std::chrono::year_month_day(
      std::chrono::sys_days(std::chrono::year{2024} / 1 / 1) + std::chrono::days(day_of_year)));
}

// A busy day's report, as the engine writes it: a full story, pattern bullets, three actions.
std::string daily_report(const std::string& day) {
  return "# Hushlog Daily Report \u2014 " + day +
         "\n\n## Today\u2019s Story\n"
         "Your device had a few brief network interruptions today on Wi-Fi.\n"
         "Disk usage on the main drive rose to 91%, up 3% since yesterday.\n"
         "Disk usage has grown steadily over the last 4 days.\n"
         "A system restart was detected (likely windows update).\n"
         "Higher CPU load was noticed for a sustained period.\n"
         "\n## Notable Events\n"
         "- Network interruptions: 4 brief drops on Wi-Fi.\n"
         "- Higher CPU and memory load detected (warning).\n"
         "- Disk usage change (3% change, now 91%).\n"
         "- System reboot detected (likely windows update).\n"
         "- Configuration changes: 3 (includes warning).\n"
         "- Other changes: 2 (uptime_issue).\n"
         "\n## Suggested Actions\n"
         "- Free up space on the main drive or move large files elsewhere.\n"
         "- If interruptions continue, restart the router or check the Wi-Fi adapter.\n"
         "- Review the recent configuration changes.\n";
}

std::string weekly_report(const std::string& from, const std::string& end) {
  return "# Hushlog Weekly Report \u2014 " + from + " to " + end +
         "\n\n## Week\u2019s Story\n"
         "This week there were 12 brief network interruptions, mostly on Wi-Fi.\n"
         "Disk usage on the main drive grew on 5 of 7 days.\n"
         "The device restarted 3 times.\n"
         "\n## Notable Patterns\n"
         "- Network interruptions: 12 brief drops on Wi-Fi.\n"
         "- Disk usage change (2% change, now 88%).\n"
         "- System reboot detected.\n"
         "- System updates were installed this week. This may explain minor changes or "
         "restarts.\n"
         "- Storage on the main drive was fairly full on multiple days this week.\n"
         "\n## Suggested Actions\n"
         "- Free up space on the main drive or move large files elsewhere.\n"
         "- None\n";
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  hushlog::write_text_file(path, text, "report");
}

// A development checkout after a year of daily snapshots: 365 daily and 52 weekly archives
// under the runtime root, which is also the working directory.
struct Year {
  TempDir dir;
  fs::path root = fs::canonical(dir.path());
  hushlog::ui::paths::Layout layout{false, root, root, root / "build" / "bin"};

  Year() {
    const auto at = hushlog::ui::paths::locations(layout);
    fs::create_directories(layout.executable_dir);
    for (int i = 0; i < 365; ++i) {
      write(at.daily_reports_dir / (day_text(i) + ".md"), daily_report(day_text(i)));
    }
    for (int i = 0; i < 52; ++i) {
      write(at.weekly_reports_dir / (day_text(i * 7 + 6) + ".md"),
            weekly_report(day_text(i * 7), day_text(i * 7 + 6)));
    }
    write(at.runtime_daily_report, daily_report(day_text(364)));
    write(at.runtime_weekly_report, weekly_report(day_text(357), day_text(363)));
  }
};

Year& year() {
  static Year data;
  return data;
}

void BM_ListScanHistory(benchmark::State& state) {
  Year& data = year();
  for (auto _ : state) {
    auto listing = hushlog::ui::history_browser::list_scan_history(data.layout, data.root);
    benchmark::DoNotOptimize(listing.daily.data());
  }
}
BENCHMARK(BM_ListScanHistory)->Unit(benchmark::kMillisecond);

void BM_LoadNarratives(benchmark::State& state) {
  Year& data = year();
  for (auto _ : state) {
    auto bundle = hushlog::ui::reader::load_narratives_from_reports(data.layout);
    benchmark::DoNotOptimize(bundle.available_days.data());
  }
}
BENCHMARK(BM_LoadNarratives)->Unit(benchmark::kMillisecond);

void BM_LoadNarrativesSelectedDay(benchmark::State& state) {
  Year& data = year();
  for (auto _ : state) {
    auto bundle = hushlog::ui::reader::load_narratives_from_reports(data.layout, day_text(100),
                                                                    day_text(104));
    benchmark::DoNotOptimize(bundle.available_days.data());
  }
}
BENCHMARK(BM_LoadNarrativesSelectedDay)->Unit(benchmark::kMillisecond);

void BM_LoadDailyReport(benchmark::State& state) {
  Year& data = year();
  const fs::path path = hushlog::ui::paths::locations(data.layout).runtime_daily_report;
  for (auto _ : state) {
    auto content = hushlog::ui::reader::load_daily_report(path);
    benchmark::DoNotOptimize(content.story_lines.data());
  }
}
BENCHMARK(BM_LoadDailyReport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
