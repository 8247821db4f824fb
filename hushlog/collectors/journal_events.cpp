#include "hushlog/collectors/journal_events.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hushlog/collectors/journal_signals.h"
#include "hushlog/collectors/link_drops.h"
#include "hushlog/text/days.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/json_writer.h"
#include "hushlog/text/text_form.h"

namespace hushlog::journal_events {
namespace {

using journal_signals::Kind;
using link_drops::DropNews;
using link_drops::LinkMessage;

// The kinds of rows, in the order of a day's rows.
enum class RowKind { kServiceFailed, kOutOfMemory, kAppCrash, kNetworkDrop, kDiskError };

struct RowShape {
  const char* id_prefix;  // the row's event id is "{id_prefix}:{day}"
  const char* type;
  const char* severity;
  const char* names_key;
  // The engine reads a network interface as one text, so interfaces and devices are kept as
  // one text of names joined by ", ", the other names as a list.
  bool names_as_text;
};

constexpr RowShape kShapes[] = {
    {"journal_service_failed", "service_failed", "warning", "units", false},
    {"journal_oom_kill", "resource_warning", "warning", "processes", false},
    {"journal_app_crash", "app_crash", "notice", "programs", false},
    {"journal_network_disconnect", "network_disconnect", "notice", "interface", true},
    {"journal_disk_error", "disk_error", "warning", "device", true},
};

const RowShape& shape_of(RowKind kind) { return kShapes[static_cast<int>(kind)]; }

constexpr const char* kNameSeparator = ", ";

constexpr const char* kUpsertSql =
    "INSERT INTO events (day, event_id, timestamp, source, type, severity, summary, data_json) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
    "ON CONFLICT (day, event_id) DO UPDATE SET timestamp = excluded.timestamp, "
    "source = excluded.source, type = excluded.type, severity = excluded.severity, "
    "summary = excluded.summary, data_json = excluded.data_json";

constexpr const char* kRowSql =
    "SELECT timestamp, data_json FROM events WHERE day = ?1 AND event_id = ?2";

// One thing the read found, filed under the local day on which it happened.
struct Finding {
  RowKind kind;
  std::string day;
  std::string timestamp;  // when it happened, a seconds timestamp
  std::string name;
  bool counts = true;  // false for the length of a drop that began before
  std::optional<std::int64_t> duration_seconds;
};

platform::LocalDateTime local_of(std::int64_t usec) {
  std::int64_t seconds = usec / 1000000;
  if (usec < 0 && usec % 1000000 != 0) --seconds;
  return platform::local_time_of(static_cast<double>(seconds));
}

std::int64_t start_of_today_usec(const direct_row::Clock& clock) {
  platform::LocalDateTime midnight{clock().date, 0, 0, 0, 0};
  return static_cast<std::int64_t>(platform::posix_seconds_of(midnight)) * 1000000;
}

Finding finding_at(RowKind kind, std::int64_t usec, std::string name) {
  platform::LocalDateTime when = local_of(usec);
  return {kind, format_day(when.date), seconds_timestamp(when), std::move(name), true, {}};
}

// The row of what an entry tells; none for a link message: whether it tells of a drop shows
// only beside the interface's other messages.
std::optional<RowKind> row_kind_of(Kind kind) {
  switch (kind) {
    case Kind::kServiceFailed:
      return RowKind::kServiceFailed;
    case Kind::kOutOfMemory:
      return RowKind::kOutOfMemory;
    case Kind::kAppCrash:
      return RowKind::kAppCrash;
    case Kind::kDiskError:
      return RowKind::kDiskError;
    default:
      return std::nullopt;
  }
}

bool is_link(Kind kind) {
  return kind == Kind::kLinkDown || kind == Kind::kLinkUp || kind == Kind::kLinkOff;
}

// An interface's link messages in the current boot before `before_cursor`, oldest first, from
// its last up or off message on.
std::vector<LinkMessage> link_history(platform::Journal& journal, const std::string& before_cursor,
                                      const std::string& boot_id, const std::string& interface) {
  std::vector<LinkMessage> newest_first;
  journal.set_filter(journal_signals::link_filter_terms());
  if (!journal.seek_before(before_cursor)) return {};
  int scanned = 0;
  while (journal.previous()) {
    if (++scanned > LINK_HISTORY_LIMIT) {
      // No up or off message among so many: the link was up before the downs found, if any.
      newest_first.push_back({Kind::kLinkUp, false, 0});
      break;
    }
    platform::JournalEntry entry = journal.entry(journal_signals::field_names());
    if (entry.boot_id != boot_id) break;
    auto signal =
        journal_signals::match_entry(journal_signals::fields_from(std::move(entry.values)));
    if (!signal || !is_link(signal->kind) || signal->name != interface) continue;
    newest_first.push_back({signal->kind, signal->was_up, entry.realtime_usec});
    if (signal->kind != Kind::kLinkDown) break;
  }
  return {newest_first.rbegin(), newest_first.rend()};
}

struct Read {
  std::vector<Finding> findings;
  std::string cursor;  // where the next read resumes; "" when there is nothing to read
};

// A link message as the read met it.
struct MetLink {
  std::string interface;
  std::string boot_id;
  LinkMessage message;
};

Finding finding_of(const DropNews& drop) {
  Finding found = finding_at(RowKind::kNetworkDrop, drop.start_usec, drop.interface);
  found.counts = drop.began;
  if (drop.duration_usec) {
    // A clock set back during the drop must not give it a negative length.
    found.duration_seconds = std::max<std::int64_t>(0, (*drop.duration_usec + 500000) / 1000000);
  }
  return found;
}

Read read_journal(platform::Journal& journal, const std::string& saved_cursor,
                  const JournalOperations& operations) {
  Read read;
  bool filtered = operations.read_every_entry_limit <= 0;
  bool resumed = false;
  if (!saved_cursor.empty()) {
    if (filtered) journal.set_filter(journal_signals::filter_terms());
    resumed = journal.seek_after(saved_cursor);
  }
  // A first read that finds nothing resumes next time after the newest entry before it:
  // anything that came after that entry is read now. Looking it up touches every journal
  // file, so a read with a cursor does without.
  std::string newest;
  if (!resumed) {
    newest = journal.newest_cursor();
    if (newest.empty()) return read;
    if (filtered) journal.set_filter(journal_signals::filter_terms());
    journal.seek_time(start_of_today_usec(operations.clock));
  }

  std::vector<MetLink> links_met;
  // Where each interface first showed in the boot the read began in: its state before that
  // lies in the journal before the read.
  std::map<std::string, std::string> first_cursors;
  std::string first_boot;
  int read_one_by_one = 0;
  std::string switched_at;
  bool any = false;
  while (journal.next()) {
    platform::JournalEntry entry = journal.entry(journal_signals::field_names());
    if (!any) first_boot = entry.boot_id;
    any = true;
    auto signal =
        journal_signals::match_entry(journal_signals::fields_from(std::move(entry.values)));
    if (signal) {
      if (std::optional<RowKind> kind = row_kind_of(signal->kind)) {
        read.findings.push_back(finding_at(*kind, entry.realtime_usec, signal->name));
      } else {
        if (entry.boot_id == first_boot && !first_cursors.contains(signal->name)) {
          first_cursors[signal->name] = journal.cursor();
        }
        links_met.push_back(
            {signal->name, entry.boot_id, {signal->kind, signal->was_up, entry.realtime_usec}});
      }
    }
    if (!filtered && ++read_one_by_one >= operations.read_every_entry_limit) {
      // The filter lets through every entry a rule may match, so nothing is skipped.
      switched_at = journal.cursor();
      journal.set_filter(journal_signals::filter_terms());
      journal.seek_after(switched_at);
      filtered = true;
    }
  }
  // The last entry read is where the next read resumes: every later entry that a rule may
  // match was read. A read that found nothing after switching to the filter has no current
  // entry; it stopped where it switched.
  read.cursor = any ? journal.cursor() : resumed ? saved_cursor : newest;
  if (read.cursor.empty()) read.cursor = switched_at;

  // The link histories are read once the read is done, on the same journal: a second one
  // would map every file again. Later boots began within the read.
  const std::string* boot = nullptr;
  link_drops::LinkTracker links([&](const std::string& interface) {
    auto found = first_cursors.find(interface);
    if (*boot != first_boot || found == first_cursors.end()) return std::vector<LinkMessage>{};
    return link_history(journal, found->second, first_boot, interface);
  });
  std::vector<DropNews> news;
  for (const MetLink& met : links_met) {
    news.clear();
    boot = &met.boot_id;
    links.feed(met.interface, met.boot_id, met.message, news);
    for (const DropNews& drop : news) read.findings.push_back(finding_of(drop));
  }
  return read;
}

// A row's findings of one read, before they meet the stored row.
struct Group {
  std::vector<std::string> names;
  std::vector<std::string> counted;  // timestamps of the findings that count
  std::optional<std::int64_t> duration_seconds;
};

void add_name(std::vector<std::string>& names, const std::string& name) {
  if (name.empty() || names.size() >= MAX_NAMES) return;
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t at = text.find(kNameSeparator, from);
    std::string part = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (!part.empty()) parts.push_back(part);
    if (at == std::string::npos) break;
    from = at + 2;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : kNameSeparator) + name;
  return text;
}

std::vector<std::string> stored_names(const Json& data, const RowShape& shape) {
  std::vector<std::string> names;
  const Json* value = member(data, shape.names_key);
  if (value == nullptr) return names;
  if (value->is_string()) {
    for (const auto& name : split(value->get<std::string>())) add_name(names, name);
  } else if (value->is_array()) {
    for (const auto& item : *value) {
      if (item.is_string()) add_name(names, item.get<std::string>());
    }
  }
  return names;
}

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string with_names(std::string text, const std::vector<std::string>& names) {
  if (!names.empty()) text += ": " + joined(names);
  return text + ".";
}

std::string duration_text(std::int64_t seconds) {
  if (seconds < 120) return plural(seconds, "second", "seconds");
  if (seconds < 7200) return plural(seconds / 60, "minute", "minutes");
  return plural(seconds / 3600, "hour", "hours");
}

std::string summary_of(RowKind kind, const std::vector<std::string>& names, std::int64_t count,
                       std::optional<std::int64_t> duration) {
  switch (kind) {
    case RowKind::kServiceFailed:
      return with_names(plural(static_cast<std::int64_t>(names.size()), "service failed today",
                               "services failed today"),
                        names);
    case RowKind::kOutOfMemory:
      return with_names(
          count == 1 ? "A process was stopped for lack of memory today"
                     : std::to_string(count) + " processes were stopped for lack of memory today",
          names);
    case RowKind::kAppCrash:
      return with_names(count == 1 ? "A program crashed today"
                                   : "Programs crashed " + std::to_string(count) + " times today",
                        names);
    case RowKind::kNetworkDrop: {
      std::string text = (names.size() == 1 ? "The network link on " : "Network links on ") +
                         joined(names) + " dropped " +
                         (count == 1 ? std::string("once") : std::to_string(count) + " times") +
                         " today";
      if (duration) {
        text += count == 1 ? ", for " + duration_text(*duration)
                           : ", the longest drop lasting " + duration_text(*duration);
      }
      return text + ".";
    }
    case RowKind::kDiskError:
      return (count == 1
                  ? std::string("The kernel reported a storage error today")
                  : "The kernel reported " + std::to_string(count) + " storage errors today") +
             (names.empty() ? "" : " on " + joined(names)) + ".";
  }
  return {};
}

Json data_of(RowKind kind, const std::vector<std::string>& names, std::int64_t count,
             std::optional<std::int64_t> duration) {
  const RowShape& shape = shape_of(kind);
  Json data = Json::object();
  if (kind == RowKind::kOutOfMemory) data["type"] = "memory_high";
  if (shape.names_as_text) {
    data[shape.names_key] = joined(names);
  } else {
    data[shape.names_key] = names;
  }
  data["count"] = count;
  if (duration) data["duration_seconds"] = *duration;
  return data;
}

// Folds the groups into their rows in the open database `db`; returns the rows written.
Json store(SQLite::Database& db, const std::map<std::pair<std::string, RowKind>, Group>& groups) {
  Json written = Json::array();
  SQLite::Statement select(db, kRowSql);
  SQLite::Statement upsert(db, kUpsertSql);
  for (const auto& [key, group] : groups) {
    const auto& [day, kind] = key;
    const RowShape& shape = shape_of(kind);
    const std::string event_id = std::string(shape.id_prefix) + ":" + day;

    std::optional<std::string> stored_timestamp;
    Json stored = Json::object();
    select.reset();
    select.bind(1, day);
    select.bind(2, event_id);
    if (select.executeStep()) {
      stored_timestamp = select.getColumn(0).getString();
      std::optional<Json> data = try_parse_json(select.getColumn(1).getString());
      if (data && data->is_object()) stored = std::move(*data);
    }

    std::int64_t count = integer_value(member(stored, "count")).value_or(0);
    std::string timestamp = stored_timestamp.value_or("");
    std::int64_t added = 0;
    for (const std::string& at : group.counted) {
      // A finding no later than the stored row's time was counted by an earlier read.
      if (stored_timestamp && at <= *stored_timestamp) continue;
      ++added;
      timestamp = std::max(timestamp, at);
    }
    if (!stored_timestamp && added == 0) continue;  // the length of a drop never counted

    std::vector<std::string> names = stored_names(stored, shape);
    for (const auto& name : group.names) add_name(names, name);
    std::optional<std::int64_t> duration = integer_value(member(stored, "duration_seconds"));
    if (group.duration_seconds) {
      duration = std::max(duration.value_or(0), *group.duration_seconds);
    }
    count += added;
    Json data = data_of(kind, names, count, duration);
    std::string data_json = inline_json(data, KeyOrder::kInsertion);
    if (stored_timestamp && *stored_timestamp == timestamp &&
        inline_json(stored, KeyOrder::kInsertion) == data_json) {
      continue;
    }
    std::string summary = summary_of(kind, names, count, duration);
    upsert.reset();
    upsert.bind(1, day);
    upsert.bind(2, event_id);
    upsert.bind(3, timestamp);
    upsert.bind(4, SOURCE);
    upsert.bind(5, shape.type);
    upsert.bind(6, shape.severity);
    upsert.bind(7, summary);
    upsert.bind(8, data_json);
    upsert.exec();

    Json row = Json::object();
    row["type"] = shape.type;
    row["summary"] = summary;
    row["data"] = std::move(data);
    written.push_back(std::move(row));
  }
  return written;
}

}  // namespace

