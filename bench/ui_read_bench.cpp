// The dashboard's per-request reads over a year of archives: the history listing and the home
// page's stories, as the documented functions rebuild them from disk on every call; and the
// pages as the application builds them, with what it keeps between requests, over 30 days and
// over ten years of archives.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "hushlog/text/days.h"
#include "hushlog/text/text_file.h"
#include "tests/temp_dir.h"
#include "ui/app.h"
#include "ui/history_browser.h"
#include "ui/page_template.h"
#include "ui/paths.h"
#include "ui/reader.h"
#include "ui/snapshot_job.h"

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

// A development checkout after `days` days of daily snapshots: that many daily archives and one
// weekly archive per seven days under the runtime root, which is also the working directory.
struct Archives {
  TempDir dir;
  fs::path root = fs::canonical(dir.path());
  hushlog::ui::paths::Layout layout{false, root, root, root / "build" / "bin"};

  explicit Archives(int days) {
    const auto at = hushlog::ui::paths::locations(layout);
    fs::create_directories(layout.executable_dir);
    for (int i = 0; i < days; ++i) {
      write(at.daily_reports_dir / (day_text(i) + ".md"), daily_report(day_text(i)));
    }
    for (int i = 0; i < days / 7; ++i) {
      write(at.weekly_reports_dir / (day_text(i * 7 + 6) + ".md"),
            weekly_report(day_text(i * 7), day_text(i * 7 + 6)));
    }
    write(at.runtime_daily_report, daily_report(day_text(days - 1)));
    write(at.runtime_weekly_report, weekly_report(day_text(days - 8), day_text(days - 2)));
  }
};

Archives& archives(int days) {
  static std::map<int, std::unique_ptr<Archives>> made;
  auto& kept = made[days];
  if (!kept) kept = std::make_unique<Archives>(days);
  return *kept;
}

Archives& year() { return archives(365); }

void BM_ListScanHistory(benchmark::State& state) {
  Archives& data = year();
  for (auto _ : state) {
    auto listing = hushlog::ui::history_browser::list_scan_history(data.layout, data.root);
    benchmark::DoNotOptimize(listing.daily.data());
  }
}
BENCHMARK(BM_ListScanHistory)->Unit(benchmark::kMillisecond);

void BM_LoadNarratives(benchmark::State& state) {
  Archives& data = year();
  for (auto _ : state) {
    auto bundle = hushlog::ui::reader::load_narratives_from_reports(data.layout);
    benchmark::DoNotOptimize(bundle.available_days.data());
  }
}
BENCHMARK(BM_LoadNarratives)->Unit(benchmark::kMillisecond);

void BM_LoadNarrativesSelectedDay(benchmark::State& state) {
  Archives& data = year();
  for (auto _ : state) {
    auto bundle = hushlog::ui::reader::load_narratives_from_reports(data.layout, day_text(100),
                                                                    day_text(104));
    benchmark::DoNotOptimize(bundle.available_days.data());
  }
}
BENCHMARK(BM_LoadNarrativesSelectedDay)->Unit(benchmark::kMillisecond);

void BM_LoadDailyReport(benchmark::State& state) {
  Archives& data = year();
  const fs::path path = hushlog::ui::paths::locations(data.layout).runtime_daily_report;
  for (auto _ : state) {
    auto content = hushlog::ui::reader::load_daily_report(path);
    benchmark::DoNotOptimize(content.story_lines.data());
  }
}
BENCHMARK(BM_LoadDailyReport)->Unit(benchmark::kMicrosecond);

// The application's sources for `data`, kept across the iterations as the application keeps
// them across requests.
hushlog::ui::app::DataSources& sources_for(Archives& data) {
  static std::map<Archives*, hushlog::ui::app::DataSources> made;
  auto found = made.find(&data);
  if (found == made.end()) {
    fs::path root = data.root;
    found =
        made.emplace(&data, hushlog::ui::app::file_sources(data.layout, [root] { return root; }))
            .first;
  }
  return found->second;
}

const fs::path& templates() {
  static const fs::path dir = fs::path(HUSHLOG_SOURCE_DIR) / "ui" / "templates";
  return dir;
}

// Renders as the application does, keeping each page's last rendering.
std::string render(const char* name, const hushlog::Json& model) {
  static hushlog::ui::page_template::RenderedPages rendered;
  return hushlog::ui::page_template::render_page(rendered, templates(), name, model);
}

// Times making a page's model with `model_of` and rendering it, as the application does.
template <class ModelOf>
void page_benchmark(benchmark::State& state, const char* page, ModelOf model_of) {
  auto& sources = sources_for(archives(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    std::string html = render(page, model_of(sources));
    benchmark::DoNotOptimize(html.data());
  }
}

// The overview: stories, status, the listing without previews, the page itself.
void BM_OverviewPage(benchmark::State& state) {
  page_benchmark(state, "index.html", [](const hushlog::ui::app::DataSources& sources) {
    return hushlog::ui::app::home_model(sources, std::nullopt, std::nullopt,
                                        hushlog::ui::snapshot_job::JobState{});
  });
}
BENCHMARK(BM_OverviewPage)->Arg(30)->Arg(3650)->Unit(benchmark::kMicrosecond);

void BM_SettingsPage(benchmark::State& state) {
  page_benchmark(state, "settings.html", hushlog::ui::app::settings_model);
}
BENCHMARK(BM_SettingsPage)->Arg(30)->Arg(3650)->Unit(benchmark::kMicrosecond);

// The history page: every archive listed with its date and story line, read once and kept.
void BM_HistoryPage(benchmark::State& state) {
  page_benchmark(state, "history.html", hushlog::ui::app::history_model);
}
BENCHMARK(BM_HistoryPage)->Arg(30)->Arg(3650)->Unit(benchmark::kMillisecond);

// The parts of the history page: the kept listing, the model made from it, and the page
// rendered from that model afresh.
void BM_HistoryPageListing(benchmark::State& state) {
  Archives& data = archives(static_cast<int>(state.range(0)));
  auto& sources = sources_for(data);
  for (auto _ : state) {
    auto page = sources.list_history_page();
    benchmark::DoNotOptimize(page->listing.daily.data());
  }
}
BENCHMARK(BM_HistoryPageListing)->Arg(3650)->Unit(benchmark::kMillisecond);

void BM_HistoryPageModel(benchmark::State& state) {
  Archives& data = archives(static_cast<int>(state.range(0)));
  auto& sources = sources_for(data);
  for (auto _ : state) {
    hushlog::Json model = hushlog::ui::app::history_model(sources);
    benchmark::DoNotOptimize(model);
  }
}
BENCHMARK(BM_HistoryPageModel)->Arg(3650)->Unit(benchmark::kMillisecond);

void BM_HistoryPageRendering(benchmark::State& state) {
  Archives& data = archives(static_cast<int>(state.range(0)));
  hushlog::Json model = hushlog::ui::app::history_model(sources_for(data));
  for (auto _ : state) {
    std::string html = hushlog::ui::page_template::render_page(templates(), "history.html", model);
    benchmark::DoNotOptimize(html.data());
  }
}
BENCHMARK(BM_HistoryPageRendering)->Arg(3650)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
