/*
 * Tests the SQLite event store through its free functions, each taking the database path. The
 * fixture gives every test a fresh temporary directory and points db_ at a Data subfolder that
 * does not exist yet, so the store's first use must create it. The helpers open their own
 * connections to seed raw rows or to read every row back as one joined string, standing in for
 * another process on the same file.
 */
#include "hushlog/storage/sqlite_store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"

namespace hushlog::sqlite_store {
namespace {

namespace fs = std::filesystem;

class SqliteStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // Two random numbers make the directory name unlikely to clash with another run.
    dir_ = fs::temp_directory_path() /
           ("hushlog_store_test_" + std::to_string(random()) + "_" + std::to_string(random()));
    fs::create_directories(dir_);
    // Only dir_ exists at this point; the Data folder is left for the store to create.
    db_ = dir_ / "Data" / "hushlog.db";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `sql` on a connection of the test's own, as a collector inserting rows would.
  void exec(const std::string& sql) {
    SQLite::Database db(db_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
  }

  // Returns every row of the table as "day|event_id|...|data_json" in key order.
  std::vector<std::string> rows() {
    // The default open mode here is read-only, so the read fails rather than creating an empty
    // file if the store never made one.
    SQLite::Database db(db_.string());
    SQLite::Statement query(db,
                            "SELECT day || '|' || event_id || '|' || timestamp || '|' || source || "
                            "'|' || type || '|' || severity || '|' || summary || '|' || data_json "
                            "FROM events ORDER BY day, event_id");
    std::vector<std::string> out;
    while (query.executeStep()) out.push_back(query.getColumn(0).getString());
    return out;
  }

  // Columns go in table order: day, event_id, timestamp, source, type, severity, summary,
  // data_json. Source, severity and summary are fixed, and data_json is stored exactly as given,
  // even when it is not valid JSON.
  void insert_row(const std::string& day, const std::string& id, const std::string& type,
                  const std::string& data_json, const std::string& timestamp = "T") {
    // No OPEN_CREATE flag, so the table must already exist; callers run init_db or an upsert
    // first.
    SQLite::Database db(db_.string(), SQLite::OPEN_READWRITE);
    SQLite::Statement insert(db,
                             "INSERT INTO events VALUES (?, ?, ?, 'collector', ?, 'info', "
                             "'S', ?)");
    insert.bind(1, day);
    insert.bind(2, id);
    insert.bind(3, timestamp);
    insert.bind(4, type);
    insert.bind(5, data_json);
    insert.exec();
  }

  fs::path dir_;
  fs::path db_;
};

Json event(const std::string& id, const std::string& type = "network_disconnect",
           const std::string& source = "manual") {
  return Json{{"id", id},           {"timestamp", "2024-05-02T10:00:00"},
              {"source", source},   {"type", type},
              {"summary", "Drop."}, {"severity", "notice"}};
}

// Each call on a fresh path must create the directories, the file, the table and the indexes
// rather than fail. The listing then pins the exact schema: the primary key is (day, event_id),
// and every column is NOT NULL.
TEST_F(SqliteStore, FirstUseCreatesDirectoriesTableAndIndexes) {
  EXPECT_EQ(count_events(db_), 0);
  EXPECT_TRUE(fs::is_regular_file(db_));
  EXPECT_EQ(count_events_for_day(db_, "2024-05-02"), 0);
  EXPECT_EQ(count_recent_by_type(db_, "2024-05-02", "network_disconnect"), 0);
  EXPECT_EQ(count_recent_by_source_type(db_, "2024-05-02", "pulsewell", "resource_warning"), 0);
  EXPECT_TRUE(get_disk_usage_history(db_, "0000", "9999").empty());
  EXPECT_TRUE(get_events_in_range(db_, "0000", "9999").empty());

  SQLite::Database db(db_.string());
  SQLite::Statement names(db, "SELECT type || ' ' || name FROM sqlite_master ORDER BY name");
  std::vector<std::string> objects;
  while (names.executeStep()) objects.push_back(names.getColumn(0).getString());
  EXPECT_EQ(objects,
            (std::vector<std::string>{"table events", "index idx_events_day",
                                      "index idx_events_severity", "index idx_events_source",
                                      "index idx_events_type", "index sqlite_autoindex_events_1"}));
  SQLite::Statement columns(db,
                            "SELECT name, type, \"notnull\", pk FROM pragma_table_info('events')");
  std::vector<std::string> described;
  while (columns.executeStep()) {
    described.push_back(columns.getColumn(0).getString() + " " + columns.getColumn(1).getString() +
                        " " + columns.getColumn(2).getString() + " " +
                        columns.getColumn(3).getString());
  }
  EXPECT_EQ(described,
            (std::vector<std::string>{"day TEXT 1 1", "event_id TEXT 1 2", "timestamp TEXT 1 0",
                                      "source TEXT 1 0", "type TEXT 1 0", "severity TEXT 1 0",
                                      "summary TEXT 1 0", "data_json TEXT 1 0"}));
}

// init_db and the raw schema text can both run over a filled database without losing or
// duplicating the stored row.
TEST_F(SqliteStore, SchemaCanBeRunAgainWithoutChange) {
  init_db(db_);
  upsert_events(db_, "2024-05-02", {event("a")});
  init_db(db_);
  exec(SCHEMA_SQL);
  EXPECT_EQ(count_events(db_), 1);
}

// The key is day plus id. The same id on the same day replaces every column; on another day it
// adds a second row. Data is written as JSON text with a space after the colon.
TEST_F(SqliteStore, UpsertReplacesTheRowOfTheSameDayAndId) {
  EXPECT_EQ(upsert_events(db_, "2024-05-02", {event("a")}), 1);
  Json changed = event("a", "disk_usage_change", "pulsewell");
  changed["summary"] = "Changed.";
  changed["data"] = {{"current_percent", 90}};
  EXPECT_EQ(upsert_events(db_, "2024-05-02", {changed}), 1);
  EXPECT_EQ(rows(), std::vector<std::string>{
                        "2024-05-02|a|2024-05-02T10:00:00|pulsewell|"
                        "disk_usage_change|notice|Changed.|{\"current_percent\": 90}"});

  EXPECT_EQ(upsert_events(db_, "2024-05-03", {event("a")}), 1);
  EXPECT_EQ(count_events(db_), 2);
}

// The return value counts events handed in, not rows that remain. Three events with a repeated id
// return 3 but leave two rows, and the later duplicate wins.
TEST_F(SqliteStore, UpsertCountsEveryEventHandedIn) {
  EXPECT_EQ(upsert_events(db_, "2024-05-02", {}), 0);
  Json later = event("a");
  later["summary"] = "Later.";
  EXPECT_EQ(upsert_events(db_, "2024-05-02", {event("a"), later, event("b")}), 3);
  EXPECT_EQ(count_events(db_), 2);
  EXPECT_EQ(get_events_in_range(db_, "2024-05-02", "2024-05-02")[0]["summary"], "Later.");
}

// Missing fields fall back to source manual, type unknown, severity info, empty id, timestamp and
// summary, and data {}. Present non-string values are stored as Python-style text: true becomes
// True, null becomes None. Data keys are sorted at every level, and non-ASCII text is kept as is.
TEST_F(SqliteStore, UpsertWritesTextFormsFallbacksAndSortedData) {
  Json odd = {{"id", 7}, {"severity", true}, {"summary", nullptr}, {"timestamp", 1.5}};
  Json data_event = event("d");
  data_event["summary"] = "Größe ändert sich";
  data_event["data"] = Json::parse(R"({"b": 1, "a": {"z": [1.0, null, false], "y": "é"}})");
  upsert_events(db_, "2024-05-02", {Json::object(), odd, data_event});
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "2024-05-02|||manual|unknown|info||{}",
                        "2024-05-02|7|1.5|manual|unknown|True|None|{}",
                        "2024-05-02|d|2024-05-02T10:00:00|manual|network_disconnect|notice|"
                        "Größe ändert sich|{\"a\": {\"y\": \"é\", \"z\": [1.0, null, false]}, "
                        "\"b\": 1}",
                    }));
}

