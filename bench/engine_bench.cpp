// Whole daily engine runs on generated manual events files, against a bare parse of the file.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "hushlog/cli.h"
#include "hushlog/dedupe.h"
#include "hushlog/engine.h"
#include "hushlog/events_file.h"
#include "hushlog/json.h"
#include "hushlog/report.h"
#include "hushlog/text/json_writer.h"

namespace {

namespace fs = std::filesystem;

// A day's worth of mixed events: network drops, disk changes, warnings, repeats and noise.
std::string make_events_file(int count) {
  // The six types cycle with i % 6, so a 100,000-event file holds about 16,667 of each.
  const char* types[] = {"network_disconnect", "disk_usage_change", "config_change",
                         "reboot_detected",    "app_installed",     "startup_setting_changed"};
  // Five slots over three severities: i % 5 gives info at 0 and 3, notice at 1 and 4, and warning
  // only at 2, so warnings are a fifth of the events.
  const char* severities[] = {"info", "notice", "warning", "info", "notice"};
  hushlog::Json events = hushlog::Json::array();
  for (int i = 0; i < count; ++i) {
    char timestamp[32];
    // Hours wrap at 24, so counts past 86,400 repeat times of day. For example, i = 3,725 gives
    // 01:02:05.
    std::snprintf(timestamp, sizeof timestamp, "2024-05-02T%02d:%02d:%02d", (i / 3600) % 24,
                  (i / 60) % 60, i % 60);
    // Summaries repeat every 5,000 events and every seventh event comes from pulsewell, so the
    // dedupe stage sees many events that differ only in id, timestamp and data.
    hushlog::Json event = {
        {"id", "evt-" + std::to_string(i)},
        {"timestamp", timestamp},
        {"source", i % 7 == 0 ? "pulsewell" : "manual"},
        {"type", types[i % 6]},
        {"summary", "Something happened number " + std::to_string(i % 5000) + "."},
        {"severity", severities[i % 5]},
        {"data",
         {{"interface", "Wi-Fi"},
          {"count", 1},
          {"current_percent", 70 + i % 30},
          {"duration_seconds", i % 120}}},
    };
    events.push_back(std::move(event));
  }
  hushlog::Json document = {{"date", "2024-05-02"}, {"events", std::move(events)}};
  // KeyOrder::kInsertion writes keys in the order given, so the file opens with the date and then
  // the events array.
  return hushlog::inline_json(document, hushlog::KeyOrder::kInsertion);
}

fs::path bench_dir() {
  // The process id in the name keeps two benchmark processes running at once from sharing or
  // deleting each other's files.
  fs::path dir = fs::temp_directory_path() / ("hushlog_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

fs::path events_file(int count) {
  fs::path path = bench_dir() / ("events_" + std::to_string(count) + ".json");
  // The file is generated only when absent, so every benchmark and argument in one process reuses
  // it. The temporary stream is flushed and closed at the end of this statement, before the path
  // is returned.
  if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << make_events_file(count);
  return path;
}

void BM_DailyRun(benchmark::State& state) {
  fs::path events = events_file(static_cast<int>(state.range(0)));
  fs::path report = bench_dir() / "report.md";
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    // Output and errors go to string streams that are dropped, so terminal writes stay out of the
    // timing. The report file is overwritten on each iteration.
    int status =
        hushlog::cli::main({"--events", events.string(), "--output", report.string()}, out, err);
    if (status != 0) state.SkipWithError("engine run failed");
  }
  // Counting the file's bytes makes this throughput directly comparable with BM_BareParse and
  // BM_BareSimdjsonParse.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(events)));
}
// MinTime(2) runs each argument for at least two seconds, which gives the million-event case
// enough iterations.
BENCHMARK(BM_DailyRun)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

// The stages of a daily run one by one, for the breakdown of the whole run's time.
void BM_StageReadEventsFile(benchmark::State& state) {
  fs::path events = events_file(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hushlog::read_manual_events(events));
}
BENCHMARK(BM_StageReadEventsFile)->Arg(100000)->Unit(benchmark::kMillisecond);

// The ordinary reading that files the in-place reading does not take fall back to.
void BM_StageReadEventsDocument(benchmark::State& state) {
  fs::path events = events_file(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hushlog::load_events_document(events));
}
BENCHMARK(BM_StageReadEventsDocument)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StageDedupe(benchmark::State& state) {
  // The file is read once, outside the loop, so only deduplication is timed.
  hushlog::ManualEvents manual =
      hushlog::read_manual_events(events_file(static_cast<int>(state.range(0))));
  for (auto _ : state)
    benchmark::DoNotOptimize(hushlog::dedupe::dedupe_events(manual.valid.events));
}
BENCHMARK(BM_StageDedupe)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StageRulesAndReport(benchmark::State& state) {
  hushlog::ManualEvents manual =
      hushlog::read_manual_events(events_file(static_cast<int>(state.range(0))));
  hushlog::dedupe::DedupedRecords deduped = hushlog::dedupe::dedupe_events(manual.valid.events);
  for (auto _ : state) {
    // The pointers point into deduped.events. That vector is not modified inside the loop, so they
    // stay valid for the report call.
    std::vector<const hushlog::Event*> notable;
    for (const auto& event : deduped.events) {
      if (hushlog::engine::is_meaningful(event)) notable.push_back(&event);
    }
    auto story = hushlog::engine::build_story_lines(deduped.events);
    auto actions = hushlog::engine::suggest_actions(deduped.events);
    benchmark::DoNotOptimize(
        hushlog::report::format_report_by_reference("2024-05-02", story, notable, actions));
  }
}
BENCHMARK(BM_StageRulesAndReport)->Arg(100000)->Unit(benchmark::kMillisecond);

// The daily run with a history database, new for each run: the store stage's cost on top.
void BM_DailyRunWithStore(benchmark::State& state) {
  fs::path events = events_file(static_cast<int>(state.range(0)));
  fs::path report = bench_dir() / "report.md";
  fs::path db = bench_dir() / "history.db";
  for (auto _ : state) {
    // Deleting the database is untimed, so each timed run creates and fills a new history.
    state.PauseTiming();
    fs::remove(db);
    state.ResumeTiming();
    std::ostringstream out;
    std::ostringstream err;
    int status = hushlog::cli::main(
        {"--events", events.string(), "--output", report.string(), "--db", db.string()}, out, err);
    if (status != 0) state.SkipWithError("engine run failed");
  }
}
// UseRealTime measures wall-clock time, which includes waiting on the database file and not just
// CPU time.
BENCHMARK(BM_DailyRunWithStore)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareParse(benchmark::State& state) {
  fs::path events = events_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The file is read into memory inside the loop, so the bare parse pays for the same read that
    // the whole run does.
    std::ifstream in(events, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    benchmark::DoNotOptimize(hushlog::Json::parse(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(events)));
}
BENCHMARK(BM_BareParse)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2);

// A simdjson parse into its own document, building no value tree: what a vector parser costs
// here, for comparison with the library parse and the whole run.
void BM_BareSimdjsonParse(benchmark::State& state) {
  fs::path events = events_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // padded_string::load adds the trailing padding that simdjson needs. value() throws if the
    // file cannot be read.
    simdjson::padded_string text = simdjson::padded_string::load(events.string()).value();
    // A new parser in each iteration means its buffer allocation is part of the measured cost.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(events)));
}
BENCHMARK(BM_BareSimdjsonParse)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void BM_SampleRun(benchmark::State& state) {
  fs::path report = bench_dir() / "sample_report.md";
  // HUSHLOG_SOURCE_DIR must be defined at build time. The exit status is not checked here, unlike
  // in the other whole-run benchmarks.
  std::string sample = std::string(HUSHLOG_SOURCE_DIR) + "/examples/events.sample.json";
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    hushlog::cli::main({"--events", sample, "--output", report.string()}, out, err);
  }
}
BENCHMARK(BM_SampleRun)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The per-process directory is removed only after every benchmark has run, because events_file
  // reuses its files across benchmarks.
  fs::remove_all(bench_dir());
  return 0;
}
