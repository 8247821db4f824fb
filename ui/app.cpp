#include "ui/app.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "hushlog/text/days.h"
#include "hushlog/text/text_form.h"
#include "platform/error.h"
#include "platform/local_time.h"
#include "ui/http_query.h"
#include "ui/http_server.h"
#include "ui/page_template.h"
#include "ui/reader.h"
#include "ui/report_dates.h"
#include "ui/static_files.h"
#include "ui/status.h"
#include "ui/timeline.h"

namespace hushlog::ui::app {

namespace fs = std::filesystem;
using http::Request;
using http::Response;

struct App::Internals {
  paths::Layout layout;
  paths::Locations at;
  DataSources sources;
  std::shared_ptr<snapshot_job::SnapshotJob> job;
  page_template::RenderedPages pages;  // the last page of each template, kept while it holds
  fs::path static_root;  // the static folder resolved, or empty when it does not exist
  http::ServerPtr server;
};

namespace {

// ---- Page model helpers ----

Json string_list(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const std::string& item : items) out.push_back(item);
  return out;
}

bool truthy_member(const Json& object, std::string_view key) {
  return !is_falsy(member(object, key));
}

std::optional<double> number_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// Adds `last_snapshot_label`: the label of the meta's `last_snapshot_ts`, null when absent.
void add_snapshot_label(Json& meta) {
  std::optional<std::string> label =
      _format_snapshot_label(number_member(meta, "last_snapshot_ts"));
  meta["last_snapshot_label"] = label ? Json(*label) : Json(nullptr);
}

// The listing's meta record, or an empty map when it has none.
Json meta_of(const history_browser::HistoryListing& listing) {
  return listing.meta.is_object() ? listing.meta : Json::object();
}

// How many archived days and weeks the overview's pickers offer: the newest month and quarter,
// which are the ones picked there; the history page and the timeline reach the older ones.
constexpr std::size_t DAY_CHOICES = 31;
constexpr std::size_t WEEK_CHOICES = 13;

// The picker's options, newest first, at most `count` of them and the selected key, marked and
// offered also when it is older. A selection that named no archive is not offered.
Json choices(const std::vector<std::string>& keys, std::size_t count,
             const std::optional<std::string>& selected, bool found) {
  Json out = Json::array();
  const std::string* chosen = found && selected ? &*selected : nullptr;
  bool offered = false;
  for (std::size_t i = 0; i < keys.size() && i < count; ++i) {
    bool is_selected = chosen && *chosen == keys[i];
    offered = offered || is_selected;
    out.push_back(Json{{"key", keys[i]}, {"selected", is_selected}});
  }
  // A found selection is one of the keys, in their order after the newest ones.
  if (chosen && !offered) out.push_back(Json{{"key", *chosen}, {"selected", true}});
  return out;
}

using report_dates::Day;

bool within(Day day, Day from, Day end) {
  return std::chrono::sys_days(from) <= std::chrono::sys_days(day) &&
         std::chrono::sys_days(day) <= std::chrono::sys_days(end);
}

// What the daily story card says about its report: a heading that calls it today's only when
// its title day is today, and that day in words.
Json daily_card(const NarrativeBundle& bundle, Day today) {
  std::optional<Day> day = report_dates::title_day(bundle.daily_title);
  if (!day && bundle.day_found) day = parse_day(*bundle.selected_day);
  bool is_today = day && *day == today;
  Json card = Json::object();
  card["heading"] = is_today           ? "Today\u2019s story"
                    : bundle.day_found ? "Story of the day"
                                       : "Latest daily story";
  if (day) card["date"] = report_dates::friendly_day(*day, today);
  // A report from an earlier day is still the latest one until a snapshot runs today.
  card["not_today"] = !is_today && !bundle.day_found && !bundle.todays_story.empty();
  return card;
}

// The same for the weekly card: the span its report covers, and "this week" only when that
// span holds today.
Json weekly_card(const NarrativeBundle& bundle, Day today) {
  std::optional<std::string> date;
  bool this_week = false;
  if (auto span = report_dates::title_span(bundle.weekly_title)) {
    date = report_dates::friendly_span(*span, today);
    this_week = within(today, span->from, span->end);
  } else {
    std::optional<Day> end = report_dates::title_day(bundle.weekly_title);
    if (!end && bundle.week_found) end = parse_day(*bundle.selected_week);
    if (end) {
      date = "Week ending " + report_dates::friendly_day(*end, today);
      this_week = within(today, Day(std::chrono::sys_days(*end) - std::chrono::days(6)), *end);
    }
  }
  Json card = Json::object();
  card["heading"] = this_week           ? "This week\u2019s story"
                    : bundle.week_found ? "Story of the week"
                                        : "Latest weekly story";
  if (date) card["date"] = *date;
  return card;
}

// The notice for a selection that named no archive, or "" when every selection was found. The
// selection itself is never repeated: it is outside input, and it named nothing.
std::string selection_notice(const NarrativeBundle& bundle) {
  bool day_missing = bundle.selected_day && !bundle.selected_day->empty() && !bundle.day_found;
  bool week_missing = bundle.selected_week && !bundle.selected_week->empty() && !bundle.week_found;
  if (!day_missing && !week_missing) return {};
  const char* what = day_missing && week_missing ? "day or week" : day_missing ? "day" : "week";
  return std::string("No archived report for that ") + what + ". Showing the latest stories.";
}

// The text under the snapshot button: the job's message once a job ran, so that a reload shows
// how the last one went; the button's help before.
std::string snapshot_message(const snapshot_job::JobState& job) {
  if (job.status != "idle" && !job.message.empty()) return job.message;
  return "Collects today\u2019s events and saves fresh reports.";
}

Day today_of(const DataSources& sources) { return sources.today ? sources.today() : local_today(); }

std::shared_ptr<const history_browser::HistoryListing> names_of(const DataSources& sources) {
  if (sources.list_scan_names) return sources.list_scan_names();
  return std::make_shared<const history_browser::HistoryListing>(sources.list_scan_history());
}

// What the history page says of one report instead of its title: its day (or its week's span)
// in words, read from its title or else its name.
std::string entry_date(const history_browser::ScanEntry& entry, Day today) {
  if (entry.type == "Weekly") {
    if (auto span = report_dates::title_span(entry.preview)) {
      return report_dates::friendly_span(*span, today);
    }
    if (auto end = parse_day(entry.id))
      return "Week ending " + report_dates::friendly_day(*end, today);
    return entry.id;
  }
  if (auto day = parse_day(entry.id)) return report_dates::friendly_day(*day, today);
  return entry.id;
}

// The history page's entries: each scan entry's four fields, then its date and story line.
// Built member by member: ten years of archives make thousands of entries, and the initializer
// lists of the JSON library copy every value once more.
Json page_entries(const std::vector<history_browser::ScanEntry>& entries,
                  const std::vector<std::string>& story_lines, Day today) {
  Json out = Json::array();
  auto& list = out.get_ref<Json::array_t&>();
  list.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const history_browser::ScanEntry& entry = entries[i];
    const std::string* line = i < story_lines.size() ? &story_lines[i] : nullptr;
    Json& item = list.emplace_back(Json::value_t::object);
    item.emplace("id", entry.id);
    item.emplace("type", entry.type);
    item.emplace("preview", entry.preview);
    item.emplace("link", entry.link);
    item.emplace("date_label", entry_date(entry, today));
    item.emplace("story_line", line && !line->empty() ? *line : entry.preview);
  }
  return out;
}

