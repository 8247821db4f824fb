#include "hushlog/events_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "hushlog/schema.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_file.h"
#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "platform/file_open.h"

namespace hushlog {
namespace {

// Thrown when the in-place reading meets anything it does not take as is; the whole file is
// then read the ordinary way, which gives the same results and the established messages.
struct NotPlain {};

// Thrown when a step of the reading runs past the bytes read so far; the step is run again
// once more of the file is in (see Stream).
struct NeedMore {};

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

// Marks a quote, a backslash or a control character in an 8-byte block read as a little-endian
// number: the lowest mark is at the first such byte. A block without a mark is plain string
// content (the file is known to be valid UTF-8).
static_assert(std::endian::native == std::endian::little, "blocks are read as little-endian");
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
// Anything unusual throws NotPlain. When the text is only the part of the file read so far
// (`final` false), running into its end throws NeedMore instead.
class Scanner {
 public:
  Scanner() = default;
  Scanner(std::string_view text, std::size_t at, bool final)
      : at_(text.data() + at), end_(text.data() + text.size()), final_(final) {}

  const char* position() const { return at_; }

  bool at_end() {
    skip_space();
    if (at_ != end_) return false;
    if (!final_) throw NeedMore{};
    return true;
  }

  // Returns the next significant character without moving past it; '\0' at the end.
  char peek() {
    skip_space();
    if (at_ != end_) return *at_;
    if (!final_) throw NeedMore{};
    return '\0';
  }

  // Moves past `c` and returns true when it comes next.
  bool consume(char c) {
    if (peek() != c || at_ == end_) return false;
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
  [[noreturn]] void ran_out() const {
    if (final_) throw NotPlain{};
    throw NeedMore{};
  }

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
        if (std::uint64_t marks = string_marks(block); marks != 0) {
          // The lowest mark is exact (only marks above a marked byte can be false), so the
          // cursor goes straight to the first byte that needs a look.
          at_ += std::countr_zero(marks) / 8;
          break;
        }
        at_ += 8;
      }
      if (at_ == end_) ran_out();
      char c = *at_;
      if (c == '"') {
        ++at_;
        break;
      }
      if (static_cast<unsigned char>(c) < 0x20) throw NotPlain{};
      if (c == '\\') {
        escaped = true;
        if (end_ - at_ < 2) ran_out();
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
    if (static_cast<std::size_t>(end_ - at_) < word.size()) ran_out();
    if (std::string_view(at_, word.size()) != word) throw NotPlain{};
    at_ += word.size();
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Moves past the digits at the cursor; a number may go on past the bytes read so far.
  void skip_digits() {
    while (at_ != end_ && is_digit(*at_)) ++at_;
    if (at_ == end_) ran_out_unless_final();
  }

  void ran_out_unless_final() const {
    if (!final_) throw NeedMore{};
  }

  // Moves past the next byte, which must be a digit.
  void expect_digit() {
    if (at_ == end_) ran_out();
    if (!is_digit(*at_)) throw NotPlain{};
  }

  void check_number() {
    const char* start = at_;
    if (*at_ == '-') ++at_;
    expect_digit();
    if (*at_ == '0') {
      ++at_;
      if (at_ == end_) ran_out_unless_final();
    } else {
      skip_digits();
    }
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      expect_digit();
      skip_digits();
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      // Exponents may reach beyond the range of a float; the parser decides those.
      ++at_;
      if (at_ == end_) ran_out();
      if (*at_ == '+' || *at_ == '-') ++at_;
      expect_digit();
      skip_digits();
      parse_part({start, static_cast<std::size_t>(at_ - start)});
    }
  }

