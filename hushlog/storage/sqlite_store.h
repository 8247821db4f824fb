// The event history database: one SQLite table of events filed by day.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "hushlog/event.h"
#include "hushlog/json.h"

namespace hushlog::sqlite_store {

// The table and its four indexes, each created only when missing.
extern const char* const SCHEMA_SQL;

// Creates missing parent directories, the database file, the table and the indexes.
// Throws Error (with SQLite's or the file system's message) on failure.
void init_db(const std::filesystem::path& db_path);

// Stores `events` under `day` in one transaction, replacing rows with the same day and id.
// Returns the number of events handed in. Throws Error; a failed call stores nothing.
std::int64_t upsert_event_records(const std::filesystem::path& db_path, const std::string& day,
                                  const EventRecords& events);
// The same for JSON events, read through records that refer to them in place.
std::int64_t upsert_events(const std::filesystem::path& db_path, const std::string& day,
                           const Events& events);

// The counts below return how many rows match; 0 for none. The two "recent" counts have a
// lower day bound only, so rows filed after the run's own day count too. All throw Error.
std::int64_t count_events(const std::filesystem::path& db_path);
std::int64_t count_events_for_day(const std::filesystem::path& db_path, const std::string& day);
std::int64_t count_recent_by_type(const std::filesystem::path& db_path,
                                  const std::string& day_from_inclusive,
                                  const std::string& event_type);
std::int64_t count_recent_by_source_type(const std::filesystem::path& db_path,
                                         const std::string& day_from_inclusive,
                                         const std::string& source, const std::string& event_type);

// Returns at most one (day, integer current_percent) pair per day of disk_usage_change rows
// between the two days, both included, in ascending day order. The first row of a day decides
// it; a day whose first row holds no integer yields no pair. Throws Error.
std::vector<std::pair<std::string, std::int64_t>> get_disk_usage_history(
    const std::filesystem::path& db_path, const std::string& day_from_inclusive,
    const std::string& day_to_inclusive);

// Returns the events stored between the two days, both included, each with `day`, ordered by
// day and timestamp (then by storage order). A data_json that is not a JSON object reads as {}.
// Throws Error.
// Returns the events stored between the two days as records (see get_events_in_range).
EventList get_event_records_in_range(const std::filesystem::path& db_path,
                                     const std::string& day_from_inclusive,
                                     const std::string& day_to_inclusive);
// The same events as JSON objects with the members id, timestamp, source, type, severity,
// summary, data and day.
Events get_events_in_range(const std::filesystem::path& db_path,
                           const std::string& day_from_inclusive,
                           const std::string& day_to_inclusive);

}  // namespace hushlog::sqlite_store