void add_navigation(Json& model, const std::string& active_page, const std::string& title) {
  model["active_page"] = active_page;
  model["page_title"] = title;
  model["nav_overview"] = active_page == "overview";
  model["nav_history"] = active_page == "history";
  model["nav_settings"] = active_page == "settings";
}

std::string status_tone(const std::string& label) {
  if (label == "All clear") return "clear";
  if (label == "Worth a review") return "review";
  return "attention";
}

// ---- Routes ----

std::optional<std::string> param(const Request& req, std::string_view name) {
  return http::query_param(req.target, name);
}

// Serves `relative` (the decoded path after "/static/") from the static folder.
void serve_static(const fs::path& static_root, const std::string& relative, Response& res) {
  std::optional<fs::path> file = http::resolve_static_file(static_root, relative);
  std::ifstream in;
  if (file) in.open(*file, std::ios::binary);
  if (!file || !in.is_open()) return http::send_plain(res, 404, "Not Found");
  res.status = 200;
  res.headers = {{"Content-Type", http::content_type_for(*file)}, {"Cache-Control", "no-cache"}};
  res.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<http::Route> dashboard_routes(App::Internals& app) {
  const fs::path templates = app.at.templates_dir;
  return {
      {"/", "GET",
       [&app, templates](const Request& req, Response& res) {
         Json model = home_model(app.sources, param(req, "day"), param(req, "week"),
                                 snapshot_job::copy_state(*app.job));
         http::send_page(res,
                         page_template::render_page(app.pages, templates, "index.html", model));
       }},
      {"/snapshot/run", "POST",
       [&app](const Request&, Response& res) {
         snapshot_job::run_snapshot(app.job);
         res.status = 204;
       },
       http::Work::kQuick},
      {"/snapshot/status", "GET",
       [&app](const Request&, Response& res) {
         http::send_json(res, snapshot_job::state_json(snapshot_job::copy_state(*app.job)));
       },
       http::Work::kQuick},
      {"/history/meta", "GET",
       [&app](const Request&, Response& res) {
         http::send_json(res, history_meta_answer(app.sources));
       }},
      {"/history/timeline", "GET",
       [&app](const Request& req, Response& res) {
         std::optional<int> days = timeline::parse_days(param(req, "days"));
         if (!days) {
           std::string error = "days must be a whole number from " +
                               std::to_string(timeline::MIN_DAYS) + " to " +
                               std::to_string(timeline::MAX_DAYS);
           return http::send_json(res, Json{{"error", error}}, 400);
         }
         Json timeline;
         try {
           timeline = app.sources.build_timeline(*days);
         } catch (const std::exception& error) {
           return http::send_json(
               res, Json{{"error", std::string("cannot build the timeline: ") + error.what()}},
               500);
         }
         http::send_json(res, timeline);
       }},
      {"/history", "GET",
       [&app, templates](const Request&, Response& res) {
         http::send_page(res, page_template::render_page(app.pages, templates, "history.html",
                                                         history_model(app.sources)));
       }},
      {"/settings", "GET",
       [&app, templates](const Request&, Response& res) {
         http::send_page(res, page_template::render_page(app.pages, templates, "settings.html",
                                                         settings_model(app.sources)));
       }},
      {"/goto", "GET",
       [](const Request& req, Response& res) {
         res.status = 302;
         res.headers = {{"Location", goto_location(param(req, "day"), param(req, "week"))}};
       },
       http::Work::kQuick},
      {"/static/", "GET",
       [&app](const Request& req, Response& res) {
         // req.path is already percent-decoded, so encoded dots arrive here as dots.
         serve_static(app.static_root, req.path.substr(std::string("/static/").size()), res);
       }},
  };
}

}  // namespace