// The trigger aborts the third insert. The whole call must roll back, so neither the new row nor
// the replaced summary survives. The error names the database path followed by SQLite's message.
TEST_F(SqliteStore, FailedUpsertStoresNothing) {
  upsert_events(db_, "2024-05-02", {event("kept")});
  const std::vector<std::string> before = rows();
  // A trigger stands in for a disk that fails halfway through the call.
  exec(
      "CREATE TRIGGER fail BEFORE INSERT ON events WHEN NEW.event_id = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  Json replaced = event("kept");
  replaced["summary"] = "Replaced.";
  try {
    upsert_events(db_, "2024-05-02", {event("new"), replaced, event("boom"), event("after")});
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "history database '" + db_.string() + "': disk trouble");
  }
  EXPECT_EQ(rows(), before);
  // The connection was closed and the lock released: the next call goes through at once.
  EXPECT_EQ(upsert_events(db_, "2024-05-03", {event("new")}), 1);
}

// Covers two failures: an existing file that is not a database, and a path whose parent is a
// regular file, so no directory can be made. Each public call must turn either one into an Error
// that starts with the path; rfind at position 0 is a starts-with test.
TEST_F(SqliteStore, FailuresBecomeErrorsNamingTheDatabase) {
  fs::path not_a_db = dir_ / "notes.db";
  std::ofstream(not_a_db) << "these are not the pages of a database, just some text\n";
  fs::path under_a_file = dir_ / "notes.db" / "sub" / "hushlog.db";

  struct Case {
    fs::path path;
    std::string message_start;
  };
  const Case cases[] = {
      {not_a_db, "history database '" + not_a_db.string() + "': file is not a database"},
      {under_a_file, "history database '" + under_a_file.string() + "': cannot create directory"},
  };
  for (const Case& c : cases) {
    auto expect_error = [&](auto call) {
      try {
        call();
        ADD_FAILURE() << "expected an error for " << c.path;
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
      }
    };
    expect_error([&] { init_db(c.path); });
    expect_error([&] { upsert_events(c.path, "2024-05-02", {event("a")}); });
    expect_error([&] { count_events(c.path); });
    expect_error([&] { get_events_in_range(c.path, "0", "9"); });
  }
}

// Recent counts compare day as text and treat it only as a lower bound, so "not-a-day" sorts after
// "2024-…" and counts as recent. Network drops from 2024-05-01 on are a, c and e, which makes 3.
TEST_F(SqliteStore, CountsFilterByDayTypeAndSource) {
  upsert_events(db_, "2024-04-30", {event("old")});
  upsert_events(db_, "2024-05-01", {event("a"), event("b", "resource_warning", "pulsewell")});
  upsert_events(db_, "2024-05-09", {event("c"), event("d", "resource_warning", "manual")});
  upsert_events(db_, "not-a-day", {event("e")});

  EXPECT_EQ(count_events(db_), 6);
  EXPECT_EQ(count_events_for_day(db_, "2024-05-01"), 2);
  EXPECT_EQ(count_events_for_day(db_, "2024-05-02"), 0);
  // Only a lower bound: later days (and any text after it) count too.
  EXPECT_EQ(count_recent_by_type(db_, "2024-05-01", "network_disconnect"), 3);
  EXPECT_EQ(count_recent_by_type(db_, "2024-05-01", "resource_warning"), 2);
  EXPECT_EQ(count_recent_by_source_type(db_, "2024-05-01", "pulsewell", "resource_warning"), 1);
  EXPECT_EQ(count_recent_by_source_type(db_, "2024-05-02", "pulsewell", "resource_warning"), 0);
  EXPECT_EQ(count_events_for_day(db_, "not-a-day"), 1);
}

TEST_F(SqliteStore, DiskHistoryTakesTheFirstRowOfEachDay) {
  init_db(db_);
  const std::pair<const char*, const char*> rows_in_order[] = {
      {"2024-05-01", R"({"current_percent": 85.0})"},  // float: the day yields nothing
      {"2024-05-01", R"({"current_percent": 85})"},
      {"2024-05-02", R"({"current_percent": "85"})"},
      {"2024-05-02", R"({"current_percent": 85})"},
      {"2024-05-03", R"({"current_percent": true})"},
      {"2024-05-04", "{"},  // undecodable: read as {}
      {"2024-05-04", R"({"current_percent": 40})"},
      {"2024-05-05", ""},
      {"2024-05-06", "[1]"},
      {"2024-05-07", R"({"current_percent": 91, "delta_percent": 3})"},
      {"2024-05-07", R"({"current_percent": 92})"},
      {"2024-05-08", R"({"current_percent": 93})"},
  };
  // Ids count down (id9 … id0, id-1, id-2), so key order runs against insertion order. The
  // expected history shows that "first" means first inserted: on 2024-05-07, id0 with 91 wins over
  // id-1 with 92.
  int id = 0;
  for (auto [day, data] : rows_in_order) {
    insert_row(day, "id" + std::to_string(9 - id++), "disk_usage_change", data);
  }
  insert_row("2024-05-01", "zz", "network_disconnect", R"({"current_percent": 10})");

  using History = std::vector<std::pair<std::string, std::int64_t>>;
  // A day yields a value only when its first disk row's current_percent is an integer or a
  // boolean, and true reads as 1. A float, string, undecodable, empty or non-object first row
  // drops the day even when a later row is valid. Other event types are ignored, and both bounds
  // are inclusive.
  EXPECT_EQ(get_disk_usage_history(db_, "2024-05-01", "2024-05-08"),
            (History{{"2024-05-03", 1}, {"2024-05-07", 91}, {"2024-05-08", 93}}));
  EXPECT_EQ(get_disk_usage_history(db_, "2024-05-03", "2024-05-07"),
            (History{{"2024-05-03", 1}, {"2024-05-07", 91}}));
}

TEST_F(SqliteStore, DiskHistoryReadsRowsStoredByTheUpsert) {
  Json usage = event("u", "disk_usage_change", "collector");
  usage["data"] = {{"delta_percent", 2}, {"current_percent", 87}};
  upsert_events(db_, "2024-05-02", {usage});
  EXPECT_EQ(get_disk_usage_history(db_, "2024-05-02", "2024-05-02"),
            (std::vector<std::pair<std::string, std::int64_t>>{{"2024-05-02", 87}}));
}

