#include "hushlog/events_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "hushlog/error.h"
#include "hushlog/schema.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_file.h"
#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"
#include "platform/mapped_file.h"

namespace hushlog {
namespace {

// Thrown when the in-place reading meets anything it does not take as is; the whole file is
// then read the ordinary way, which gives the same results and the established messages.
struct NotPlain {};

// Returns the parsed `text` of one value of the file; a fault is left to the ordinary reading.
Json parse_part(std::string_view text) {
  try {
    return parse_json(text);
  } catch (const Error&) {
    throw NotPlain{};
  }
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Marks, somewhere in each 8-byte block, a quote, a backslash or a control character. A block
// without a mark is plain string content (the file is known to be valid UTF-8).
std::uint64_t string_marks(std::uint64_t block) {
  auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  std::uint64_t quotes = zero_bytes(block ^ (kOnes * '"'));
  std::uint64_t backslashes = zero_bytes(block ^ (kOnes * '\\'));
  std::uint64_t controls = (block - kOnes * 0x20) & ~block & kHighBits;
  return quotes | backslashes | controls;
}

// Walks JSON text checking its grammar without building any value: the file's top level, its
// events array and each event's members are taken straight from the text, and only the few
// values that need it (escaped strings, non-string fields, exponents) are parsed on their own.
// Anything unusual throws NotPlain.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  const char* position() const { return at_; }

  bool at_end() {
    skip_space();
    return at_ == end_;
  }

  // Returns the next significant character without moving past it; '\0' at the end.
  char peek() {
    skip_space();
    return at_ == end_ ? '\0' : *at_;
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
    if (peek() != '"') throw NotPlain{};
    const char* start = at_ + 1;
    if (skip_string()) throw NotPlain{};
    return {start, static_cast<std::size_t>(at_ - 1 - start)};
  }

  // Moves past the string at the cursor and returns what it reads as; escaped text is decoded
  // into `decoded`.
  std::string_view string(std::string& decoded) {
    const char* start = at_;
    if (!skip_string()) return {start + 1, static_cast<std::size_t>(at_ - 1 - (start + 1))};
    decoded = parse_part({start, static_cast<std::size_t>(at_ - start)}).get<std::string>();
    return decoded;
  }

  // Moves past the value at the cursor, checking it, and returns its text. `depth_left` is how
  // many levels of arrays and objects the value may open.
  std::string_view value(int depth_left) {
    skip_space();
    const char* start = at_;
    check_value(depth_left);
    return {start, static_cast<std::size_t>(at_ - start)};
  }

 private:
  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  // Moves past the string that starts at the cursor's quote. Returns true when it holds an
  // escape; a \u escape is checked by the parser, which knows the surrogate rules.
  bool skip_string() {
    const char* start = at_++;
    bool escaped = false;
    bool unicode = false;
    while (true) {
      while (end_ - at_ >= 8) {
        std::uint64_t block;
        std::memcpy(&block, at_, 8);
        if (string_marks(block) != 0) break;
        at_ += 8;
      }
      if (at_ == end_) throw NotPlain{};
      char c = *at_;
      if (c == '"') {
        ++at_;
        break;
      }
      if (static_cast<unsigned char>(c) < 0x20) throw NotPlain{};
      if (c == '\\') {
        escaped = true;
        if (end_ - at_ < 2) throw NotPlain{};
        char e = at_[1];
        if (e == 'u') {
          unicode = true;
        } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
          throw NotPlain{};
        }
        at_ += 2;
        continue;
      }
      ++at_;
    }
    if (unicode) parse_part({start, static_cast<std::size_t>(at_ - start)});
    return escaped;
  }

  void check_literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word) {
      throw NotPlain{};
    }
    at_ += word.size();
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  void check_number() {
    const char* start = at_;
    if (at_ != end_ && *at_ == '-') ++at_;
    if (at_ == end_ || !is_digit(*at_)) throw NotPlain{};
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (at_ == end_ || !is_digit(*at_)) throw NotPlain{};
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      // Exponents may reach beyond the range of a float; the parser decides those.
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) throw NotPlain{};
      while (at_ != end_ && is_digit(*at_)) ++at_;
      parse_part({start, static_cast<std::size_t>(at_ - start)});
    }
  }

  void check_value(int depth_left) {
    if (at_ == end_) throw NotPlain{};
    switch (*at_) {
      case '"':
        skip_string();
        return;
      case '{':
        if (depth_left == 0) throw NotPlain{};
        ++at_;
        if (consume('}')) return;
        do {
          if (peek() != '"') throw NotPlain{};
          skip_string();
          expect(':');
          skip_space();
          check_value(depth_left - 1);
        } while (consume(','));
        expect('}');
        return;
      case '[':
        if (depth_left == 0) throw NotPlain{};
        ++at_;
        if (consume(']')) return;
        do {
          skip_space();
          check_value(depth_left - 1);
        } while (consume(','));
        expect(']');
        return;
      case 't':
        return check_literal("true");
      case 'f':
        return check_literal("false");
      case 'n':
        return check_literal("null");
      default:
        return check_number();
    }
  }

  const char* at_;
  const char* end_;
};

// How many levels the file's top-level object, its events array and an event object take of
// the nesting limit.
constexpr int kTopLevelDepth = 1;
constexpr int kArrayDepth = 2;
constexpr int kEventDepth = 3;
// Bytes of the file read between two hints that they are done with.
constexpr std::size_t kReleaseStep = 4 << 20;

// The members of an event that the record keeps, as the keys are spelt; kData and kOther
// follow the record's own fields.
enum Slot : std::uint8_t {
  kData = Event::kSeverity + 1,
  kOther,
};

