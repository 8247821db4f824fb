#include "hushlog/events_file.h"

#include <cstring>
#include <string_view>

#include "hushlog/error.h"
#include "hushlog/schema.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"
#include "platform/mapped_file.h"

namespace hushlog {
namespace {

// How many levels the file's top-level object and its events array take of the nesting limit.
constexpr int kTopLevelDepth = 1;
constexpr int kEventDepth = 2;
// Bytes of the file read between two hints that they are done with.
constexpr std::size_t kReleaseStep = 16 << 20;

// Thrown when the in-place reading meets anything it does not take as is; the whole file is
// then read the ordinary way, which gives the same results and the established messages.
struct NotPlain {};

// Finds the extent of JSON values in text without building them. Each value found is parsed on
// its own afterwards, which checks it; this only has to find where values begin and end, and
// the punctuation between them.
class Slicer {
 public:
  explicit Slicer(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  const char* position() const { return at_; }

  bool at_end() {
    skip_space();
    return at_ == end_;
  }

  // Moves past `c` and returns true when it comes next.
  bool consume(char c) {
    skip_space();
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  void expect(char c) {
    if (!consume(c)) throw NotPlain{};
  }

  // Moves past a member key and returns its text. A key with an escape reads differently from
  // its text, so it is not taken.
  std::string_view key() {
    skip_space();
    if (at_ == end_ || *at_ != '"') throw NotPlain{};
    const char* start = at_ + 1;
    skip_string();
    std::string_view key(start, static_cast<std::size_t>(at_ - 1 - start));
    if (key.find('\\') != std::string_view::npos) throw NotPlain{};
    return key;
  }

  // Moves past the value at the cursor and returns its text. `depth_left` is how many levels
  // of nesting the value may have.
  std::string_view value(int depth_left) {
    skip_space();
    if (at_ == end_) throw NotPlain{};
    const char* start = at_;
    if (*at_ == '"') {
      skip_string();
    } else if (*at_ == '{' || *at_ == '[') {
      skip_container(depth_left);
    } else {
      while (at_ != end_ && !ends_scalar(*at_)) ++at_;
      if (at_ == start) throw NotPlain{};
    }
    return {start, static_cast<std::size_t>(at_ - start)};
  }

 private:
  static bool ends_scalar(char c) {
    return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t';
  }

  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  // Moves past the string that starts at the cursor's quote.
  void skip_string() {
    ++at_;
    while (true) {
      const void* quote = std::memchr(at_, '"', static_cast<std::size_t>(end_ - at_));
      if (quote == nullptr) throw NotPlain{};
      const char* q = static_cast<const char*>(quote);
      // The quote is escaped when an odd number of backslashes stands before it.
      std::size_t backslashes = 0;
      while (q - backslashes > at_ && q[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') {
        ++backslashes;
      }
      at_ = q + 1;
      if (backslashes % 2 == 0) return;
    }
  }

  void skip_container(int depth_left) {
    int depth = 0;
    while (at_ != end_) {
      char c = *at_;
      if (c == '"') {
        skip_string();
        continue;
      }
      if (c == '{' || c == '[') {
        if (++depth > depth_left) throw NotPlain{};
      } else if (c == '}' || c == ']') {
        if (--depth == 0) {
          ++at_;
          return;
        }
      }
      ++at_;
    }
    throw NotPlain{};
  }

  const char* at_;
  const char* end_;
};

// Returns the parsed `text` of one value of the file; a fault is left to the ordinary reading.
Json parse_part(std::string_view text) {
  try {
    return parse_json(text);
  } catch (const Error&) {
    throw NotPlain{};
  }
}

// Returns the text of the event's data member as written in the file (the last one when the
// key repeats, as the parsed event has it), or "" when it has none.
std::string_view data_text_of(std::string_view event_text) {
  Slicer slicer(event_text);
  slicer.expect('{');
  std::string_view data;
  if (slicer.consume('}')) return data;
  do {
    std::string_view key = slicer.key();
    slicer.expect(':');
    std::string_view value = slicer.value(kMaxJsonDepth);
    if (key == "data") data = value;
  } while (slicer.consume(','));
  return data;
}

// Reads one event of the array; the file's text stays where it is, so only the event's own
// value is built, and freed again before the next one.
void read_event(std::string_view text, ManualEvents& manual) {
  Json event = parse_part(text);
  std::string lines = schema::skip_lines(event);
  if (!lines.empty()) {
    manual.skip_lines += lines;
    return;
  }
  Event record = event_of(event, manual.valid.texts);
  record.data_value = nullptr;
  record.data_text = manual.valid.texts.store(data_text_of(text));
  record.index = static_cast<std::uint32_t>(manual.valid.events.size());
  manual.valid.events.push_back(record);
}

void read_events_array(Slicer& slicer, ManualEvents& manual, platform::MappedFile& file) {
  const char* base = file.text().data();
  std::size_t released = 0;
  if (slicer.consume(']')) return;
  do {
    read_event(slicer.value(kMaxJsonDepth - kEventDepth), manual);
    ++manual.loaded;
    auto offset = static_cast<std::size_t>(slicer.position() - base);
    if (offset - released >= kReleaseStep) {
      file.release_before(offset);
      released = offset;
    }
  } while (slicer.consume(','));
  slicer.expect(']');
}

ManualEvents read_in_place(platform::MappedFile& file) {
  std::string_view text = file.text();
  // These the ordinary reading reports or treats in its own way.
  if (text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos ||
      !is_valid_utf8(text)) {
    throw NotPlain{};
  }
  ManualEvents manual;
  Slicer slicer(text);
  slicer.expect('{');
  bool seen_events = false;
  if (!slicer.consume('}')) {
    do {
      std::string_view key = slicer.key();
      slicer.expect(':');
      if (key == "events") {
        // A repeated key takes the last value; the ordinary reading sorts that out.
        if (seen_events) throw NotPlain{};
        seen_events = true;
        if (slicer.consume('[')) {
          read_events_array(slicer, manual, file);
          continue;
        }
        parse_part(slicer.value(kMaxJsonDepth - kTopLevelDepth));
      } else if (key == "date") {
        if (manual.date) throw NotPlain{};
        manual.date = parse_part(slicer.value(kMaxJsonDepth - kTopLevelDepth));
      } else {
        parse_part(slicer.value(kMaxJsonDepth - kTopLevelDepth));
      }
    } while (slicer.consume(','));
    slicer.expect('}');
  }
  if (!slicer.at_end()) throw NotPlain{};
  return manual;
}

ManualEvents read_document(const std::filesystem::path& path) {
  Json document = load_events_document(path);
  ManualEvents manual;
  if (const Json* date = member(document, "date")) manual.date = *date;
  if (auto events = document.find("events"); events != document.end() && events->is_array()) {
    manual.loaded = events->size();
    for (Json& event : *events) admit_event(std::move(event), manual.valid, manual.skip_lines);
  }
  return manual;
}

}  // namespace

Json load_events_document(const std::filesystem::path& path) {
  Json document = read_json_file(path, "events file");
  if (!document.is_object()) {
    throw Error("cannot read events file '" + path.string() +
                "': the top level is not a JSON object");
  }
  return document;
}

ManualEvents read_manual_events(const std::filesystem::path& path) {
  if (std::unique_ptr<platform::MappedFile> file = platform::MappedFile::open(path)) {
    try {
      return read_in_place(*file);
    } catch (const NotPlain&) {
    }
  }
  return read_document(path);
}

void admit_event(Json&& event, EventList& list, std::string& skip_lines) {
  std::string lines = schema::skip_lines(event);
  if (!lines.empty()) {
    skip_lines += lines;
    return;
  }
  Event record = event_of(event, list.texts);
  if (auto data = event.find("data"); data != event.end()) {
    record.data_value = &list.values.emplace_back(std::move(*data));
  }
  record.index = static_cast<std::uint32_t>(list.events.size());
  list.events.push_back(record);
}

}  // namespace hushlog
