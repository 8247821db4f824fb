/*
 * Writes collector rows straight into the history's events table, at most once per period.
 * _report_once checks the state file's marker and builds a DirectRow whose day and timestamp come
 * from two separate calls of the clock. It inserts that row through _insert_event, which runs a
 * guarded INSERT on a connection that _with_history opens, and saves the new marker only after
 * that.
 */
#include "hushlog/collectors/direct_row.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include "hushlog/collectors/state_file.h"
#include "hushlog/storage/sqlite_store.h"
#include "hushlog/text/days.h"
#include "hushlog/text/json_writer.h"
#include "hushlog/text/text_file.h"
#include "hushlog/text/text_form.h"
#include "platform/error.h"

namespace hushlog::direct_row {
namespace {

// Milliseconds a connection waits on another writer's lock before SQLite reports the database
// busy.
constexpr int kBusyTimeoutMs = 5000;

// A lost state file must not turn into a failing insert for the rest of the period, so the
// insert is skipped when the period's event id is already in the history.
constexpr const char* kInsertSql =
    "INSERT INTO events (day, event_id, timestamp, source, type, severity, summary, data_json) "
    "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8 "
    "WHERE NOT EXISTS (SELECT 1 FROM events WHERE event_id = ?2)";

}  // namespace

void _with_history(const std::filesystem::path& db_path,
                   const std::function<void(SQLite::Database&)>& work) {
  // A fresh or table-less history must not fail every snapshot until an engine run creates it.
  sqlite_store::init_db(db_path);
  // Only SQLite::Exception is reworded into an Error naming the database; any other exception
  // thrown by work passes through unchanged.
  try {
    SQLite::Database db(path_utf8(db_path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                        kBusyTimeoutMs);
    work(db);
  } catch (const SQLite::Exception& e) {
    throw Error("history database '" + path_utf8(db_path) + "': " + e.what());
  }
}

std::string _today_iso(const Clock& clock) { return format_day(clock().date); }

std::string _now_iso(const Clock& clock) { return seconds_timestamp(clock()); }

bool _insert_event(const std::filesystem::path& db_path, const DirectRow& row) {
  bool inserted = false;
  _with_history(db_path, [&](SQLite::Database& db) {
    SQLite::Statement insert(db, kInsertSql);
    insert.bind(1, row.day);
    insert.bind(2, row.event_id);
    insert.bind(3, row.timestamp);
    insert.bind(4, row.source);
    insert.bind(5, row.type);
    insert.bind(6, row.severity);
    insert.bind(7, row.summary);
    insert.bind(8, row.data_json);
    // exec returns the count of changed rows: 1 for a new row, 0 when the NOT EXISTS guard found
    // the event id already stored.
    inserted = insert.exec() == 1;
  });
  return inserted;
}

std::optional<Json> _report_once(const std::filesystem::path& db_path,
                                 const std::filesystem::path& state_path, const Finding& finding,
                                 const Clock& clock) {
  Json state = state_file::_load_state(state_path);
  const Json* marker = member(state, finding.state_key);
  // Only a string equal to this period's key stops the report; a missing marker, a marker of
  // another type, or an earlier period's key lets it through.
  if (marker != nullptr && marker->is_string() &&
      marker->get<std::string>() == finding.period_key) {
    return std::nullopt;
  }
  Json result = Json::object();
  result["type"] = finding.type;
  result["summary"] = finding.summary;
  result["data"] = finding.data;
  DirectRow row{_today_iso(clock), finding.id_prefix + ":" + finding.period_key,
                _now_iso(clock),   "collector",
                finding.type,      "info",
                finding.summary,   inline_json(finding.data, KeyOrder::kInsertion)};
  bool inserted = _insert_event(db_path, row);
  // The marker is saved even when the insert was skipped, so later calls in the same period stop
  // at the marker check without opening the database.
  state[finding.state_key] = finding.period_key;
  state_file::_save_state(state, state_path);
  if (!inserted) return std::nullopt;
  return result;
}

}  // namespace hushlog::direct_row
