#include "platform/journal.h"

#include <systemd/sd-journal.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace platform {

struct Journal::Handle {
  sd_journal* journal = nullptr;
  // A seek by cursor lands on the named entry when it still exists; the next move in the seek's
  // direction steps over it.
  std::string skip_cursor;

  ~Handle() {
    if (journal != nullptr) sd_journal_close(journal);
  }

  // Moves by `step` (sd_journal_next or sd_journal_previous), over the entry a seek by cursor
  // landed on. Returns false at the end.
  bool move(int (*step)(sd_journal*));
};

namespace {

// Takes the text that the library allocated and frees it.
std::string take(char* text) {
  if (text == nullptr) return {};
  std::string out(text);
  std::free(text);
  return out;
}

bool is_current(sd_journal* journal, const std::string& cursor) {
  return sd_journal_test_cursor(journal, cursor.c_str()) > 0;
}

}  // namespace

bool Journal::Handle::move(int (*step)(sd_journal*)) {
  if (step(journal) <= 0) return false;
  std::string skip = std::exchange(skip_cursor, {});
  if (!skip.empty() && is_current(journal, skip)) return step(journal) > 0;
  return true;
}

Journal::Journal(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Journal::Journal(Journal&& other) noexcept = default;
Journal& Journal::operator=(Journal&& other) noexcept = default;
Journal::~Journal() = default;

std::optional<Journal> Journal::open(const JournalSource& source) {
  auto handle = std::make_unique<Handle>();
  int status = 0;
  if (source.files.empty()) {
    status = sd_journal_open(&handle->journal, SD_JOURNAL_LOCAL_ONLY);
  } else {
    std::vector<std::string> names;
    for (const auto& file : source.files) names.push_back(file.string());
    std::vector<const char*> paths;
    for (const auto& name : names) paths.push_back(name.c_str());
    paths.push_back(nullptr);
    status = sd_journal_open_files(&handle->journal, paths.data(), 0);
  }
  if (status < 0) {
    handle->journal = nullptr;
    return std::nullopt;
  }
  return Journal(std::move(handle));
}

std::string Journal::newest_cursor() {
  sd_journal* j = handle_->journal;
  sd_journal_flush_matches(j);
  handle_->skip_cursor.clear();
  if (sd_journal_seek_tail(j) < 0 || sd_journal_previous(j) <= 0) return {};
  return cursor();
}

void Journal::set_filter(const std::vector<std::string>& terms) {
  sd_journal* j = handle_->journal;
  sd_journal_flush_matches(j);
  for (const auto& term : terms) {
    // Terms on one field are alternatives by themselves; a disjunction makes terms on
    // different fields alternatives too.
    sd_journal_add_match(j, term.data(), term.size());
    sd_journal_add_disjunction(j);
  }
}

bool Journal::seek_after(const std::string& cursor) {
  if (sd_journal_seek_cursor(handle_->journal, cursor.c_str()) < 0) return false;
  handle_->skip_cursor = cursor;
  return true;
}

bool Journal::seek_before(const std::string& cursor) { return seek_after(cursor); }

void Journal::seek_time(std::int64_t realtime_usec) {
  handle_->skip_cursor.clear();
  sd_journal_seek_realtime_usec(handle_->journal,
                                realtime_usec < 0 ? 0 : static_cast<std::uint64_t>(realtime_usec));
}

bool Journal::next() { return handle_->move(sd_journal_next); }

bool Journal::previous() { return handle_->move(sd_journal_previous); }

JournalEntry Journal::entry(const std::vector<std::string>& fields) {
  sd_journal* j = handle_->journal;
  JournalEntry out;
  std::uint64_t usec = 0;
  if (sd_journal_get_realtime_usec(j, &usec) >= 0)
    out.realtime_usec = static_cast<std::int64_t>(usec);
  sd_id128_t boot{};
  std::uint64_t monotonic = 0;
  if (sd_journal_get_monotonic_usec(j, &monotonic, &boot) >= 0) {
    char text[SD_ID128_STRING_MAX];
    out.boot_id = sd_id128_to_string(boot, text);
  }
  out.values.assign(fields.size(), std::string());
  // One walk over the entry's items finds every field; asking for each field by name walks
  // them once per field.
  std::vector<bool> seen(fields.size(), false);
  std::size_t found = 0;
  const void* data = nullptr;
  std::size_t length = 0;
  sd_journal_restart_data(j);
  while (found < fields.size() && sd_journal_enumerate_data(j, &data, &length) > 0) {
    std::string_view item(static_cast<const char*>(data), length);
    std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = item.substr(0, equals);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && name == fields[i]) {
        out.values[i] = item.substr(equals + 1);
        seen[i] = true;
        ++found;
        break;
      }
    }
  }
  return out;
}

std::string Journal::cursor() {
  char* text = nullptr;
  if (sd_journal_get_cursor(handle_->journal, &text) < 0) return {};
  return take(text);
}

}  // namespace platform