// Rows are ordered by day, then timestamp. The timestamp ties c, e and d keep insertion order, not
// id order. Data keeps its stored key order, while undecodable, empty or non-object data comes
// back as {}. Each event gains its day, and rows outside the range are dropped.
TEST_F(SqliteStore, RangeReadGivesEventsOrderedByDayAndTimestamp) {
  init_db(db_);
  insert_row("2024-05-03", "a", "t", R"({"k": 1})", "2024-05-03T08:00:00");
  insert_row("2024-05-02", "b", "t", "{", "2024-05-02T23:00:00");
  insert_row("2024-05-02", "c", "t", R"({"z": 1, "a": 2})", "2024-05-02T01:00:00");
  insert_row("2024-05-02", "e", "t", "[]", "2024-05-02T01:00:00");
  insert_row("2024-05-02", "d", "t", "", "2024-05-02T01:00:00");
  insert_row("2024-05-04", "out", "t", "{}");
  insert_row("2024-05-01", "out", "t", "{}");

  Events events = get_events_in_range(db_, "2024-05-02", "2024-05-03");
  std::vector<std::string> dumped;
  for (const Json& e : events) dumped.push_back(e.dump());
  EXPECT_EQ(dumped,
            (std::vector<std::string>{
                R"({"id":"c","timestamp":"2024-05-02T01:00:00","source":"collector","type":"t",)"
                R"("severity":"info","summary":"S","data":{"z":1,"a":2},"day":"2024-05-02"})",
                R"({"id":"e","timestamp":"2024-05-02T01:00:00","source":"collector","type":"t",)"
                R"("severity":"info","summary":"S","data":{},"day":"2024-05-02"})",
                R"({"id":"d","timestamp":"2024-05-02T01:00:00","source":"collector","type":"t",)"
                R"("severity":"info","summary":"S","data":{},"day":"2024-05-02"})",
                R"({"id":"b","timestamp":"2024-05-02T23:00:00","source":"collector","type":"t",)"
                R"("severity":"info","summary":"S","data":{},"day":"2024-05-02"})",
                R"({"id":"a","timestamp":"2024-05-03T08:00:00","source":"collector","type":"t",)"
                R"("severity":"info","summary":"S","data":{"k":1},"day":"2024-05-03"})",
            }));
}

TEST_F(SqliteStore, RangeReadRoundTripsTheUpsert) {
  Json stored = event("x");
  stored["summary"] = "Größe";
  stored["data"] = Json::parse(R"({"interface": "Wi-Fi", "count": 3})");
  upsert_events(db_, "2024-05-02", {stored});
  Events events = get_events_in_range(db_, "2024-05-02", "2024-05-02");
  ASSERT_EQ(events.size(), 1u);
  Json want = stored;
  // The read adds day as an extra field, so the expected event must carry it too.
  want["day"] = "2024-05-02";
  // Key order differs by design (data keys sorted on the way in); the values must not.
  EXPECT_EQ(nlohmann::json(events[0]), nlohmann::json(want));
}

// The holder thread keeps an exclusive lock for 300 ms. The upsert started meanwhile must wait for
// the lock instead of failing as busy. The spin on locked makes sure the lock is taken before the
// call begins.
TEST_F(SqliteStore, UpsertWaitsForAnotherWriter) {
  init_db(db_);
  std::atomic<bool> locked = false;
  std::thread holder([&] {
    SQLite::Database db(db_.string(), SQLite::OPEN_READWRITE);
    db.exec("BEGIN EXCLUSIVE");
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    db.exec("COMMIT");
  });
  while (!locked) std::this_thread::yield();
  EXPECT_NO_THROW(upsert_events(db_, "2024-05-02", {event("a")}));
  holder.join();
  EXPECT_EQ(count_events(db_), 1);
}

// Six threads each make eight calls of twenty events on a day of their own, 960 rows in all. Ids
// repeat across threads, but the days differ, so no two events share a key. A busy error would
// count as a failure, and a lost write would show as a short total.
TEST_F(SqliteStore, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 6;
  constexpr int kCalls = 8;
  constexpr int kEventsPerCall = 20;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int call = 0; call < kCalls; ++call) {
        Events events;
        for (int i = 0; i < kEventsPerCall; ++i) {
          events.push_back(event(std::to_string(call) + "-" + std::to_string(i)));
        }
        try {
          upsert_events(db_, "day-" + std::to_string(t), events);
          count_events_for_day(db_, "day-" + std::to_string(t));
        } catch (const Error& e) {
          ++failures;
          ADD_FAILURE() << e.what();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(count_events(db_), kThreads * kCalls * kEventsPerCall);
}

}  // namespace
}  // namespace hushlog::sqlite_store