Json collect_journal_events(const std::filesystem::path& db_path,
                            const std::filesystem::path& state_path,
                            const JournalOperations& operations) {
  std::optional<platform::Journal> journal = platform::Journal::open(operations.source);
  if (!journal) return Json::array();
  Json state = state_file::_load_state(state_path);
  const Json* saved = member(state, STATE_KEY);
  std::string saved_cursor =
      saved != nullptr && saved->is_string() ? saved->get<std::string>() : "";

  Read read = read_journal(*journal, saved_cursor, operations);
  if (read.cursor.empty()) return Json::array();

  std::map<std::pair<std::string, RowKind>, Group> groups;
  for (const Finding& found : read.findings) {
    Group& group = groups[{found.day, found.kind}];
    add_name(group.names, found.name);
    if (found.counts) group.counted.push_back(found.timestamp);
    if (found.duration_seconds) {
      group.duration_seconds =
          std::max(group.duration_seconds.value_or(0), *found.duration_seconds);
    }
  }
  Json written = Json::array();
  if (!groups.empty()) {
    direct_row::_with_history(db_path, [&](SQLite::Database& db) {
      SQLite::Transaction transaction(db);
      written = store(db, groups);
      transaction.commit();
    });
  }
  if (read.cursor != saved_cursor) {
    state[STATE_KEY] = read.cursor;
    state_file::_save_state(state, state_path);
  }
  return written;
}

}  // namespace hushlog::journal_events
