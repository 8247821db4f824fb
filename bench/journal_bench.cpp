// The journal collector as a snapshot runs it: a journal of a million entries read from its
// first entry on, and a read that finds a thousand new entries since the last cursor. The
// journal (a few hundred megabytes, rotated into several files as the system's is) is built
// once from export text with systemd-journal-remote and kept for later runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "hushlog/collectors/journal_events.h"
#include "hushlog/storage/sqlite_store.h"
#include "hushlog/text/days.h"
#include "platform/journal.h"
#include "tests/collectors/journal_files.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace hushlog;

constexpr int kEntries = 1000000;
constexpr int kNewEntries = 1000;
constexpr const char* kFirstDay = "2024-05-02T00:00:00";

// One entry of a realistic mix, as export text: per hundred entries six kernel lines (firewall
// and device chatter), three of the network daemon's lines and a service manager line, the rest
// from ordinary services. Every 5,000th entry (every 200th among the last thousand) and the one
// after it are things the collector reports: a failed service, an out-of-memory kill, a crash,
// a link drop and its return, a storage error.
std::string entry_text(int i, std::int64_t usec) {
  std::string text = "__REALTIME_TIMESTAMP=" + std::to_string(usec) +
                     "\n__MONOTONIC_TIMESTAMP=" + std::to_string(usec - 1500000000000000) +
                     "\n_BOOT_ID=" + journal_testing::BOOT_A +
                     "\n_MACHINE_ID=5f2b7c1e9d3a4b6c8e0f1a2b3c4d5e6f\n_HOSTNAME=desk\n";
  auto field = [&](const std::string& name, const std::string& value) {
    text += name + "=" + value + "\n";
  };
  auto network_manager = [&](const std::string& message) {
    for (auto [name, value] : {std::pair{"_TRANSPORT", "syslog"},
                               {"_PID", "712"},
                               {"_UID", "0"},
                               {"_GID", "0"},
                               {"_COMM", "NetworkManager"},
                               {"_EXE", "/usr/sbin/NetworkManager"},
                               {"_CMDLINE", "/usr/sbin/NetworkManager --no-daemon"},
                               {"_CAP_EFFECTIVE", "7fffffffff"},
                               {"_SYSTEMD_CGROUP", "/system.slice/NetworkManager.service"},
                               {"_SYSTEMD_UNIT", "NetworkManager.service"},
                               {"_SYSTEMD_SLICE", "system.slice"},
                               {"SYSLOG_FACILITY", "3"},
                               {"SYSLOG_IDENTIFIER", "NetworkManager"},
                               {"PRIORITY", "6"}}) {
      field(name, value);
    }
    field("MESSAGE", message);
  };
  auto kernel = [&](const std::string& message) {
    field("_TRANSPORT", "kernel");
    field("SYSLOG_FACILITY", "0");
    field("SYSLOG_IDENTIFIER", "kernel");
    field("PRIORITY", "4");
    field("_SOURCE_MONOTONIC_TIMESTAMP", std::to_string(usec - 1500000000000000));
    field("MESSAGE", message);
  };
  const std::string n = std::to_string(i);
  int period = i >= kEntries - kNewEntries ? 200 : 5000;
  int hit = i % period;
  int which = i / period % 5;
  if (hit == 0 && which == 0) {
    field("_TRANSPORT", "journal");
    field("SYSLOG_IDENTIFIER", "systemd");
    field("MESSAGE_ID", journal_signals::UNIT_FAILURE_RESULT_ID);
    field("UNIT", "job" + std::to_string(i % 7) + ".service");
    field("MESSAGE", "job" + std::to_string(i % 7) + ".service: Failed with result 'exit-code'.");
  } else if (hit == 0 && which == 1) {
    kernel("Out of memory: Killed process " + n + " (worker" + std::to_string(i % 3) +
           ") total-vm:8245236kB, anon-rss:7920064kB, file-rss:4kB, shmem-rss:0kB");
  } else if (hit == 0 && which == 2) {
    field("_TRANSPORT", "journal");
    field("SYSLOG_IDENTIFIER", "systemd-coredump");
    field("MESSAGE_ID", journal_signals::COREDUMP_ID);
    field("COREDUMP_COMM", "viewer");
    field("COREDUMP_EXE", "/usr/bin/viewer");
    field("MESSAGE", "Process " + n + " (viewer) of user 1000 dumped core.");
  } else if (hit <= 1 && which == 3) {
    network_manager("<info>  [1714600000.1234] device (wlan0): state change: " +
                    std::string(hit == 0 ? "activated -> unavailable (reason 'carrier-changed'"
                                         : "secondaries -> activated (reason 'none'") +
                    ", sys-iface-state: 'managed')");
  } else if (hit == 0 && which == 4) {
    kernel("I/O error, dev sdb, sector " + n +
           " op 0x0:(READ) flags 0x80700 phys_seg 1 prio class 2");
  } else if (i % 100 < 6) {
    kernel(i % 3 == 0 ? "usb 1-4: new high-speed USB device number " + n + " using xhci_hcd"
                      : "[UFW BLOCK] IN=wlan0 OUT= MAC=01:00:5e:00:00:fb SRC=192.168.1." +
                            std::to_string(i % 250) + " DST=224.0.0.251 LEN=" + n +
                            " PROTO=UDP SPT=5353 DPT=5353");
  } else if (i % 100 < 9) {
    network_manager("<info>  [1714600000.1234] dhcp4 (wlan0): state changed new lease, address=" +
                    std::string("192.168.1.") + std::to_string(i % 250));
  } else if (i % 100 == 9) {
    field("_TRANSPORT", "journal");
    field("SYSLOG_IDENTIFIER", "systemd");
    field("MESSAGE_ID", "39f53479d3a045ac8e11786248231fbf");  // a start job done
    field("UNIT", "svc" + std::to_string(i % 40) + ".service");
    field("MESSAGE", "Started svc" + std::to_string(i % 40) + ".service.");
  } else {
    std::string service = "svc" + std::to_string(i % 40);
    for (auto [name, value] :
         {std::pair{"_TRANSPORT", std::string("stdout")},
          {"_PID", std::to_string(2000 + i % 40)},
          {"_UID", std::string("1000")},
          {"_GID", std::string("1000")},
          {"_COMM", service},
          {"_EXE", "/usr/bin/" + service},
          {"_SYSTEMD_UNIT", service + ".service"},
          {"_SYSTEMD_CGROUP", "/system.slice/" + service + ".service"},
          {"SYSLOG_IDENTIFIER", service},
          {"PRIORITY", std::string("6")},
          {"MESSAGE", "request " + n + " handled in " + std::to_string(i % 97) + " ms"}}) {
      field(name, value);
    }
  }
  return text + "\n";
}