// ---- Public functions ----

App::App() : internals(std::make_unique<Internals>()) {}
App::~App() = default;

DataSources file_sources(const paths::Layout& layout, std::function<fs::path()> working_dir) {
  // Owned by these sources, and so by the application that holds them.
  auto cache = std::make_shared<archive_cache::ArchiveCache>();
  DataSources sources;
  sources.load_narratives = [layout, cache](std::optional<std::string> day,
                                            std::optional<std::string> week) {
    return reader::load_narratives_from_reports(layout, std::move(day), std::move(week),
                                                cache.get());
  };
  sources.list_scan_history = [layout, working_dir, cache] {
    return history_browser::list_scan_history(layout, working_dir(),
                                              history_browser::Reading::kPreviews, *cache);
  };
  sources.list_scan_names = [layout, working_dir, cache] {
    return history_browser::list_scan_names(layout, working_dir(), *cache);
  };
  sources.list_history_page = [layout, working_dir, cache] {
    return history_browser::list_history_page(layout, working_dir(), *cache);
  };
  sources.build_timeline = [layout](int days) {
    return timeline::build_timeline(layout, days, local_today());
  };
  sources.today = local_today;
  return sources;
}

std::unique_ptr<App> create_app(const paths::Layout& layout,
                                std::function<void()> generate_snapshot) {
  return create_app(layout, std::move(generate_snapshot), file_sources(layout));
}

