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

Json scan_entries(const std::vector<history_browser::ScanEntry>& entries) {
  Json out = Json::array();
  for (const auto& entry : entries) {
    out.push_back(Json{
        {"id", entry.id}, {"type", entry.type}, {"preview", entry.preview}, {"link", entry.link}});
  }
  return out;
}

// The picker's options, the selected key marked; a selection missing from the archive is
// offered first so that the page still shows what it was asked for.
Json choices(const std::vector<std::string>& keys, const std::optional<std::string>& selected) {
  Json out = Json::array();
  bool found = false;
  for (const std::string& key : keys) {
    bool is_selected = selected && *selected == key;
    found = found || is_selected;
    out.push_back(Json{{"key", key}, {"selected", is_selected}});
  }
  if (selected && !selected->empty() && !found) {
    out.insert(out.begin(), Json{{"key", *selected}, {"selected", true}});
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
         http::send_page(res, page_template::render_page(templates, "index.html", model));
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
         http::send_page(res, page_template::render_page(templates, "history.html",
                                                         history_model(app.sources)));
       }},
      {"/settings", "GET",
       [&app, templates](const Request&, Response& res) {
         http::send_page(res, page_template::render_page(templates, "settings.html",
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

DataSources file_sources(const paths::Layout& layout) {
  DataSources sources;
  sources.load_narratives = [layout](std::optional<std::string> day,
                                     std::optional<std::string> week) {
    return reader::load_narratives_from_reports(layout, std::move(day), std::move(week));
  };
  sources.list_scan_history = [layout] { return history_browser::list_scan_history(layout); };
  sources.build_timeline = [layout](int days) {
    return timeline::build_timeline(layout, days, local_today());
  };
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
    scan_meta = meta_of(sources.list_scan_history());
    has_reports = truthy_member(scan_meta, "has_reports");
  } catch (...) {
    // The overview still shows the stories when the archive cannot be listed.
    scan_meta = Json::object();
    has_reports = false;
  }
  add_snapshot_label(scan_meta);

  Json model = Json::object();
  add_navigation(model, "overview", "Overview");
  model["status_label"] = status.label;
  model["status_reason"] = status.reason;
  model["todays_story"] = string_list(bundle.todays_story);
  model["weeks_story"] = string_list(bundle.weeks_story);
  model["suggested_actions"] = string_list(bundle.suggested_actions);
  model["source_note"] = bundle.source_note;
  model["available_days"] = string_list(bundle.available_days);
  if (bundle.selected_day) model["selected_day"] = *bundle.selected_day;
  model["available_weeks"] = string_list(bundle.available_weeks);
  if (bundle.selected_week) model["selected_week"] = *bundle.selected_week;
  model["has_reports"] = has_reports;
  model["scan_meta"] = scan_meta;
  model["snapshot_state"] = snapshot_job::state_json(job);

  model["status_tone"] = status_tone(status.label);
  model["day_choices"] = choices(bundle.available_days, bundle.selected_day);
  model["week_choices"] = choices(bundle.available_weeks, bundle.selected_week);
  model["has_archives"] = !bundle.available_days.empty() || !bundle.available_weeks.empty();
  model["snapshot_running"] = job.status == "running";
  if (bundle.selected_day && !bundle.selected_day->empty())
    model["day_chip"] = *bundle.selected_day;
  if (bundle.selected_week && !bundle.selected_week->empty()) {
    model["week_chip"] = *bundle.selected_week;
  }
  return model;
}

Json history_model(const DataSources& sources) {
  history_browser::HistoryListing listing = sources.list_scan_history();
  Json meta = meta_of(listing);
  bool has_reports = truthy_member(meta, "has_reports");
  add_snapshot_label(meta);

  Json model = Json::object();
  add_navigation(model, "history", "History");
  model["daily_scans"] = scan_entries(listing.daily);
  model["weekly_scans"] = scan_entries(listing.weekly);
  model["scan_meta"] = meta;
  model["has_reports"] = has_reports;
  return model;
}

Json settings_model(const DataSources& sources) {
  Json meta = Json::object();
  try {
    meta = meta_of(sources.list_scan_history());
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
    history_browser::HistoryListing listing = sources.list_scan_history();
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
