// Throw-away directories, a fixed clock and history reads for the system collector tests.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "hushlog/collectors/direct_row.h"
#include "hushlog/text/days.h"
#include "platform/local_time.h"
#include "tests/native_text.h"
#include "tests/temp_dir.h"

namespace hushlog::collector_testing {

using hushlog::testing::native_lines;
using TempDir = hushlog::testing::TempDir;

// Writes `bytes` unchanged to `path`.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Returns the bytes of `path`, or "<missing>" when there is no such file.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the local moment "YYYY-MM-DDTHH:MM:SS".
inline platform::LocalDateTime moment(std::string_view text) {
  platform::LocalDateTime t;
  t.date = *parse_day(text.substr(0, 10));
  t.hour = std::stoi(std::string(text.substr(11, 2)));
  t.minute = std::stoi(std::string(text.substr(14, 2)));
  t.second = std::stoi(std::string(text.substr(17, 2)));
  return t;
}

// A clock stopped at `text` ("YYYY-MM-DDTHH:MM:SS").
inline direct_row::Clock clock_at(std::string_view text) {
  platform::LocalDateTime t = moment(text);
  return [t] { return t; };
}

// Returns every row of the events table, ordered by day and event id.
inline std::vector<direct_row::DirectRow> history_rows(const std::filesystem::path& db_path) {
  SQLite::Database db(db_path.string());
  SQLite::Statement query(db,
                          "SELECT day, event_id, timestamp, source, type, severity, summary, "
                          "data_json FROM events ORDER BY day, event_id");
  std::vector<direct_row::DirectRow> rows;
  while (query.executeStep()) {
    direct_row::DirectRow row;
    std::string* fields[] = {&row.day,  &row.event_id, &row.timestamp, &row.source,
                             &row.type, &row.severity, &row.summary,   &row.data_json};
    for (int i = 0; i < 8; ++i) *fields[i] = query.getColumn(i).getString();
    rows.push_back(row);
  }
  return rows;
}

inline bool has_events_table(const std::filesystem::path& db_path) {
  SQLite::Database db(db_path.string());
  return db.tableExists("events");
}

}  // namespace hushlog::collector_testing

namespace hushlog::direct_row {

inline void PrintTo(const DirectRow& row, std::ostream* out) {
  *out << "{" << row.day << " | " << row.event_id << " | " << row.timestamp << " | " << row.source
       << " | " << row.type << " | " << row.severity << " | " << row.summary << " | "
       << row.data_json << "}";
}

}  // namespace hushlog::direct_row