std::unique_ptr<App> create_app(const paths::Layout& layout,
                                std::function<void()> generate_snapshot, DataSources sources,
                                http::ServerSettings settings) {
  auto owner = std::make_unique<App>();
  App::Internals* app = owner->internals.get();
  app->layout = layout;
  app->at = paths::locations(layout);
  std::error_code error;
  if (!fs::is_directory(app->at.ui_dir, error)) {
    throw Error("cannot set up the dashboard: no folder '" + app->at.ui_dir.string() + "'");
  }
  app->static_root = fs::canonical(app->at.static_dir, error);
  if (error) app->static_root.clear();
  app->sources = std::move(sources);
  app->job = snapshot_job::make_job(std::move(generate_snapshot));
  app->server = http::make_server(dashboard_routes(*app), settings);
  return owner;
}

int bind_server(App& app, int port) { return http::bind_server(*app.internals->server, port); }

void run_server(App& app) { http::run_server(*app.internals->server); }

void stop_server(App& app) { http::stop_server(*app.internals->server); }

std::shared_ptr<snapshot_job::SnapshotJob> job_of(App& app) { return app.internals->job; }

std::string goto_location(const std::optional<std::string>& day,
                          const std::optional<std::string>& week) {
  bool chosen = (day && !day->empty()) || (week && !week->empty());
  if (!chosen) return "/";
  std::string query;
  if (day) query += "day=" + http::url_encode(*day);
  if (week) query += (query.empty() ? "week=" : "&week=") + http::url_encode(*week);
  return "/?" + query;
}

std::optional<std::string> _format_snapshot_label(std::optional<double> seconds) {
  // Years 1 to 9999: the instants a local calendar date can name.
  constexpr double EARLIEST = -62135596800.0;
  constexpr double LATEST = 253402300799.0;
  if (!seconds || !std::isfinite(*seconds) || *seconds < EARLIEST || *seconds > LATEST) {
    return std::nullopt;
  }
  platform::LocalDateTime local = platform::local_time_of(*seconds);
  char time[32];
  std::snprintf(time, sizeof time, " %02d:%02d", local.hour, local.minute);
  return format_day(local.date) + time;
}