  void check_value(int depth_left) {
    if (at_ == end_) ran_out();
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

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool final_ = true;
};

// How many levels the file's top-level object, its events array and an event object take of
// the nesting limit.
constexpr int kTopLevelDepth = 1;
constexpr int kArrayDepth = 2;
constexpr int kEventDepth = 3;

// The members of an event that the record keeps, as the keys are spelt; kData and kOther
// follow the record's own fields.
constexpr std::uint8_t kData = Event::kSeverity + 1;
constexpr std::uint8_t kOther = kData + 1;

std::uint8_t slot_of(std::string_view key) {
  switch (key.size()) {
    case 2:
      return key == "id" ? std::uint8_t{Event::kId} : kOther;
    case 4:
      if (key == "type") return Event::kType;
      return key == "data" ? kData : kOther;
    case 6:
      return key == "source" ? std::uint8_t{Event::kSource} : kOther;
    case 7:
      return key == "summary" ? std::uint8_t{Event::kSummary} : kOther;
    case 8:
      return key == "severity" ? std::uint8_t{Event::kSeverity} : kOther;
    case 9:
      return key == "timestamp" ? std::uint8_t{Event::kTimestamp} : kOther;
    default:
      return kOther;
  }
}

// Makes the record's texts its own: until now they are views into the read buffer, which the
// next slice of the file overwrites. The few severities, sources and types are kept once each.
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

// The events file read a slice at a time into one buffer, which so holds little more than
// the event being read. Each step of the reading runs through attempt(): a step that runs past
// the bytes read so far is run again from its start once more of the file is in, so no step
// sees a value cut short. The bytes are checked as they come in: UTF-8, and no NUL.
class Stream {
 public:
  // `file_size` is what the file held when the reading began; it bounds the first slice, so a
  // small file takes one read into a buffer of its own size.
  Stream(std::FILE* file, std::uintmax_t file_size, std::size_t slice_size)
      : file_(file),
        slice_size_(static_cast<std::size_t>(std::min<std::uintmax_t>(slice_size, file_size + 1))) {
    read_more(0);
    // The ordinary reading reports a byte-order mark in its own words.
    if (buffer_.substr(0, 3) == "\xEF\xBB\xBF") throw NotPlain{};
  }

  // Returns what `step` returns when given the scanner, running it again after each NeedMore.
  template <typename Step>
  auto attempt(Step step) {
    while (true) {
      auto mark = static_cast<std::size_t>(scanner_.position() - buffer_.data());
      try {
        return step(scanner_);
      } catch (const NeedMore&) {
        read_more(mark);
      }
    }
  }

 private:
  // Drops what comes before `mark` (bytes not yet checked stay), reads the next slice of the
  // file, and sets the scanner at `mark` again.
  void read_more(std::size_t mark) {
    if (at_end_of_file_) throw NotPlain{};
    std::size_t dropped = std::min(mark, checked_);
    buffer_.erase(0, dropped);
    checked_ -= dropped;
    std::size_t kept = buffer_.size();
    // A step longer than a slice (a huge event) doubles what is read.
    std::size_t wanted = std::max(slice_size_, kept);
    buffer_.resize(kept + wanted);
    std::size_t got = std::fread(buffer_.data() + kept, 1, wanted, file_);
    buffer_.resize(kept + got);
    if (got < wanted) {
      if (std::ferror(file_)) throw NotPlain{};
      at_end_of_file_ = true;
    }
    check_new_bytes();
    scanner_ = Scanner(buffer_, mark - dropped, at_end_of_file_);
  }

  void check_new_bytes() {
    std::size_t end = buffer_.size();
    // Before the end of the file, a character cut by the slice's end waits for the next slice.
    if (!at_end_of_file_) {
      std::size_t lead = end;
      while (lead > checked_ && end - lead < 4 &&
             (static_cast<unsigned char>(buffer_[lead - 1]) & 0xC0) == 0x80) {
        --lead;
      }
      if (lead > checked_ && static_cast<unsigned char>(buffer_[lead - 1]) >= 0xC0) --lead;
      end = lead;
    }
    std::string_view fresh = std::string_view(buffer_).substr(checked_, end - checked_);
    if (fresh.find('\0') != std::string_view::npos || !is_valid_utf8(fresh)) throw NotPlain{};
    checked_ = end;
  }

