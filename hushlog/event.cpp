/*
 * Converts JSON events into compact Event records and reads them back. event_of copies the six
 * fields' texts into a TextArena, tagging each as absent, string or other, and points data_value
 * at the data member in place; events_of numbers each record by its place in the list. Data kept
 * only as text is parsed on demand: event_data_member scans the raw object for one member and
 * parses the whole object only when that scan cannot decide.
 */
#include "hushlog/event.h"

#include <cstring>

#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_form.h"
#include "platform/error.h"

namespace hushlog {
namespace {

// The top three bits of a stored size carry kind and falsiness, so a text longer than kSizeMask
// (2^29 - 1 bytes) cannot be recorded and is refused.
std::uint32_t checked_size(std::size_t size, std::uint32_t mask) {
  if (size > mask) throw Error("event text of " + std::to_string(size) + " bytes is too long");
  return static_cast<std::uint32_t>(size);
}

// A non-string value keeps its text form plus the is_falsy flag, since the text alone does not
// tell falsiness.
Field field_of(const Json& event, std::string_view key, TextArena& texts) {
  const Json* value = member(event, key);
  if (value == nullptr) return {};
  if (value->is_string()) return Field::string(texts.store(value->get_ref<const std::string&>()));
  return Field::other(texts.store(text_form(*value)), is_falsy(*value));
}

// Returns the end of the valid JSON value that starts at `at` in `text`.
std::size_t value_end(std::string_view text, std::size_t at) {
  // Steps over a backslash and the byte it escapes, so an escaped quote does not end the string;
  // returns the index just past the closing quote.
  auto string_end = [&text](std::size_t quote) {
    std::size_t i = quote + 1;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    return i + 1;
  };
  if (text[at] == '"') return string_end(at);
  if (text[at] == '{' || text[at] == '[') {
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        // Skips a whole string so brackets inside it leave the depth unchanged.
        i = string_end(i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return text.size();
  }
  // Numbers and literals end at the first comma, closing bracket or whitespace.
  std::size_t i = at;
  while (i < text.size() &&
         std::string_view(",}] \t\r\n").find(text[i]) == std::string_view::npos) {
    ++i;
  }
  return i;
}

// Returns the text of the last member `key` of the valid JSON object `text` (a repeated key
// reads as its last value), "" when there is no such member, or no value when a key has an
// escape and so cannot be compared as written.
std::optional<std::string_view> member_text_of_object(std::string_view text, std::string_view key) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t at = 0;
  auto skip = [&] {
    while (at < text.size() && blank(text[at])) ++at;
  };
  std::string_view found;
  skip();
  if (at == text.size() || text[at] != '{') return std::nullopt;
  ++at;
  skip();
  while (at < text.size() && text[at] == '"') {
    std::size_t key_end = value_end(text, at);
    std::string_view name = text.substr(at + 1, key_end - at - 2);
    // An escaped key could equal `key` only after decoding, so the caller must fall back to a full
    // parse.
    if (name.find('\\') != std::string_view::npos) return std::nullopt;
    at = key_end;
    skip();
    // Valid JSON is assumed, so this byte is taken to be the colon unchecked.
    ++at;  // the colon
    skip();
    std::size_t end = value_end(text, at);
    // Later matches overwrite earlier ones, as a parsed object keeps a repeated key's last value.
    if (name == key) found = text.substr(at, end - at);
    at = end;
    skip();
    if (at < text.size() && text[at] == ',') ++at;
    skip();
  }
  return found;
}

}  // namespace

void Event::set(Member member, const Field& field) {
  std::string_view text = field.text();
  std::uint32_t size = checked_size(text.size(), kSizeMask);
  if (field.kind() == Field::Kind::kString) size |= kStringBit;
  if (field.kind() == Field::Kind::kOther) size |= kOtherBit | (field.falsy() ? kFalsyBit : 0);
  // An empty view may carry a null pointer; storing "" keeps each slot pointing at a string.
  texts_[member] = text.empty() ? "" : text.data();
  sizes_[member] = size;
}

void Event::set_data_text(std::string_view text) {
  texts_[kDataSlot] = text.empty() ? "" : text.data();
  sizes_[kDataSlot] = checked_size(text.size(), kSizeMask);
}

bool data_is_object(const Event& event) {
  if (event.data_value != nullptr) return event.data_value->is_object();
  // Data text starts at its value's first byte, so a leading '{' marks an object without parsing.
  return !event.data_text().empty() && event.data_text().front() == '{';
}

Json event_data(const Event& event) {
  if (event.data_value != nullptr) return *event.data_value;
  if (event.data_text().empty()) return nullptr;
  // The text was read from a file and checked then.
  std::optional<Json> data = try_parse_json(event.data_text());
  // Text that fails to parse yields an empty object rather than an error.
  return data ? std::move(*data) : Json::object();
}

std::optional<Json> event_data_member(const Event& event, std::string_view key) {
  if (!event.has_data()) return std::nullopt;
  // Only the member is copied or parsed: the rules read one or two members of many events'
  // data.
  const Json* value = nullptr;
  Json parsed;
  if (event.data_value != nullptr) {
    value = member(*event.data_value, key);
  } else {
    if (std::optional<std::string_view> text = member_text_of_object(event.data_text(), key)) {
      // An empty view means no such member, since a present JSON value is never empty text.
      if (text->empty()) return std::nullopt;
      if (std::optional<Json> read = try_parse_json(*text)) return read;
    }
    // Reached for an escaped key or member text that failed to parse.
    parsed = event_data(event);
    value = member(parsed, key);
  }
  if (value == nullptr) return std::nullopt;
  return *value;
}

Event event_of(const Json& event, TextArena& texts) {
  Event record;
  record.set(Event::kId, field_of(event, "id", texts));
  record.set(Event::kTimestamp, field_of(event, "timestamp", texts));
  record.set(Event::kSource, field_of(event, "source", texts));
  record.set(Event::kType, field_of(event, "type", texts));
  record.set(Event::kSummary, field_of(event, "summary", texts));
  record.set(Event::kSeverity, field_of(event, "severity", texts));
  record.data_value = member(event, "data");
  return record;
}

EventList events_of(const Events& events) {
  EventList list;
  list.events.reserve(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    Event record = event_of(events[i], list.texts);
    // Records the position in `events`, so a record can be traced to its input.
    record.index = static_cast<std::uint32_t>(i);
    list.events.push_back(record);
  }
  return list;
}

Json to_json(const Event& event) {
  Json out = Json::object();
  auto put = [&out](const char* key, Field field) {
    // Each present field is written as a string, so a non-string member comes back as its text
    // form.
    if (field.present()) out[key] = std::string(field.text());
  };
  put("id", event.id());
  put("timestamp", event.timestamp());
  put("source", event.source());
  put("type", event.type());
  put("severity", event.severity());
  put("summary", event.summary());
  if (event.has_data()) out["data"] = event_data(event);
  return out;
}

}  // namespace hushlog
