#include "hushlog/storage/sqlite_store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <set>
#include <system_error>

#include "hushlog/text/json_reader.h"
#include "hushlog/text/json_writer.h"
#include "hushlog/text/text_file.h"
#include "hushlog/text/text_form.h"
#include "platform/error.h"

namespace hushlog::sqlite_store {

const char* const SCHEMA_SQL =
    "CREATE TABLE IF NOT EXISTS events (\n"
    "  day TEXT NOT NULL,\n"
    "  event_id TEXT NOT NULL,\n"
    "  timestamp TEXT NOT NULL,\n"
    "  source TEXT NOT NULL,\n"
    "  type TEXT NOT NULL,\n"
    "  severity TEXT NOT NULL,\n"
    "  summary TEXT NOT NULL,\n"
    "  data_json TEXT NOT NULL,\n"
    "  PRIMARY KEY (day, event_id)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_events_day ON events(day);\n"
    "CREATE INDEX IF NOT EXISTS idx_events_type ON events(type);\n"
    "CREATE INDEX IF NOT EXISTS idx_events_severity ON events(severity);\n"
    "CREATE INDEX IF NOT EXISTS idx_events_source ON events(source);\n";

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The queries below write `+type` and `+source` to keep SQLite off those indexes. Without
// statistics the planner prefers an equality index over the day range, and one type or
// source spans years of rows while the day range asked for is a week: on a three-year file
// the counts took ten times as long. When the range covers everything, the day index is
// still no slower than the type index.

constexpr const char* kUpsertSql =
    "INSERT INTO events (day, event_id, timestamp, source, type, severity, summary, data_json) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(day, event_id) DO UPDATE SET "
    "timestamp = excluded.timestamp, source = excluded.source, type = excluded.type, "
    "severity = excluded.severity, summary = excluded.summary, data_json = excluded.data_json";

// Runs `operation`, turning the failures of SQLite and of the file system into Error with
// the database named. The connection lives inside `operation`, so it is closed (and an open
// transaction rolled back) before the message is built.
template <typename Operation>
auto guarded(const std::filesystem::path& db_path, Operation operation) {
  try {
    return operation();
  } catch (const SQLite::Exception& e) {
    throw Error("history database '" + path_utf8(db_path) + "': " + e.what());
  } catch (const std::filesystem::filesystem_error& e) {
    throw Error("history database '" + path_utf8(db_path) + "': cannot create directory '" +
                path_utf8(e.path1()) + "': " + e.code().message());
  }
}

SQLite::Database _connect(const std::filesystem::path& db_path) {
  std::filesystem::path parent = db_path.parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  // SQLite takes UTF-8 file names on every platform.
  SQLite::Database db(path_utf8(db_path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.setBusyTimeout(kBusyTimeoutMs);
  return db;
}

void ensure_schema(const std::filesystem::path& db_path) {
  SQLite::Database db = _connect(db_path);
  // Each statement commits on its own: a schema that already exists then needs no write
  // lock, so reads keep working beside a long upsert and on read-only files.
  db.exec(SCHEMA_SQL);
}

std::int64_t count(const std::filesystem::path& db_path, const char* sql,
                   std::initializer_list<const std::string*> parameters) {
  return guarded(db_path, [&] {
    ensure_schema(db_path);
    SQLite::Database db = _connect(db_path);
    SQLite::Statement query(db, sql);
    int index = 1;
    for (const std::string* parameter : parameters) query.bind(index++, *parameter);
    query.executeStep();
    return query.getColumn("n").getInt64();
  });
}

// Rows written by collectors or other tools may hold anything; the readers expect an object.
Json decode_data(std::string_view data_json) {
  std::optional<Json> data = try_parse_json(data_json.empty() ? "{}" : data_json);
  return data && data->is_object() ? std::move(*data) : Json::object();
}

// The upsert statement, held directly: its columns are bound from views into the events'
// texts, which outlive each step, and the wrapper takes only strings it would copy or measure.
class UpsertStatement {
 public:
  explicit UpsertStatement(SQLite::Database& db) : db_(db.getHandle()) {
    check(sqlite3_prepare_v2(db_, kUpsertSql, -1, &statement_, nullptr));
  }
  ~UpsertStatement() { sqlite3_finalize(statement_); }
  UpsertStatement(const UpsertStatement&) = delete;
  UpsertStatement& operator=(const UpsertStatement&) = delete;

  void run(const std::string_view (&columns)[8]) {
    for (int i = 0; i < 8; ++i) {
      const std::string_view& text = columns[i];
      // A null pointer would bind NULL; an empty text must stay text.
      check(sqlite3_bind_text(statement_, i + 1, text.empty() ? "" : text.data(),
                              static_cast<int>(text.size()), SQLITE_STATIC));
    }
    int status = sqlite3_step(statement_);
    sqlite3_reset(statement_);
    if (status != SQLITE_DONE) check(status);
  }

 private:
  void check(int status) {
    if (status != SQLITE_OK) throw SQLite::Exception(db_, status);
  }

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// The data_json column: the data object with keys sorted at every depth, "{}" without data.
std::string data_column(const Event& event) {
  if (event.data_value != nullptr) return inline_json(*event.data_value, KeyOrder::kSorted);
  if (event.data_text().empty()) return "{}";
  if (auto flat = sorted_inline_json_of_flat_object(event.data_text())) return std::move(*flat);
  return inline_json(event_data(event), KeyOrder::kSorted);
}

}  // namespace

void init_db(const std::filesystem::path& db_path) {
  guarded(db_path, [&] { ensure_schema(db_path); });
}

std::int64_t upsert_event_records(const std::filesystem::path& db_path, const std::string& day,
                                  const EventRecords& events) {
  return guarded(db_path, [&] {
    ensure_schema(db_path);
    SQLite::Database db = _connect(db_path);
    SQLite::Transaction transaction(db);
    // Made after the transaction, so a failed step's statement is gone before the rollback.
    UpsertStatement insert(db);
    std::string data;
    for (const Event& event : events) {
      data = data_column(event);
      const std::string_view columns[] = {
          day,
          event.id().text(),
          event.timestamp().text(),
          event.source().text_or("manual"),
          event.type().text_or("unknown"),
          event.severity().text_or("info"),
          event.summary().text(),
          data,
      };
      insert.run(columns);
    }
    transaction.commit();
    return static_cast<std::int64_t>(events.size());
  });
}

std::int64_t upsert_events(const std::filesystem::path& db_path, const std::string& day,
                           const Events& events) {
  EventList records = events_of(events);
  return upsert_event_records(db_path, day, records.events);
}

std::int64_t count_events(const std::filesystem::path& db_path) {
  return count(db_path, "SELECT COUNT(*) AS n FROM events", {});
}

std::int64_t count_events_for_day(const std::filesystem::path& db_path, const std::string& day) {
  return count(db_path, "SELECT COUNT(*) AS n FROM events WHERE day = ?", {&day});
}

std::int64_t count_recent_by_type(const std::filesystem::path& db_path,
                                  const std::string& day_from_inclusive,
                                  const std::string& event_type) {
  return count(db_path, "SELECT COUNT(*) AS n FROM events WHERE day >= ? AND +type = ?",
               {&day_from_inclusive, &event_type});
}

std::int64_t count_recent_by_source_type(const std::filesystem::path& db_path,
                                         const std::string& day_from_inclusive,
                                         const std::string& source, const std::string& event_type) {
  return count(db_path,
               "SELECT COUNT(*) AS n FROM events WHERE day >= ? AND +source = ? AND +type = ?",
               {&day_from_inclusive, &source, &event_type});
}

std::vector<std::pair<std::string, std::int64_t>> get_disk_usage_history(
    const std::filesystem::path& db_path, const std::string& day_from_inclusive,
    const std::string& day_to_inclusive) {
  return guarded(db_path, [&] {
    ensure_schema(db_path);
    SQLite::Database db = _connect(db_path);
    // rowid keeps the rows of one day in the order they were first stored, whichever index
    // the planner picks.
    SQLite::Statement query(db,
                            "SELECT day, data_json FROM events "
                            "WHERE +type = 'disk_usage_change' AND day >= ? AND day <= ? "
                            "ORDER BY day, rowid");
    query.bind(1, day_from_inclusive);
    query.bind(2, day_to_inclusive);
    std::vector<std::pair<std::string, std::int64_t>> history;
    std::set<std::string> seen;
    while (query.executeStep()) {
      std::string day = query.getColumn("day").getString();
      // The first row of a day decides it, even when it holds no usable value.
      if (!seen.insert(day).second) continue;
      Json data = decode_data(query.getColumn("data_json").getString());
      if (std::optional<std::int64_t> percent = integer_value(member(data, "current_percent"))) {
        history.emplace_back(std::move(day), *percent);
      }
    }
    return history;
  });
}

EventList get_event_records_in_range(const std::filesystem::path& db_path,
                                     const std::string& day_from_inclusive,
                                     const std::string& day_to_inclusive) {
  return guarded(db_path, [&] {
    ensure_schema(db_path);
    SQLite::Database db = _connect(db_path);
    SQLite::Statement query(db,
                            "SELECT day, event_id, timestamp, source, type, severity, summary, "
                            "data_json FROM events WHERE day >= ? AND day <= ? "
                            "ORDER BY day, timestamp, rowid");
    query.bind(1, day_from_inclusive);
    query.bind(2, day_to_inclusive);
    EventList list;
    // A view of the row's column, valid until the next step.
    auto column = [&](const char* name) {
      SQLite::Column value = query.getColumn(name);
      return std::string_view(value.getText(""), static_cast<std::size_t>(value.getBytes()));
    };
    auto text = [&](const char* name) { return list.texts.store(column(name)); };
    while (query.executeStep()) {
      Event event;
      event.set(Event::kId, Field::string(text("event_id")));
      event.set(Event::kTimestamp, Field::string(text("timestamp")));
      event.set(Event::kSource, Field::string(text("source")));
      event.set(Event::kType, Field::string(text("type")));
      event.set(Event::kSeverity, Field::string(text("severity")));
      event.set(Event::kSummary, Field::string(text("summary")));
      event.data_value = &list.values.emplace_back(decode_data(column("data_json")));
      list.days.push_back(text("day"));
      event.index = static_cast<std::uint32_t>(list.events.size());
      list.events.push_back(event);
    }
    return list;
  });
}

Events get_events_in_range(const std::filesystem::path& db_path,
                           const std::string& day_from_inclusive,
                           const std::string& day_to_inclusive) {
  EventList list = get_event_records_in_range(db_path, day_from_inclusive, day_to_inclusive);
  Events events;
  events.reserve(list.events.size());
  for (std::size_t i = 0; i < list.events.size(); ++i) {
    events.push_back(to_json(list.events[i]));
    events.back()["day"] = std::string(list.days[i]);
  }
  return events;
}

}  // namespace hushlog::sqlite_store
