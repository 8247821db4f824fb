// Renders the daily and weekly Markdown report documents.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hushlog/event.h"
#include "hushlog/json.h"

namespace hushlog::report {

// The documents are rendered from event records; the forms taking JSON events read them
// through records that refer to them in place.

// Returns the daily document for `date_text`, ending with exactly one line feed.
std::string format_report(const std::string& date_text, const std::vector<std::string>& story_lines,
                          const Events& notable_events, const std::vector<std::string>& actions);

// Returns the same document as format_report for notable event records that live in another
// list, so that a run need not copy them out of it.
std::string format_report_by_reference(const std::string& date_text,
                                       const std::vector<std::string>& story_lines,
                                       const std::vector<const Event*>& notable_events,
                                       const std::vector<std::string>& actions);

// Returns the weekly document for the week from `day_from_inclusive` to `end_date_str`, with the
// pattern bullets of all `week_events`.
std::string format_weekly_report(const std::string& end_date_str,
                                 const std::vector<std::string>& story_lines,
                                 const EventRecords& week_events,
                                 const std::vector<std::string>& actions,
                                 const std::string& day_from_inclusive);
std::string format_weekly_report(const std::string& end_date_str,
                                 const std::vector<std::string>& story_lines,
                                 const Events& week_events, const std::vector<std::string>& actions,
                                 const std::string& day_from_inclusive);

// The events of one type, in their input order. The pointers refer into the list that was
// grouped and stay valid only as long as it does.
struct TypeGroup {
  std::string type;
  std::vector<const Json*> events;
};

// Returns the events grouped by the text form of their `type` ("unknown" when absent), the groups
// in order of first appearance. Never throws except for lack of memory.
std::vector<TypeGroup> _count_by_type(const Events& events);

// Returns the pattern bullets of `events` ("- None" alone for no events).
std::vector<std::string> _compress_notable_events(const Events& events);

// Returns the normalised severity of the text `severity`: trimmed, lower-cased, and "info"
// unless it is then "info", "notice" or "warning".
std::string _fmt_sev(const std::string& severity);

// Returns the phrase bullet text for a collector event type, or no value for other types.
std::optional<std::string> _humanize_weekly_other_change(const std::string& type,
                                                         std::size_t count);

}  // namespace hushlog::report
