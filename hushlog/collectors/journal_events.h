// The journal collector: what went wrong on this machine, read from the system journal and
// kept as at most one history row per kind and day.
#pragma once

#include <cstddef>
#include <filesystem>

#include "hushlog/collectors/direct_row.h"
#include "hushlog/collectors/state_file.h"
#include "hushlog/json.h"
#include "platform/journal.h"
#include "platform/local_time.h"

namespace hushlog::journal_events {

// The state-file key that holds the cursor of the last journal entry read.
inline constexpr const char* STATE_KEY = "collector_journal_cursor";
inline constexpr const char* SOURCE = "journal";
// The most names (units, processes, programs, interfaces, devices) a row lists.
inline constexpr std::size_t MAX_NAMES = 10;
// How many earlier link messages are searched for an interface's state when a read begins in
// the middle of a boot. Found none of its own among so many, the interface counts as up: a
// driver reports a link going down only after it was up, except when the interface is opened.
inline constexpr int LINK_HISTORY_LIMIT = 1000;
// How many entries a read takes one by one before it lets the journal's indexes pick the
// entries that matter. Finding them through the indexes costs a lookup per filter term in every
// journal file, more than reading a few thousand entries; past that, reading every entry costs
// more.
inline constexpr int READ_EVERY_ENTRY_LIMIT = 5000;

// Where the collector reads; tests and benchmarks name journal files and fix the clock.
struct JournalOperations {
  platform::JournalSource source;
  direct_row::Clock clock = platform::local_now;
  int read_every_entry_limit = READ_EVERY_ENTRY_LIMIT;
};

// Reads the journal from the entry after the cursor kept in the state file at `state_path`
// (without a usable cursor, from the start of today) and folds what it finds into one history
// row per kind and local day in the database at `db_path`: a day's row is created by its first
// finding and updated as later reads find more. Findings no later than the time the day's row
// already holds were counted before and count again only in their names and drop lengths.
// Returns the rows written, each {"type", "summary", "data"}, ordered by day and kind. A
// journal that cannot be opened or holds no entry stores nothing and leaves the state file
// alone. Throws Error for database failures and a failed state-file write; the cursor is
// saved only after the rows are stored.
Json collect_journal_events(
    const std::filesystem::path& db_path,
    const std::filesystem::path& state_path = state_file::DEFAULT_STATE_PATH,
    const JournalOperations& operations = {});

}  // namespace hushlog::journal_events