  std::FILE* file_;
  std::size_t slice_size_;
  std::string buffer_;
  // Bytes of the buffer checked so far.
  std::size_t checked_ = 0;
  bool at_end_of_file_ = false;
  Scanner scanner_;
};

void read_events_array(Stream& stream, ManualEvents& manual, std::uintmax_t file_size) {
  // No valid event is written in fewer bytes than this, so the records never move as they
  // grow: a moving list would need room for two copies of itself. Room never used is never
  // touched, so it costs no memory.
  constexpr std::size_t kSmallestValidEvent =
      sizeof(R"({"id":"","timestamp":"","source":"","type":"","summary":"","severity":""})") - 1;
  manual.valid.events.reserve(static_cast<std::size_t>(file_size / kSmallestValidEvent));
  if (stream.attempt([](Scanner& s) { return s.consume(']'); })) return;
  bool more = true;
  while (more) {
    stream.attempt([&](Scanner& s) { read_event(s, manual); });
    ++manual.loaded;
    more = stream.attempt([](Scanner& s) {
      if (s.consume(',')) return true;
      s.expect(']');
      return false;
    });
  }
}

ManualEvents read_in_place(std::FILE* file, std::uintmax_t file_size, std::size_t slice_size) {
  Stream stream(file, file_size, std::max<std::size_t>(slice_size, 1));
  ManualEvents manual;
  auto skip_value = [](Scanner& s) { s.value(kMaxJsonDepth - kTopLevelDepth); };
  stream.attempt([](Scanner& s) { s.expect('{'); });
  bool seen_events = false;
  if (!stream.attempt([](Scanner& s) { return s.consume('}'); })) {
    bool more = true;
    while (more) {
      std::string key = stream.attempt([](Scanner& s) {
        std::string key(s.key());
        s.expect(':');
        return key;
      });
      if (key == "events") {
        // A repeated key takes the last value; the ordinary reading sorts that out.
        if (seen_events) throw NotPlain{};
        seen_events = true;
        if (stream.attempt([](Scanner& s) { return s.consume('['); })) {
          read_events_array(stream, manual, file_size);
        } else {
          stream.attempt(skip_value);
        }
      } else if (key == "date") {
        if (manual.date) throw NotPlain{};
        manual.date = stream.attempt(
            [](Scanner& s) { return parse_part(s.value(kMaxJsonDepth - kTopLevelDepth)); });
      } else {
        stream.attempt(skip_value);
      }
      more = stream.attempt([](Scanner& s) {
        if (s.consume(',')) return true;
        s.expect('}');
        return false;
      });
    }
  }
  if (!stream.attempt([](Scanner& s) { return s.at_end(); })) throw NotPlain{};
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

ManualEvents read_events_document(const std::filesystem::path& path) {
  Json document = load_events_document(path);
  ManualEvents manual;
  manual.parsed_whole = true;
  if (const Json* date = member(document, "date")) manual.date = *date;
  if (auto events = document.find("events"); events != document.end() && events->is_array()) {
    manual.loaded = events->size();
    for (Json& event : *events) admit_event(std::move(event), manual.valid, manual.skip_lines);
  }
  return manual;
}

ManualEvents read_manual_events(const std::filesystem::path& path) {
  // Large enough that the reading seldom stops, small enough to stay in the processor's cache.
  constexpr std::size_t kSliceSize = 1 << 20;
  return read_manual_events(path, kSliceSize);
}

ManualEvents read_manual_events(const std::filesystem::path& path, std::size_t slice_size) {
  std::error_code size_error;
  std::uintmax_t size = std::filesystem::file_size(path, size_error);
  // A file over the limit goes to the whole reading, which refuses it with its message.
  if (!size_error && size <= MAX_TEXT_FILE_SIZE) {
    if (std::FILE* file = platform::open_file(path, "rb")) {
      try {
        ManualEvents manual = read_in_place(file, size, slice_size);
        std::fclose(file);
        return manual;
      } catch (const NotPlain&) {
        std::fclose(file);
      } catch (...) {
        std::fclose(file);
        throw;
      }
    }
  }
  return read_events_document(path);
}

void admit_event(Json&& event, EventList& list, std::string& skip_lines) {
  if (!event.is_object()) {
    skip_lines += schema::skip_lines(event);
    return;
  }
  // The record is made once and validated as it is; an invalid event leaves its few texts
  // unused in the arena.
  Event record = event_of(event, list.texts);
  if (std::string lines = schema::skip_lines(record); !lines.empty()) {
    skip_lines += lines;
    return;
  }
  if (auto data = event.find("data"); data != event.end()) {
    record.data_value = &list.values.emplace_back(std::move(*data));
  }
  record.index = static_cast<std::uint32_t>(list.events.size());
  list.events.push_back(record);
}

}  // namespace hushlog