Json home_model(const DataSources& sources, const std::optional<std::string>& day,
                const std::optional<std::string>& week, const snapshot_job::JobState& job) {
  NarrativeBundle bundle = sources.load_narratives(day, week);
  status::StatusResult status =
      status::derive_status_from_text(bundle.todays_story, bundle.weeks_story);

  Json scan_meta = Json::object();
  bool has_reports = false;
  try {
    scan_meta = meta_of(*names_of(sources));
    has_reports = truthy_member(scan_meta, "has_reports");
  } catch (...) {
    // The overview still shows the stories when the archive cannot be listed.
    scan_meta = Json::object();
    has_reports = false;
  }
  add_snapshot_label(scan_meta);
  const Day today = today_of(sources);

  Json model = Json::object();
  add_navigation(model, "overview", "Overview");
  model["status_label"] = status.label;
  model["status_reason"] = status.reason;
  model["todays_story"] = string_list(bundle.todays_story);
  model["weeks_story"] = string_list(bundle.weeks_story);
  model["suggested_actions"] = string_list(bundle.suggested_actions);
  model["source_note"] = bundle.source_note;
  // The archive keys reach the page as the pickers' choices below: the newest ones and the
  // selected one. Ten years of keys, made into the model on every request, would cost the
  // overview more than everything else it does.
  if (bundle.selected_day) model["selected_day"] = *bundle.selected_day;
  if (bundle.selected_week) model["selected_week"] = *bundle.selected_week;
  model["has_reports"] = has_reports;
  model["scan_meta"] = scan_meta;
  model["snapshot_state"] = snapshot_job::state_json(job);

  model["status_tone"] = status_tone(status.label);
  model["day_choices"] =
      choices(bundle.available_days, DAY_CHOICES, bundle.selected_day, bundle.day_found);
  model["week_choices"] =
      choices(bundle.available_weeks, WEEK_CHOICES, bundle.selected_week, bundle.week_found);
  model["more_archives"] =
      bundle.available_days.size() > DAY_CHOICES || bundle.available_weeks.size() > WEEK_CHOICES;
  model["has_archives"] = !bundle.available_days.empty() || !bundle.available_weeks.empty();
  model["snapshot_running"] = job.status == "running";
  model["snapshot_message"] = snapshot_message(job);
  model["snapshot_shown_state"] =
      job.status != "idle" && !job.message.empty() ? job.status : "idle";
  // Only a selection that named an archive is shown as one; it is then an archive's own name.
  if (bundle.day_found) model["day_chip"] = *bundle.selected_day;
  if (bundle.week_found) model["week_chip"] = *bundle.selected_week;
  std::string notice = selection_notice(bundle);
  if (!notice.empty()) model["selection_notice"] = notice;
  model["daily_card"] = daily_card(bundle, today);
  model["weekly_card"] = weekly_card(bundle, today);
  return model;
}

Json history_model(const DataSources& sources) {
  std::shared_ptr<const history_browser::HistoryPage> kept =
      sources.list_history_page
          ? sources.list_history_page()
          : std::make_shared<const history_browser::HistoryPage>(
                history_browser::HistoryPage{sources.list_scan_history(), {}, {}});
  const history_browser::HistoryPage& page = *kept;
  const history_browser::HistoryListing& listing = page.listing;
  Json meta = meta_of(listing);
  bool has_reports = truthy_member(meta, "has_reports");
  add_snapshot_label(meta);
  const Day today = today_of(sources);

  Json model = Json::object();
  add_navigation(model, "history", "History");
  model["daily_scans"] = page_entries(listing.daily, page.daily_story_lines, today);
  model["weekly_scans"] = page_entries(listing.weekly, page.weekly_story_lines, today);
  model["scan_meta"] = meta;
  model["has_reports"] = has_reports;
  return model;
}

Json settings_model(const DataSources& sources) {
  Json meta = Json::object();
  try {
    meta = meta_of(*names_of(sources));
  } catch (...) {
    // Settings still opens when the archive cannot be listed.
    meta = Json::object();
  }
  add_snapshot_label(meta);

  Json model = Json::object();
  add_navigation(model, "settings", "Settings");
  model["history_meta"] = meta;
  model["has_reports"] = truthy_member(meta, "has_reports");
  return model;
}

Json history_meta_answer(const DataSources& sources) {
  Json answer = {
      {"latest_day", nullptr}, {"latest_week", nullptr}, {"last_snapshot_label", nullptr}};
  try {
    std::shared_ptr<const history_browser::HistoryListing> names = names_of(sources);
    const history_browser::HistoryListing& listing = *names;
    Json meta = meta_of(listing);
    Json result = Json::object();
    result["latest_day"] = listing.daily.empty() ? Json(nullptr) : Json(listing.daily.front().id);
    result["latest_week"] =
        listing.weekly.empty() ? Json(nullptr) : Json(listing.weekly.front().id);
    std::optional<std::string> label =
        _format_snapshot_label(number_member(meta, "last_snapshot_ts"));
    result["last_snapshot_label"] = label ? Json(*label) : Json(nullptr);
    return result;
  } catch (...) {
    // This endpoint never answers with an error.
    return answer;
  }
}

std::chrono::year_month_day local_today() { return platform::local_now().date; }

}  // namespace hushlog::ui::app
