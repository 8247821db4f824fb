/*
 * Checks an event record against its required string fields, the allowed severities and the shape
 * of its data, and turns any errors into skip lines. The JSON forms build a record over a local
 * TextArena and delegate to the record forms, so both kinds of input share one set of checks.
 * skip_lines for JSON first rejects any value that is not an object.
 */
#include "hushlog/schema.h"

#include <algorithm>
#include <array>

namespace hushlog::schema {

// Every error is collected rather than stopping at the first one. Fields are read by index, which
// relies on the record's member order matching REQUIRED_FIELDS; the static_assert checks this only
// for the first and last fields.
std::vector<std::string> validate_event(const Event& event) {
  std::vector<std::string> errors;
  // The record keeps its fields in the order they are checked.
  static_assert(Event::kId == 0 && Event::kSeverity == REQUIRED_FIELDS.size() - 1);
  for (std::size_t i = 0; i < REQUIRED_FIELDS.size(); ++i) {
    Field value = event.field(static_cast<Event::Member>(i));
    if (!value.present()) {
      errors.push_back("Missing required field: " + std::string(REQUIRED_FIELDS[i]));
    } else if (!value.is_string()) {
      errors.push_back("Field '" + std::string(REQUIRED_FIELDS[i]) + "' must be of type str");
    }
  }

  // A falsy severity has already been judged by its type alone; only a value that claims to be
  // a severity is held against the allowed list.
  Field severity = event.severity();
  // A truthy severity that is not a string gets both the type error above and an invalid severity
  // error here.
  if (severity.present() && !severity.falsy()) {
    bool allowed =
        severity.is_string() && std::find(ALLOWED_SEVERITIES.begin(), ALLOWED_SEVERITIES.end(),
                                          severity.text()) != ALLOWED_SEVERITIES.end();
    if (!allowed) {
      errors.push_back("Invalid severity '" + std::string(severity.text()) +
                       "'. Must be one of ['info', 'notice', 'warning']");
    }
  }

  if (event.has_data() && !data_is_object(event)) {
    errors.push_back("Field 'data' must be an object/dictionary if present");
  }
  return errors;
}

std::vector<std::string> validate_event(const Json& event) {
  TextArena texts;
  return validate_event(event_of(event, texts));
}

// An empty result means the event is valid. Otherwise the result is a header naming the event's
// id, or <unknown> when it has none, followed by one indented line for each error.
std::string skip_lines(const Event& event) {
  std::vector<std::string> errors = validate_event(event);
  if (errors.empty()) return {};
  std::string lines =
      "Skipping invalid event " + std::string(event.id().text_or("<unknown>")) + ":\n";
  for (const auto& error : errors) lines += "  - " + error + "\n";
  return lines;
}

std::string skip_lines(const Json& event) {
  if (!event.is_object()) {
    return "Skipping invalid event <unknown>:\n  - Event must be an object, not " +
           std::string(event.type_name()) + "\n";
  }
  TextArena texts;
  return skip_lines(event_of(event, texts));
}

}  // namespace hushlog::schema
