// Reads the system journal: the entries that match a filter, forwards from a saved place or
// backwards from an entry, with the few fields a reader asks for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Which journal to read: this machine's own (the system's and the user's entries that the
// user may read) when `files` is empty, else exactly these journal files.
struct JournalSource {
  std::vector<std::filesystem::path> files;
};

// One entry as read: its time, its boot and the values of the fields asked for.
struct JournalEntry {
  std::int64_t realtime_usec = 0;  // POSIX microseconds
  std::string boot_id;
  // The values of the asked fields, in the order asked; "" for a field the entry lacks.
  std::vector<std::string> values;
};

// An open journal with a read position. Where the system keeps no journal, nothing opens.
class Journal {
 public:
  // Returns the opened journal of `source`, or no value when it cannot be opened (no journal
  // on this system, no permission, files that are not journals). Never throws.
  static std::optional<Journal> open(const JournalSource& source);

  Journal(Journal&& other) noexcept;
  Journal& operator=(Journal&& other) noexcept;
  ~Journal();

  // Returns the cursor of the newest entry, whatever the filter, or "" when the journal holds
  // no entry. Leaves the read position undefined.
  std::string newest_cursor();

  // Reads from now on only the entries that hold any of `terms`, each "FIELD=value".
  void set_filter(const std::vector<std::string>& terms);

  // Places the read position so that next() gives the first entry after the one `cursor`
  // names; when that entry is gone (rotated or vacuumed away), after the place where it stood.
  // Returns false, moving nothing, when `cursor` is not a cursor of this system's journals.
  bool seek_after(const std::string& cursor);

  // Places the read position so that previous() gives the last entry before the one `cursor`
  // names. Returns false when `cursor` is not a cursor.
  bool seek_before(const std::string& cursor);

  // Places the read position so that next() gives the first entry at or after the POSIX
  // instant `realtime_usec`.
  void seek_time(std::int64_t realtime_usec);

  // Moves to the next (or previous) entry that passes the filter. Returns false at the end of
  // the journal, and also when the journal cannot be read further.
  bool next();
  bool previous();

  // Returns the current entry with the values of `fields` (names as the journal spells them).
  JournalEntry entry(const std::vector<std::string>& fields);

  // Returns the cursor of the current entry, "" when there is none.
  std::string cursor();

 private:
  struct Handle;
  explicit Journal(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform
