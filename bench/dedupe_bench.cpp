// Deduplication of large runs full of network drops and repeated events.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "hushlog/dedupe.h"
#include "hushlog/json.h"

namespace {

// A third of the events are network drops; the rest repeat 2,000 distinct happenings, so the
// key merge keeps far fewer events than it is given.
hushlog::Events make_events(int count) {
  const char* types[] = {"network_disconnect", "disk_usage_change", "config_change",
                         "uptime_issue",       "resource_warning",  "network_disconnect"};
  const char* sources[] = {"manual", "pulsewell", "driftmark", "collector"};
  const char* severities[] = {"info", "notice", "warning"};
  hushlog::Events events;
  events.reserve(count);
  for (int i = 0; i < count; ++i) {
    char timestamp[32];
    std::snprintf(timestamp, sizeof timestamp, "2024-05-02T%02d:%02d:%02d", (i / 3600) % 24,
                  (i / 60) % 60, i % 60);
    events.push_back({
        {"id", "evt-" + std::to_string(i)},
        {"timestamp", timestamp},
        {"source", sources[i % 4]},
        {"type", types[i % 6]},
        {"summary", "Something happened number " + std::to_string(i % 2000) + "."},
        {"severity", severities[(i / 7) % 3]},
        {"data", {{"interface", i % 11 == 0 ? "Ethernet" : "Wi-Fi"}, {"current_percent", i % 100}}},
    });
  }
  return events;
}

void BM_DedupeEvents(benchmark::State& state) {
  const hushlog::Events events = make_events(static_cast<int>(state.range(0)));
  std::size_t kept = 0;
  for (auto _ : state) {
    hushlog::dedupe::DedupeResult result = hushlog::dedupe::dedupe_events(events);
    kept = result.events.size();
    benchmark::DoNotOptimize(result.events.data());
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DedupeEvents)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
