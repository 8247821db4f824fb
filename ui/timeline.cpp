#include "ui/timeline.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "hushlog/text/days.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_file.h"
#include "hushlog/text/text_form.h"
#include "platform/error.h"

namespace hushlog::ui::timeline {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 5000;
constexpr std::array<const char*, 3> kSeverities = {"info", "notice", "warning"};

// Every row of the window, through the day index. One pass finds the counts, the restarts and
// each day's latest disk reading: the table has no index that covers severity or type, so
// each row costs a lookup, and a second pass for the disk readings would pay it again.
constexpr const char* kRowsSql =
    "SELECT day, severity, type, timestamp, rowid FROM events WHERE day BETWEEN ?1 AND ?2";

constexpr const char* kDataSql = "SELECT data_json FROM events WHERE rowid = ?1";

// `+type` keeps the planner on the day index: one type spans the whole history while a day is
// a handful of rows.
constexpr const char* kDayDiskSql =
    "SELECT data_json FROM events WHERE day = ?1 "
    "AND +type IN ('disk_usage_change', 'disk_pressure_detected') "
    "ORDER BY timestamp DESC, rowid DESC";

constexpr const char* kHasTableSql =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'events'";

struct DayEntry {
  std::string day;
  std::array<std::int64_t, 3> counts{};
  bool reboot = false;
  std::optional<std::int64_t> disk_percent;
  bool has_report = false;
  // The day's latest disk reading so far, by timestamp and then by storage order.
  bool has_disk_reading = false;
  std::string disk_timestamp;
  std::int64_t disk_rowid = 0;
};

// A fill level worth drawing: a whole number of percent. Booleans and fractions are left
// out, and so is anything outside 0 to 100, which no measurement gives.
std::optional<std::int64_t> disk_percent_of(const std::string& data_json) {
  std::optional<Json> data = try_parse_json(data_json);
  if (!data) return std::nullopt;
  const Json* percent = member(*data, "current_percent");
  if (percent == nullptr || !percent->is_number_integer()) return std::nullopt;
  std::optional<std::int64_t> value = integer_value(percent);
  if (!value || *value < 0 || *value > 100) return std::nullopt;
  return value;
}

DayEntry* entry_for(std::vector<DayEntry>& entries, const std::string& day) {
  auto at = std::lower_bound(
      entries.begin(), entries.end(), day,
      [](const DayEntry& entry, const std::string& key) { return entry.day < key; });
  return at != entries.end() && at->day == day ? &*at : nullptr;
}

bool is_disk_type(std::string_view type) {
  return type == "disk_usage_change" || type == "disk_pressure_detected";
}

// Reads a text column straight from SQLite: a wrapper column object per value took a tenth of
// a large window's time.
std::string_view text_of(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// Tallies the rows of the window into `entries` and notes each day's latest disk reading.
void tally_rows(SQLite::Database& db, std::vector<DayEntry>& entries) {
  sqlite3_stmt* prepared = nullptr;
  int status = sqlite3_prepare_v2(db.getHandle(), kRowsSql, -1, &prepared, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(prepared, sqlite3_finalize);
  if (status != SQLITE_OK) throw SQLite::Exception(db.getHandle(), status);
  const std::string& first = entries.front().day;
  const std::string& last = entries.back().day;
  sqlite3_bind_text(prepared, 1, first.data(), static_cast<int>(first.size()), SQLITE_STATIC);
  sqlite3_bind_text(prepared, 2, last.data(), static_cast<int>(last.size()), SQLITE_STATIC);
  DayEntry* entry = nullptr;
  std::string current_day;
  while ((status = sqlite3_step(prepared)) == SQLITE_ROW) {
    std::string_view day = text_of(prepared, 0);
    if (day != current_day) {
      current_day = day;
      entry = entry_for(entries, current_day);
    }
    if (entry == nullptr) continue;  // a day value that is no day string
    std::string_view severity = text_of(prepared, 1);
    for (std::size_t i = 0; i < kSeverities.size(); ++i) {
      if (severity == kSeverities[i]) ++entry->counts[i];
    }
    std::string_view type = text_of(prepared, 2);
    if (type == "reboot_detected") {
      entry->reboot = true;
    } else if (is_disk_type(type)) {
      std::string_view timestamp = text_of(prepared, 3);
      std::int64_t rowid = sqlite3_column_int64(prepared, 4);
      if (!entry->has_disk_reading || timestamp > entry->disk_timestamp ||
          (timestamp == entry->disk_timestamp && rowid > entry->disk_rowid)) {
        entry->disk_timestamp = timestamp;
        entry->disk_rowid = rowid;
        entry->has_disk_reading = true;
      }
    }
  }
  if (status != SQLITE_DONE) throw SQLite::Exception(db.getHandle(), status);
}

// Reads the data of each day's latest disk reading. When that one holds no usable value the
// day's other readings are tried, newest first; that is rare, so it costs a query of its own.
void read_disk_percents(SQLite::Database& db, std::vector<DayEntry>& entries) {
  SQLite::Statement data_of_row(db, kDataSql);
  std::optional<SQLite::Statement> day_readings;
  for (DayEntry& entry : entries) {
    if (!entry.has_disk_reading) continue;
    data_of_row.reset();
    data_of_row.bind(1, entry.disk_rowid);
    if (data_of_row.executeStep()) {
      entry.disk_percent = disk_percent_of(data_of_row.getColumn(0).getString());
    }
    if (entry.disk_percent) continue;
    if (!day_readings) day_readings.emplace(db, kDayDiskSql);
    day_readings->reset();
    day_readings->bind(1, entry.day);
    while (!entry.disk_percent && day_readings->executeStep()) {
      entry.disk_percent = disk_percent_of(day_readings->getColumn(0).getString());
    }
  }
}

void read_history(const fs::path& db_path, std::vector<DayEntry>& entries) {
  std::error_code error;
  // Reading never creates the file: the dashboard may start before the first snapshot. A
  // file that cannot even be looked at is left for SQLite to report.
  if (!fs::exists(db_path, error) && !error) return;
  try {
    SQLite::Database db(path_utf8(db_path), SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
    db.setBusyTimeout(kBusyTimeoutMs);
    // Reading a mapped file skips a copy per page; a window's rows of a large history span
    // thousands of pages, and the cache of a fresh connection holds none of them.
    db.exec("PRAGMA mmap_size = 1073741824");
    // A collector that counts rows opens the file without creating the table.
    SQLite::Statement has_table(db, kHasTableSql);
    if (!has_table.executeStep()) return;
    // Both reads run in one transaction so that they see the same rows.
    db.exec("BEGIN");
    tally_rows(db, entries);
    read_disk_percents(db, entries);
    db.exec("COMMIT");
  } catch (const SQLite::Exception& e) {
    throw Error("history database '" + path_utf8(db_path) + "': " + e.what());
  }
}

bool report_exists(const fs::path& dir, const std::string& day) {
  std::error_code error;
  return fs::is_regular_file(dir / (day + ".md"), error);
}

Json to_json(const DayEntry& entry) {
  Json counts = Json::object();
  const char* highest = nullptr;
  for (std::size_t i = 0; i < kSeverities.size(); ++i) {
    counts[kSeverities[i]] = entry.counts[i];
    if (entry.counts[i] > 0) highest = kSeverities[i];
  }
  Json out = Json::object();
  out["day"] = entry.day;
  out["counts"] = std::move(counts);
  out["highest_severity"] = highest == nullptr ? Json(nullptr) : Json(highest);
  out["reboot"] = entry.reboot;
  out["disk_percent"] = entry.disk_percent ? Json(*entry.disk_percent) : Json(nullptr);
  out["has_report"] = entry.has_report;
  return out;
}

}  // namespace

std::optional<int> parse_days(const std::optional<std::string>& days) {
  if (!days) return DEFAULT_DAYS;
  const std::string& text = *days;
  // Only the plain form that the page sends: from_chars alone would take a minus sign, and a
  // leading zero would give one window many spellings. Three digits already exceed MAX_DAYS.
  if (text.empty() || text.size() > 3 || text[0] == '0' ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < MIN_DAYS || value > MAX_DAYS) return std::nullopt;
  return value;
}

Json build_timeline(const paths::Layout& layout, int days, std::chrono::year_month_day today) {
  if (days < 1) {
    throw Error("history timeline: a window needs at least one day, not " + std::to_string(days));
  }
  const paths::Locations at = paths::locations(layout);
  std::vector<DayEntry> entries(static_cast<std::size_t>(days));
  const std::chrono::sys_days last{today};
  for (int i = 0; i < days; ++i) {
    entries[i].day =
        format_day(std::chrono::year_month_day{last - std::chrono::days{days - 1 - i}});
  }
  read_history(at.db_path, entries);

  Json list = Json::array();
  for (DayEntry& entry : entries) {
    // The snapshot archives under the runtime root; the overview also offers the resource
    // directory's own archive, so a report in either can be opened.
    entry.has_report = report_exists(at.daily_reports_dir, entry.day) ||
                       report_exists(at.daily_archive_dir, entry.day);
    list.push_back(to_json(entry));
  }
  Json timeline = Json::object();
  timeline["today"] = entries.back().day;
  timeline["window_days"] = days;
  timeline["days"] = std::move(list);
  return timeline;
}

}  // namespace hushlog::ui::timeline
