#include "platform/journal.h"

#include <utility>

// Windows keeps its events in the event log, not in a journal: nothing opens, and the readers
// that a journal would need are never reached.
namespace platform {

struct Journal::Handle {};

Journal::Journal(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Journal::Journal(Journal&& other) noexcept = default;
Journal& Journal::operator=(Journal&& other) noexcept = default;
Journal::~Journal() = default;

std::optional<Journal> Journal::open(const JournalSource&) { return std::nullopt; }
std::string Journal::newest_cursor() { return {}; }
void Journal::set_filter(const std::vector<std::string>&) {}
bool Journal::seek_after(const std::string&) { return false; }
bool Journal::seek_before(const std::string&) { return false; }
void Journal::seek_time(std::int64_t) {}
bool Journal::next() { return false; }
bool Journal::previous() { return false; }
JournalEntry Journal::entry(const std::vector<std::string>&) { return {}; }
std::string Journal::cursor() { return {}; }

}  // namespace platform
