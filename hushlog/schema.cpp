#include "hushlog/schema.h"

#include <algorithm>

#include "hushlog/text/text_form.h"

namespace hushlog::schema {

std::vector<std::string> validate_event(const Json& event) {
  std::vector<std::string> errors;
  for (std::string_view field : REQUIRED_FIELDS) {
    const Json* value = member(event, field);
    if (value == nullptr) {
      errors.push_back("Missing required field: " + std::string(field));
    } else if (!value->is_string()) {
      errors.push_back("Field '" + std::string(field) + "' must be of type str");
    }
  }

  // A falsy severity has already been judged by its type alone; only a value that claims to be
  // a severity is held against the allowed list.
  const Json* severity = member(event, "severity");
  if (!is_falsy(severity)) {
    bool allowed = severity->is_string() &&
                   std::find(ALLOWED_SEVERITIES.begin(), ALLOWED_SEVERITIES.end(),
                             severity->get_ref<const std::string&>()) != ALLOWED_SEVERITIES.end();
    if (!allowed) {
      errors.push_back("Invalid severity '" + text_form(*severity) +
                       "'. Must be one of ['info', 'notice', 'warning']");
    }
  }

  const Json* data = member(event, "data");
  if (data != nullptr && !data->is_object()) {
    errors.push_back("Field 'data' must be an object/dictionary if present");
  }
  return errors;
}

}  // namespace hushlog::schema