fs::path data_dir() { return fs::path(HUSHLOG_BENCH_DATA_DIR) / "journal-1m"; }

std::vector<fs::path> journal_files() {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(data_dir(), error)) {
    if (item.path().extension() == ".journal") files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Builds the journal unless an earlier run left it complete.
void ensure_journal() {
  fs::path done = data_dir() / "complete";
  if (fs::exists(done)) return;
  fs::remove_all(data_dir());
  fs::create_directories(data_dir());
  std::cerr << "Building a journal of " << kEntries << " entries (once, a few minutes)...\n";
  fs::path export_file = data_dir() / "entries.export";
  {
    std::ofstream out(export_file, std::ios::binary);
    std::int64_t start = journal_testing::usec_of(kFirstDay);
    for (int i = 0; i < kEntries; ++i) out << entry_text(i, start + std::int64_t{i} * 250000);
  }
  journal_testing::append_export_file(data_dir() / "system.journal", export_file);
  fs::remove(export_file);
  std::ofstream(done) << "ok\n";
}

// The cursor after which `back` entries of the journal remain.
std::string cursor_before_last(int back) {
  std::optional<platform::Journal> journal = platform::Journal::open({journal_files()});
  if (!journal) return {};
  if (back == kEntries - 1) {
    journal->seek_time(0);
    journal->next();
    return journal->cursor();
  }
  journal->newest_cursor();
  for (int i = 0; i < back; ++i) journal->previous();
  return journal->cursor();
}

void run_collector(benchmark::State& state, int back) {
  ensure_journal();
  const std::string cursor = cursor_before_last(back);
  if (cursor.empty()) {
    state.SkipWithError("the benchmark journal cannot be opened");
    return;
  }
  testing::TempDir dir;
  journal_events::JournalOperations operations;
  operations.source.files = journal_files();
  // Every run starts from a history that has its table and no journal rows yet.
  const fs::path empty_db = dir / "empty.db";
  sqlite_store::init_db(empty_db);
  const fs::path db = dir / "hushlog.db";
  const fs::path state_file = dir / ".hushlog_state.json";
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(empty_db, db, fs::copy_options::overwrite_existing);
    std::ofstream(state_file) << "{\"" << journal_events::STATE_KEY << "\": \"" << cursor << "\"}";
    state.ResumeTiming();
    rows = journal_events::collect_journal_events(db, state_file, operations).size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["files"] = static_cast<double>(operations.source.files.size());
}

void BM_SnapshotReadsAMillionEntries(benchmark::State& state) {
  run_collector(state, kEntries - 1);
}
BENCHMARK(BM_SnapshotReadsAMillionEntries)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SnapshotReadsAThousandNewEntries(benchmark::State& state) {
  run_collector(state, kNewEntries);
}
BENCHMARK(BM_SnapshotReadsAThousandNewEntries)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
