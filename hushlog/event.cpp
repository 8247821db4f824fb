#include "hushlog/event.h"

#include <cstring>

#include "hushlog/error.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_form.h"

namespace hushlog {
namespace {

std::uint32_t checked_size(std::size_t size, std::uint32_t mask) {
  if (size > mask) throw Error("event text of " + std::to_string(size) + " bytes is too long");
  return static_cast<std::uint32_t>(size);
}

Field field_of(const Json& event, std::string_view key, TextArena& texts) {
  const Json* value = member(event, key);
  if (value == nullptr) return {};
  if (value->is_string()) return Field::string(texts.store(value->get_ref<const std::string&>()));
  return Field::other(texts.store(text_form(*value)), is_falsy(*value));
}

}  // namespace

void Event::set(Member member, const Field& field) {
  std::string_view text = field.text();
  std::uint32_t size = checked_size(text.size(), kSizeMask);
  if (field.kind() == Field::Kind::kString) size |= kStringBit;
  if (field.kind() == Field::Kind::kOther) size |= kOtherBit | (field.falsy() ? kFalsyBit : 0);
  texts_[member] = text.empty() ? "" : text.data();
  sizes_[member] = size;
}

void Event::set_data_text(std::string_view text) {
  texts_[kDataSlot] = text.empty() ? "" : text.data();
  sizes_[kDataSlot] = checked_size(text.size(), kSizeMask);
}

bool data_is_object(const Event& event) {
  if (event.data_value != nullptr) return event.data_value->is_object();
  return !event.data_text().empty() && event.data_text().front() == '{';
}

Json event_data(const Event& event) {
  if (event.data_value != nullptr) return *event.data_value;
  if (event.data_text().empty()) return nullptr;
  // The text was read from a file and checked then.
  std::optional<Json> data = try_parse_json(event.data_text());
  return data ? std::move(*data) : Json::object();
}

std::optional<Json> event_data_member(const Event& event, std::string_view key) {
  if (!event.has_data()) return std::nullopt;
  Json data = event_data(event);
  const Json* value = member(data, key);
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
    record.index = static_cast<std::uint32_t>(i);
    list.events.push_back(record);
  }
  return list;
}

Json to_json(const Event& event) {
  Json out = Json::object();
  auto put = [&out](const char* key, Field field) {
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
