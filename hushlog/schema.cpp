#include "hushlog/schema.h"

#include <algorithm>
#include <array>

#include "hushlog/text/text_form.h"

namespace hushlog::schema {
namespace {

// The members validation reads: the required fields in their order, then data.
constexpr std::size_t kSeveritySlot = 5;
static_assert(REQUIRED_FIELDS[kSeveritySlot] == "severity");
constexpr std::size_t kDataSlot = REQUIRED_FIELDS.size();
using Slots = std::array<const Json*, REQUIRED_FIELDS.size() + 1>;

// Finds every member validation reads in one walk over the event: runs validate many events,
// and a lookup per field walked each event's members seven times.
Slots slots_of(const Json& event) {
  Slots slots{};
  if (!event.is_object()) return slots;
  for (const auto& [key, value] : *event.get_ptr<const Json::object_t*>()) {
    if (key == "data") {
      slots[kDataSlot] = &value;
      continue;
    }
    for (std::size_t i = 0; i < REQUIRED_FIELDS.size(); ++i) {
      if (key == REQUIRED_FIELDS[i]) {
        slots[i] = &value;
        break;
      }
    }
  }
  return slots;
}

}  // namespace

std::vector<std::string> validate_event(const Json& event) {
  std::vector<std::string> errors;
  Slots slots = slots_of(event);
  for (std::size_t i = 0; i < REQUIRED_FIELDS.size(); ++i) {
    std::string_view field = REQUIRED_FIELDS[i];
    const Json* value = slots[i];
    if (value == nullptr) {
      errors.push_back("Missing required field: " + std::string(field));
    } else if (!value->is_string()) {
      errors.push_back("Field '" + std::string(field) + "' must be of type str");
    }
  }

  // A falsy severity has already been judged by its type alone; only a value that claims to be
  // a severity is held against the allowed list.
  const Json* severity = slots[kSeveritySlot];
  if (!is_falsy(severity)) {
    bool allowed = severity->is_string() &&
                   std::find(ALLOWED_SEVERITIES.begin(), ALLOWED_SEVERITIES.end(),
                             severity->get_ref<const std::string&>()) != ALLOWED_SEVERITIES.end();
    if (!allowed) {
      errors.push_back("Invalid severity '" + text_form(*severity) +
                       "'. Must be one of ['info', 'notice', 'warning']");
    }
  }

  const Json* data = slots[kDataSlot];
  if (data != nullptr && !data->is_object()) {
    errors.push_back("Field 'data' must be an object/dictionary if present");
  }
  return errors;
}

std::string skip_lines(const Json& event) {
  if (!event.is_object()) {
    return "Skipping invalid event <unknown>:\n  - Event must be an object, not " +
           std::string(event.type_name()) + "\n";
  }
  std::vector<std::string> errors = validate_event(event);
  if (errors.empty()) return {};
  const Json* id = member(event, "id");
  std::string lines = "Skipping invalid event " + (id ? text_form(*id) : "<unknown>") + ":\n";
  for (const auto& error : errors) lines += "  - " + error + "\n";
  return lines;
}

}  // namespace hushlog::schema
