// The events file read in place against the same file parsed whole and validated event by
// event, which stays the reference for every result and every error message.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hushlog/events_file.h"
#include "hushlog/text/json_writer.h"
#include "platform/error.h"
#include "temp_dir.h"
#include "tests/mutation.h"

namespace hushlog {
namespace {

// Everything a run takes from the file, written out so that two readings compare as text.
std::string describe(const ManualEvents& manual) {
  // Writes every field a run uses in one fixed shape, so a single string comparison covers the
  // date, the loaded count, the skip messages and each valid event. A missing date prints a
  // marker, which differs from a null date.
  std::string out = "date=" + (manual.date ? manual.date->dump() : std::string("(none)")) +
                    "\nloaded=" + std::to_string(manual.loaded) + "\nskips=\n" + manual.skip_lines +
                    "valid=\n";
  for (const Event& event : manual.valid.events) {
    out += to_json(event).dump() + " | ";
    // Data is printed with sorted keys, so two readings that order members differently still
    // compare equal.
    out += event.has_data() ? inline_json(event_data(event), KeyOrder::kSorted) : "(no data)";
    // The store writes flat data straight from the text; it must write what the parsed data
    // gives.
    if (auto flat = sorted_inline_json_of_flat_object(event.data_text())) {
      // Runs only when the flat-object reader accepts the text; it must give the same sorted form
      // as the parsed data.
      EXPECT_EQ(*flat, inline_json(event_data(event), KeyOrder::kSorted)) << event.data_text();
    }
    out += "\n";
  }
  return out;
}

std::string read_in_place(const std::string& path) {
  try {
    // Errors become text, so a reading that throws can be compared with one that returns, and two
    // failures must carry the same message.
    return describe(read_manual_events(path));
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

// Reference reading: parse the whole file, then pass each event through the same admission step.
std::string read_whole(const std::string& path) {
  try {
    Json document = load_events_document(path);
    ManualEvents manual;
    // The date is kept as whatever JSON value it holds.
    if (auto date = document.find("date"); date != document.end()) manual.date = *date;
    // When events is missing or not an array, loaded stays zero and no event is admitted.
    if (auto events = document.find("events"); events != document.end() && events->is_array()) {
      manual.loaded = events->size();
      // Each event is moved into admit_event, which either adds it to the valid events or appends
      // a skip line.
      for (Json& event : *events) admit_event(std::move(event), manual.valid, manual.skip_lines);
    }
    return describe(manual);
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

class EventsFileDiff : public ::testing::Test {
 protected:
  void expect_agreement(const std::string& text) {
    std::string path = dir_.write("events.json", text);
    // Both readers read the same file on disk, and the file text goes into the failure message.
    EXPECT_EQ(read_in_place(path), read_whole(path)) << "file: " << text;
  }

  testing::TempDir dir_;
};

std::string file_of(const std::string& events,
                    const std::string& rest = R"("date": "2024-05-02")") {
  // An empty rest leaves out the separating comma, so the object stays well formed.
  return "{" + rest + (rest.empty() ? "" : ", ") + "\"events\": [" + events + "]}";
}

TEST_F(EventsFileDiff, FixturesOfTheEngine) {
  // Runs the sample file and every corpus file through both readers.
  std::filesystem::path root(HUSHLOG_SOURCE_DIR);
  std::vector<std::filesystem::path> files = {root / "examples" / "events.sample.json"};
  for (const auto& entry :
       std::filesystem::directory_iterator(root / "fuzz" / "corpus" / "manual_events")) {
    files.push_back(entry.path());
  }
  for (const auto& file : files) {
    EXPECT_EQ(read_in_place(file.string()), read_whole(file.string())) << file;
    // parsed_whole being false shows that the in-place reader handled the file itself, without
    // parsing it whole.
    EXPECT_FALSE(read_manual_events(file).parsed_whole) << file;
  }
}

TEST_F(EventsFileDiff, FieldsOfEveryKind) {
  const std::string good =
      R"("id": "e1", "timestamp": "2024-05-02T10:00:00", "source": "manual", )"
      R"("type": "network_disconnect", "summary": "Dropped.", "severity": "notice")";
  const std::vector<std::string> events = {
      "{" + good + "}",
      "{" + good + R"(, "data": {"interface": "Wi-Fi", "count": 3, "n": [1, 2.5, -0, 1e400]}})",
      "{" + good + R"(, "data": {"big": 18446744073709551616, "neg": -9223372036854775809}})",
      "{" + good + R"(, "data": {"b": 1, "a": {"d": 2, "c": 3}, "b": 4}})",
      "{" + good + R"(, "data": null})",
      "{" + good + R"(, "data": []})",
      "{" + good + R"(, "data": "text"})",
      "{" + good + R"(, "data": {}, "data": 5})",
      "{" + good + R"(, "data": 5, "data": {"x": 1}})",
      "{" + good + R"(, "summary": "a\"b\\c\/d\u00e9\uD83D\uDE00\n\t", "extra": [1, {"k": null}]})",
      "{" + good + R"(, "severity": ""})",
      "{" + good + R"(, "severity": "Warning"})",
      "{" + good + R"(, "severity": 5})",
      "{" + good + R"(, "severity": 0})",
      "{" + good + R"(, "severity": true})",
      "{" + good + R"(, "severity": [1, "x"]})",
      "{" + good + R"(, "severity": {}})",
      "{" + good + R"(, "id": 7, "timestamp": null, "source": 1.5, "type": false})",
      "{" + good + R"(, "summary": {"b": 1, "a": "x"}, "id": ["a", 2]})",
      R"({"severity": "urgent"})",
      R"({})",
      R"(1)",
      R"("text")",
      R"(null)",
      R"([{"id": "x"}])",
      R"(true)",
      "{" + good + R"(, "id": "caf\u00e9 \u0000 end"})",
      "{ \"id\" : \"spaced\" ,\r\n\t\"timestamp\":\"t\",\"source\":\"s\",\"type\":\"t\","
      "\"summary\":\"\",\"severity\":\"info\" , \"data\" : { \"k\" : [ ] } }",
  };
  // Each event is tried alone, then all of them together in one array, so valid and skipped events
  // are also checked side by side.
  for (const std::string& event : events) expect_agreement(file_of(event));
  std::string all;
  for (const std::string& event : events) all += (all.empty() ? "" : ", ") + event;
  expect_agreement(file_of(all));
}

TEST_F(EventsFileDiff, ShapesOfTheFile) {
  const std::string event =
      R"({"id": "e1", "timestamp": "t", "source": "s", "type": "t", "summary": "s", )"
      R"("severity": "info"})";
  const std::vector<std::string> files = {
      "",
      "   ",
      "[]",
      "{}",
      R"({"events": {}})",
      R"({"events": "none", "date": 20240105})",
      R"({"date": {"y": 2024}, "events": []})",
      R"({"date": null})",
      R"({"events": [], "events": [1]})",
      R"({"date": "a", "date": "b", "events": []})",
      R"({"\u0065vents": [1]})",
      R"({"other": [1, {"x": "y"}], "events": [)" + event + "]}",
      R"({"events": [)" + event + R"(], "tail": 1e5})",
      R"({"events": [)" + event + "]} x",
      R"({"events": [)" + event + "]}\n\n",
      R"({"events": [)" + event + ",]}",
      R"({"events": [)" + event + "}",
      R"({"events": [)" + event + R"(, "\uD800"]})",
      R"({"events": [)" + event + ", \"\x01\"]}",
      R"({"events": [01]})",
      R"({"events": [-]})",
      R"({"events": [1.]})",
      R"({"events": [tru]})",
      R"({"events": [nulll]})",
      "\xEF\xBB\xBF{\"events\": []}",
      std::string("{\"events\": []}\0", 15),
      std::string("{\"events\": []}\0trailing", 23),
      std::string("{\"events\": [\"a\0b\"]}", 19),
      "{\"events\": [\"\xC3\"]}",
      "{\"events\": [\"\xED\xA0\x80\"]}",
      "{\r\n  \"date\": \"2024-05-02\",\r\n  \"events\": [\r\n    " + event + "\r\n  ]\r\n}\r\n",
  };
  // Covers empty text, wrong top-level types, duplicate keys, trailing text, malformed numbers and
  // literals, bad escapes, invalid UTF-8, embedded zero bytes and a byte-order mark.
  for (const std::string& file : files) expect_agreement(file);
}

// The nesting limit counts the whole file: the top-level object, the array and the event.
TEST_F(EventsFileDiff, NestingAroundTheLimit) {
  // These counts bracket the limit once the enclosing levels are added. The nesting is placed
  // inside event data, as an event and as the date, each at a different depth from the top.
  for (int levels : {494, 495, 496, 497, 498}) {
    std::string nested = std::string(static_cast<std::size_t>(levels), '[') +
                         std::string(static_cast<std::size_t>(levels), ']');
    expect_agreement(file_of(R"({"id": "e", "timestamp": "t", "source": "s", "type": "t", )"
                             R"("summary": "s", "severity": "info", "data": {"k": )" +
                             nested + "}}"));
    expect_agreement(file_of(nested));
    expect_agreement(R"({"date": )" + nested + R"(, "events": []})");
  }
}

// Slices of every size up to a few dozen bytes cut the file inside every kind of token: a
// number, a literal, an escape, a character of several bytes, a key, the blanks between.
TEST_F(EventsFileDiff, SliceEndsFallEverywhere) {
  const std::string text =
      file_of(R"({"id": "evt-1", "timestamp": "2024-05-02T10:00:00", "source": "pulsewell", )"
              R"("type": "resource_warning", "summary": "CPU \"hot\" caf\u00e9 \uD83D\uDE00", )"
              R"("severity": "warning", "data": {"type": "cpu_high", "n": [0, -3.5e2, 1e300, )"
              R"(18446744073709551616], "t": true, "f": false, "z": null, "s": "x\/y"}}, )"
              "{\"id\": \"evt-2\", \"timestamp\": \"t\", \"source\": \"manual\", \"type\": "
              "\"\xE2\x82\xAC\", \"summary\": \"\xF0\x9F\x98\x80\xC3\xA9\", \"severity\": \"\", "
              "\"data\": {\"k\": [[], {}]}}, "
              R"({"severity": 5, "id": 12.5}, "x", null, 1234, [1, 2])",
              "\"date\": \"2024-05-02\",\r\n\t\"meta\": {\"a\": [true, false, null, -0.5e-3]}");
  std::string path = dir_.write("sliced.json", text);
  std::string whole = read_whole(path);
  // Every slice size from one byte upward splits tokens across reads at different points, and each
  // result must equal the whole reading.
  for (std::size_t slice = 1; slice <= 48; ++slice) {
    ManualEvents manual = read_manual_events(path, slice);
    EXPECT_FALSE(manual.parsed_whole) << "slice size " << slice;
    EXPECT_EQ(describe(manual), whole) << "slice size " << slice;
  }
  // The reference reading must itself succeed; otherwise the slice checks would only be comparing
  // error messages.
  EXPECT_EQ(whole.rfind("error", 0), std::string::npos) << whole;
}

// Random edits of a file that holds every kind of token, so faults land everywhere.
TEST_F(EventsFileDiff, MutatedFiles) {
  const std::string seed = file_of(
      R"({"id": "evt-1", "timestamp": "2024-05-02T10:00:00", "source": "pulsewell", )"
      R"("type": "resource_warning", "summary": "CPU \"hot\" caf\u00e9", "severity": "warning", )"
      R"("data": {"type": "cpu_high", "n": [0, -3.5e2, 18446744073709551615], "t": true}}, )"
      R"({"id": 2, "severity": "notice", "data": null, "z": false}, "x", )"
      R"({"id": "evt-3", "timestamp": "t", "source": "manual", "type": "disk_usage_change", )"
      "\"summary\": \"caf\xC3\xA9\", \"severity\": \"\", \"data\": {\"current_percent\": 91}}",
      R"("date": "2024-05-02", "meta": {"a": [], "b": {}})");
  // Characters that make up JSON tokens, plus a control byte and invalid UTF-8 bytes; the size
  // argument leaves out the terminating zero.
  const char alphabet[] = "{}[]\",:\\u0123456789-+.eEtrufalsn \t\r\n\x01\xC3\xA9\xFF";
  // A fixed seed gives the same mutations on every run, so any failure can be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    expect_agreement(testing::mutated(seed, {alphabet, sizeof alphabet - 1}, random));
    // Stops at the first failure, so one fault does not produce thousands of reports.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace hushlog
