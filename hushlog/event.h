// The engine's compact event record: each field as text, the data object kept as JSON text.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hushlog/json.h"
#include "hushlog/text/text_arena.h"

namespace hushlog {

// One member of an event as the rules read it: absent, a string, or another JSON value, of
// which the text form is kept (with whether the value is falsy, as no text form tells that).
class Field {
 public:
  enum class Kind : std::uint8_t { kAbsent, kString, kOther };

  Field() = default;
  static Field string(std::string_view text) { return Field(text, Kind::kString, text.empty()); }
  static Field other(std::string_view text_form, bool falsy) {
    return Field(text_form, Kind::kOther, falsy);
  }

  Kind kind() const { return kind_; }
  bool present() const { return kind_ != Kind::kAbsent; }
  bool is_string() const { return kind_ == Kind::kString; }
  bool falsy() const { return falsy_; }
  // The value's text form; empty when absent.
  std::string_view text() const { return {data_, size_}; }
  // The text form, or `fallback` when the member is absent.
  std::string_view text_or(std::string_view fallback) const {
    return present() ? text() : fallback;
  }
  // True when the member is the string `want` exactly.
  bool is(std::string_view want) const { return is_string() && text() == want; }

 private:
  Field(std::string_view text, Kind kind, bool falsy)
      : data_(text.empty() ? "" : text.data()),
        size_(static_cast<std::uint32_t>(text.size())),
        kind_(kind),
        falsy_(falsy) {}

  const char* data_ = "";
  std::uint32_t size_ = 0;
  Kind kind_ = Kind::kAbsent;
  bool falsy_ = true;
};

// An event as the engine stages work on it. Events read from a file are valid, so their six
// fields are strings; events handed in as JSON by other callers may lack fields or carry other
// values, which Field records. The texts live in a TextArena (or in the JSON they came from)
// that must outlive the record. A large day holds a record per event, so the record keeps its
// texts' places and sizes in two small arrays rather than six Field objects.
class Event {
 public:
  enum Member : std::uint8_t { kId, kTimestamp, kSource, kType, kSummary, kSeverity };

  Field id() const { return field(kId); }
  Field timestamp() const { return field(kTimestamp); }
  Field source() const { return field(kSource); }
  Field type() const { return field(kType); }
  Field summary() const { return field(kSummary); }
  Field severity() const { return field(kSeverity); }
  Field field(Member member) const {
    std::uint32_t size = sizes_[member];
    std::string_view text(texts_[member], size & kSizeMask);
    if ((size & kStringBit) != 0) return Field::string(text);
    if ((size & kOtherBit) != 0) return Field::other(text, (size & kFalsyBit) != 0);
    return {};
  }
  void set(Member member, const Field& field);

  // The JSON text of the data member as written (any valid JSON text of its value); empty
  // when the event has no data member or data_value holds it.
  std::string_view data_text() const { return {texts_[kDataSlot], sizes_[kDataSlot]}; }
  void set_data_text(std::string_view text);

  bool has_data() const { return data_value != nullptr || sizes_[kDataSlot] != 0; }

  // The data member as a value owned elsewhere, for events that did not come as text.
  const Json* data_value = nullptr;

 private:
  static constexpr std::size_t kDataSlot = 6;
  // The size of a field's text, with its kind and falsiness in the top bits.
  static constexpr std::uint32_t kSizeBits = 29;
  static constexpr std::uint32_t kSizeMask = (1u << kSizeBits) - 1;
  static constexpr std::uint32_t kStringBit = 1u << kSizeBits;
  static constexpr std::uint32_t kOtherBit = 1u << (kSizeBits + 1);
  static constexpr std::uint32_t kFalsyBit = 1u << (kSizeBits + 2);

  const char* texts_[kDataSlot + 1] = {"", "", "", "", "", "", ""};
  std::uint32_t sizes_[kDataSlot + 1] = {};

 public:
  // The event's place in the list it was first made from; a merged event has its base's.
  // (Declared last, where it fills the arrays' padding.)
  std::uint32_t index = 0;
};
static_assert(sizeof(Event) <= 96, "a record per event: keep it small");

using EventRecords = std::vector<Event>;

// Returns true when the event has a data member whose value is a JSON object.
bool data_is_object(const Event& event);

// A list of events with the storage their texts and data live in.
struct EventList {
  EventRecords events;
  TextArena texts;
  SharedTexts words;
  // Data values that did not come as text (from JSON input or made by the rules).
  std::deque<Json> values;
  // For events read back from the history: the day of each, in the order of `events`.
  std::vector<std::string_view> days;
};

// Returns the data member of `event` as a JSON value: the object itself, or null when absent.
// Data read from a file is parsed here, so the rules call this only for the events they read.
Json event_data(const Event& event);

// Returns the member `key` of the event's data object, or no value when the event has no data
// object or the object lacks the key.
std::optional<Json> event_data_member(const Event& event, std::string_view key);

// Returns the value that `value` holds, or nullptr when it holds none: the form the helpers of
// text_form.h take, for the result of event_data_member.
inline const Json* present(const std::optional<Json>& value) { return value ? &*value : nullptr; }

// Returns the record of any JSON value taken as an event (a value that is not an object has no
// members). Texts are copied into `texts`; the data member is referred to in place, so `event`
// must outlive the record.
Event event_of(const Json& event, TextArena& texts);

// Returns the records of `events`, referring to them in place as event_of does.
EventList events_of(const Events& events);

// Returns `event` as a JSON object with the members the record carries, in the order id,
// timestamp, source, type, severity, summary, data (the order history rows are read in).
Json to_json(const Event& event);

}  // namespace hushlog
