/*
 * Turns each object in a Driftmark file's "changes" array into one config_change event.
 * load_driftmark_events reads the file, takes a single timestamp from generated_at for every
 * event, and records the path's normal form. It then hands each change object to
 * _event_for_change. A missing or non-array "changes" gives no events, and entries that are not
 * objects are skipped.
 */
#include "hushlog/collectors/driftmark.h"

#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"

namespace hushlog::driftmark {
namespace {

// A key present with null keeps its null: only an absent key takes the default.
Json value_or(const Json& change, std::string_view key, const char* fallback) {
  const Json* value = member(change, key);
  return value != nullptr ? *value : Json(fallback);
}

}  // namespace

Json _event_for_change(const Json& change, const std::string& timestamp,
                       const std::string& source_file) {
  // The text forms of these four values feed both the id and the summary, while data keeps the
  // values themselves, so a null stays null there.
  Json category = value_or(change, "category", "config");
  Json item = value_or(change, "item", "unknown");
  Json before = value_or(change, "before", "unknown");
  Json after = value_or(change, "after", "unknown");
  // critical picks warning over notice and enters the id hash as "True" or "False".
  bool critical = !is_falsy(member(change, "critical"));

  std::string category_text = text_form(category);
  std::string item_text = text_form(item);
  std::string before_text = text_form(before);
  std::string after_text = text_form(after);

  Json event = Json::object();
  // The timestamp and source file stay out of the hash, so the same change read from another file
  // or on another day keeps its id.
  event["id"] = _stable_id(
      "cfg", {category_text, item_text, before_text, after_text, critical ? "True" : "False"});
  event["timestamp"] = timestamp;
  event["source"] = "driftmark";
  event["type"] = "config_change";
  // U+2192 RIGHTWARDS ARROW, spelled as bytes so the source charset cannot change it.
  event["summary"] = to_title(category_text) + " setting changed: " + item_text + " (" +
                     before_text + " \xE2\x86\x92 " + after_text + ").";
  event["severity"] = critical ? "warning" : "notice";
  Json data = Json::object();
  data["category"] = std::move(category);
  data["item"] = std::move(item);
  data["before"] = std::move(before);
  data["after"] = std::move(after);
  data["critical"] = critical;
  data["source_file"] = source_file;
  event["data"] = std::move(data);
  return event;
}

Events load_driftmark_events(const std::string& path, std::string_view today) {
  Json document = companion::read_companion_file(path, "Driftmark file");
  std::string timestamp = _parse_generated_at(document, today);
  const Json* changes = member(document, "changes");
  Events events;
  if (changes == nullptr || !changes->is_array()) return events;
  std::string source_file = companion::source_file_of(path);
  for (const Json& change : *changes) {
    if (change.is_object()) events.push_back(_event_for_change(change, timestamp, source_file));
  }
  return events;
}

Events load_driftmark_events(const std::string& path) {
  return load_driftmark_events(path, companion::today());
}

}  // namespace hushlog::driftmark
