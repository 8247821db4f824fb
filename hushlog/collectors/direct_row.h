// Direct rows: the collectors' own inserts into the history, once per day or week.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "hushlog/json.h"
#include "platform/local_time.h"

namespace SQLite {
class Database;
}

namespace hushlog::direct_row {

// Tells the collectors what time it is; tests pass a fixed moment.
using Clock = std::function<platform::LocalDateTime()>;

// One row of the `events` table, exactly as a collector writes it.
struct DirectRow {
  std::string day;
  std::string event_id;
  std::string timestamp;
  std::string source;
  std::string type;
  std::string severity;
  std::string summary;
  std::string data_json;

  friend bool operator==(const DirectRow&, const DirectRow&) = default;
};

// Returns today's local date by `clock` as a day string.
std::string _today_iso(const Clock& clock = platform::local_now);

// Returns the current local time by `clock` as a seconds timestamp.
std::string _now_iso(const Clock& clock = platform::local_now);

// Makes sure the history database at `db_path` has its table (as the store's init_db does),
// then runs `work` on a connection of its own that waits up to 5 seconds for other writers'
// locks, and closes it. Throws Error "history database '{path}': {problem}" for SQLite failures.
void _with_history(const std::filesystem::path& db_path,
                   const std::function<void(SQLite::Database&)>& work);

// Inserts `row` into the history database at `db_path`, first creating the directories, the
// table and the indexes when missing. Returns false, inserting nothing, when a row with the
// same event id already exists (on any day: the period was already reported). Throws Error
// "history database '{path}': {problem}" for every database failure.
bool _insert_event(const std::filesystem::path& db_path, const DirectRow& row);

// What a collector found worth one row per period.
struct Finding {
  std::string state_key;   // the collector's marker in the state file
  std::string period_key;  // today's day string, or the week end date
  std::string id_prefix;   // the event id is "{id_prefix}:{period_key}"
  std::string type;
  std::string summary;
  Json data;  // an object, written with its keys in insertion order
};

// Reports `finding` once per period: returns no value when the state file at `state_path`
// already holds the period key under the finding's marker; otherwise inserts the row (unless
// the history already has it), sets the marker, rewrites the state file, and returns
// {"type", "summary", "data"} when a row was written. Throws Error for database and state-file
// write failures; the marker is written only after the row is safely stored.
std::optional<Json> _report_once(const std::filesystem::path& db_path,
                                 const std::filesystem::path& state_path, const Finding& finding,
                                 const Clock& clock);

}  // namespace hushlog::direct_row
