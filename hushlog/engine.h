// The daily narrative rules: whether a day earns words, its story lines, actions and reasons.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hushlog/event.h"
#include "hushlog/json.h"

namespace hushlog::engine {

// Severity ranks; any other severity value ranks 0, as does a missing one.
inline const std::map<std::string, int, std::less<>> SEVERITY_RANK = {
    {"info", 0}, {"notice", 1}, {"warning", 2}};

inline constexpr const char* QUIET_LINE = "No meaningful changes detected. No action needed.";

// The rules work on event records; each also takes a list of JSON events, which it reads
// through records that refer to them in place, so both forms give the same results.

// Returns the rank of the event's severity value (0 when absent or not a known severity).
int severity_rank(const Event& event);
int severity_rank(const Json& event);

// Returns true when the event's severity is exactly "notice" or "warning".
bool is_meaningful(const Event& event);
bool is_meaningful(const Json& event);

// Returns the story-order key: (minus the severity rank, the timestamp's text form or "").
std::pair<int, std::string> _event_sort_key(const Json& event);

// Returns true when the day's events earn words (a warning, disk at 85 % or more, or two or
// more network drops among the meaningful events).
bool should_speak(const EventRecords& events);
bool should_speak(const Events& events);

// Returns the heavier-load line for the Pulsewell resource warnings among `events`, if any.
std::optional<std::string> _pulsewell_load_line(const Events& events);

// Returns the daily story lines (1 to 10). `recent_counts` and `insights` are JSON objects;
// an empty object means the map is absent.
std::vector<std::string> build_story_lines(const EventRecords& events,
                                           const Json& recent_counts = Json::object(),
                                           const Json& insights = Json::object());
std::vector<std::string> build_story_lines(const Events& events,
                                           const Json& recent_counts = Json::object(),
                                           const Json& insights = Json::object());

// Returns at most 3 suggested actions, possibly none. Maps as for build_story_lines.
std::vector<std::string> suggest_actions(const EventRecords& events,
                                         const Json& recent_counts = Json::object(),
                                         const Json& insights = Json::object());
std::vector<std::string> suggest_actions(const Events& events,
                                         const Json& recent_counts = Json::object(),
                                         const Json& insights = Json::object());

// Returns the two lines that explain why the run spoke or stayed quiet.
std::vector<std::string> explain_decision(const EventRecords& events);
std::vector<std::string> explain_decision(const Events& events);

}  // namespace hushlog::engine
