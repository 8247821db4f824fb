/*
 * Tests event validation, which returns a list of messages rather than throwing; an empty list
 * means valid. Messages follow a fixed order: missing or non-string required fields in field
 * order, then the severity value, then data. Values are shown in Python-style form (str, True,
 * ['warning']), and the expected strings must match exactly.
 */
#include "hushlog/schema.h"

#include <gtest/gtest.h>

#include "hushlog/text/json_reader.h"

namespace hushlog {
namespace {

// Shared tail of every invalid-severity message; the part before it ends with the offending value.
const char* kInvalidSeverityTail = "'. Must be one of ['info', 'notice', 'warning']";

Json valid_event() {
  return parse_json(R"({"id": "e1", "timestamp": "2024-05-02T10:00:00", "source": "manual",
                        "type": "config_change", "summary": "Changed.", "severity": "notice"})");
}

TEST(SchemaValidateEvent, AcceptsCompleteEventsWithOrWithoutData) {
  Json event = valid_event();
  EXPECT_TRUE(schema::validate_event(event).empty());
  event["data"] = Json::object({{"extra", 1}});
  event["unexpected"] = "kept";
  EXPECT_TRUE(schema::validate_event(event).empty());
  // The empty string passes as a severity even though it is not one of the three listed in the
  // message.
  for (const char* severity : {"info", "notice", "warning", ""}) {
    event["severity"] = severity;
    EXPECT_TRUE(schema::validate_event(event).empty()) << severity;
  }
}

TEST(SchemaValidateEvent, ReportsSeverityProblemsByTypeAndValue) {
  struct Case {
    const char* severity_json;
    std::vector<std::string> want;
  };
  const std::string type_message = "Field 'severity' must be of type str";
  // A non-string severity gets the type message. A truthy one also gets an invalid-value message
  // in Python-style form: true shows as True, and a list keeps its brackets and quotes. Falsy
  // values (0, false, null, empty containers) get only the type message.
  const Case cases[] = {
      {R"("Warning")", {std::string("Invalid severity 'Warning") + kInvalidSeverityTail}},
      {R"("urgent")", {std::string("Invalid severity 'urgent") + kInvalidSeverityTail}},
      {R"(" warning")", {std::string("Invalid severity ' warning") + kInvalidSeverityTail}},
      {"5", {type_message, std::string("Invalid severity '5") + kInvalidSeverityTail}},
      {"2.5", {type_message, std::string("Invalid severity '2.5") + kInvalidSeverityTail}},
      {"true", {type_message, std::string("Invalid severity 'True") + kInvalidSeverityTail}},
      {R"(["warning"])",
       {type_message, std::string("Invalid severity '['warning']") + kInvalidSeverityTail}},
      {"0", {type_message}},
      {"false", {type_message}},
      {"null", {type_message}},
      {"[]", {type_message}},
      {"{}", {type_message}},
  };
  for (const Case& c : cases) {
    Json event = valid_event();
    event["severity"] = parse_json(c.severity_json);
    EXPECT_EQ(schema::validate_event(event), c.want) << c.severity_json;
  }
}

// Messages come in the schema's field order, id before summary, whatever order the fields were
// changed in.
TEST(SchemaValidateEvent, ReportsNonStringFieldsInFieldOrder) {
  Json event = valid_event();
  event["summary"] = 3;
  event["id"] = nullptr;
  EXPECT_EQ(schema::validate_event(event),
            (std::vector<std::string>{"Field 'id' must be of type str",
                                      "Field 'summary' must be of type str"}));
}

TEST(SchemaValidateEvent, DataMustBeAnObjectWhenPresent) {
  for (const char* data : {"null", "[]", "\"x\"", "0", "[1]"}) {
    Json event = valid_event();
    event["data"] = parse_json(data);
    EXPECT_EQ(schema::validate_event(event),
              std::vector<std::string>{"Field 'data' must be an object/dictionary if present"})
        << data;
  }
}

// Each required field is reported missing, then the bad data, all in one call. The input must be
// left unchanged.
TEST(SchemaValidateEvent, CollectsEveryMessageOfAnEmptyEventInOrder) {
  Json event = parse_json(R"({"data": []})");
  const Json before = event;
  EXPECT_EQ(schema::validate_event(event),
            (std::vector<std::string>{
                "Missing required field: id", "Missing required field: timestamp",
                "Missing required field: source", "Missing required field: type",
                "Missing required field: summary", "Missing required field: severity",
                "Field 'data' must be an object/dictionary if present"}));
  EXPECT_EQ(event, before);
}

TEST(SchemaValidateEvent, MissingIdAndUnknownSeverityGiveTwoMessages) {
  Json event = valid_event();
  event.erase("id");
  event["severity"] = "urgent";
  EXPECT_EQ(
      schema::validate_event(event),
      (std::vector<std::string>{"Missing required field: id",
                                std::string("Invalid severity 'urgent") + kInvalidSeverityTail}));
}

// A non-object entry yields one message per required field instead of throwing.
TEST(SchemaValidateEvent, NonObjectEntriesAreInvalidWithoutThrowing) {
  for (const char* entry : {"[]", "\"event\"", "7", "null"}) {
    EXPECT_EQ(schema::validate_event(parse_json(entry)).size(), schema::REQUIRED_FIELDS.size())
        << entry;
  }
}

}  // namespace
}  // namespace hushlog