std::uint8_t slot_of(std::string_view key) {
  switch (key.size()) {
    case 2:
      return key == "id" ? Event::kId : kOther;
    case 4:
      if (key == "type") return Event::kType;
      return key == "data" ? kData : kOther;
    case 6:
      return key == "source" ? Event::kSource : kOther;
    case 7:
      return key == "summary" ? Event::kSummary : kOther;
    case 8:
      return key == "severity" ? Event::kSeverity : kOther;
    case 9:
      return key == "timestamp" ? Event::kTimestamp : kOther;
    default:
      return kOther;
  }
}

// Makes the record's texts its own: until now they are views into the file, which is released
// as the reading goes on. The few severities, sources and types are kept once each.
void keep_texts(Event& event, EventList& list) {
  for (Event::Member member : {Event::kId, Event::kTimestamp, Event::kSummary}) {
    Field field = event.field(member);
    if (field.is_string()) event.set(member, Field::string(list.texts.store(field.text())));
  }
  for (Event::Member member : {Event::kSource, Event::kType, Event::kSeverity}) {
    Field field = event.field(member);
    if (field.is_string()) {
      event.set(member, Field::string(list.words.store(field.text(), list.texts)));
    }
  }
  event.set_data_text(list.texts.store(event.data_text()));
}

// Reads one entry of the events array. The six fields are taken from the text (a member that
// repeats takes its last value, as in a parsed object); the data member is kept as its text.
void read_event(Scanner& scanner, ManualEvents& manual) {
  if (scanner.peek() != '{') {
    manual.skip_lines += schema::skip_lines(parse_part(scanner.value(kMaxJsonDepth - kArrayDepth)));
    return;
  }
  scanner.expect('{');
  Event event;
  std::string decoded[6];
  if (!scanner.consume('}')) {
    do {
      std::uint8_t slot = slot_of(scanner.key());
      scanner.expect(':');
      if (slot == kData) {
        event.set_data_text(scanner.value(kMaxJsonDepth - kEventDepth));
      } else if (slot == kOther) {
        scanner.value(kMaxJsonDepth - kEventDepth);
      } else if (scanner.peek() == '"') {
        event.set(Event::Member{slot}, Field::string(scanner.string(decoded[slot])));
      } else {
        Json value = parse_part(scanner.value(kMaxJsonDepth - kEventDepth));
        event.set(Event::Member{slot},
                  Field::other(manual.valid.texts.store(text_form(value)), is_falsy(value)));
      }
    } while (scanner.consume(','));
    scanner.expect('}');
  }
  std::string lines = schema::skip_lines(event);
  if (!lines.empty()) {
    manual.skip_lines += lines;
    return;
  }
  keep_texts(event, manual.valid);
  event.index = static_cast<std::uint32_t>(manual.valid.events.size());
  manual.valid.events.push_back(event);
}

void read_events_array(Scanner& scanner, ManualEvents& manual, platform::MappedFile& file) {
  const char* base = file.text().data();
  std::size_t released = 0;
  // No valid event is written in fewer bytes than this, so the records never move as they
  // grow: a moving list would need room for two copies of itself. Room never used is never
  // touched, so it costs no memory.
  constexpr std::size_t kSmallestValidEvent =
      sizeof(R"({"id":"","timestamp":"","source":"","type":"","summary":"","severity":""})") - 1;
  manual.valid.events.reserve(file.text().size() / kSmallestValidEvent);
  if (scanner.consume(']')) return;
  do {
    read_event(scanner, manual);
    ++manual.loaded;
    auto offset = static_cast<std::size_t>(scanner.position() - base);
    if (offset - released >= kReleaseStep) {
      file.release(released, offset);
      released = offset;
    }
  } while (scanner.consume(','));
  scanner.expect(']');
}

// Checks that the file is UTF-8 without NUL bytes, a slice at a time, letting go of each slice
// after its check: a check of the whole text at once would keep all of it resident.
void check_bytes(platform::MappedFile& file) {
  std::string_view text = file.text();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.size(), start + kReleaseStep);
    // A slice ends before a character's lead byte, never inside the character.
    while (end < text.size() && end > start &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    if (end == start) throw NotPlain{};
    std::string_view slice = text.substr(start, end - start);
    if (slice.find('\0') != std::string_view::npos || !is_valid_utf8(slice)) throw NotPlain{};
    file.release(start, end);
    start = end;
  }
}

ManualEvents read_in_place(platform::MappedFile& file) {
  std::string_view text = file.text();
  // These the ordinary reading reports or treats in its own way.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") throw NotPlain{};
  check_bytes(file);
  ManualEvents manual;
  Scanner scanner(text);
  scanner.expect('{');
  bool seen_events = false;
  if (!scanner.consume('}')) {
    do {
      std::string_view key = scanner.key();
      scanner.expect(':');
      if (key == "events") {
        // A repeated key takes the last value; the ordinary reading sorts that out.
        if (seen_events) throw NotPlain{};
        seen_events = true;
        if (scanner.consume('[')) {
          read_events_array(scanner, manual, file);
          continue;
        }
        scanner.value(kMaxJsonDepth - kTopLevelDepth);
      } else if (key == "date") {
        if (manual.date) throw NotPlain{};
        manual.date = parse_part(scanner.value(kMaxJsonDepth - kTopLevelDepth));
      } else {
        scanner.value(kMaxJsonDepth - kTopLevelDepth);
      }
    } while (scanner.consume(','));
    scanner.expect('}');
  }
  if (!scanner.at_end()) throw NotPlain{};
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
    throw Error("cannot read events file '" + path_utf8(path) +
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
