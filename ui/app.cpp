#include "ui/app.h"

#include <httplib.h>
#include <unicode/utf8.h>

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
#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "platform/free_port.h"
#include "platform/local_time.h"
#include "ui/page_template.h"
#include "ui/reader.h"
#include "ui/report_dates.h"
#include "ui/status.h"
#include "ui/timeline.h"

namespace hushlog::ui::app {

namespace fs = std::filesystem;
using httplib::Request;
using httplib::Response;

namespace {

// Server tuning. The library's defaults (8 threads, a backlog of 5, a 5 s keep-alive and no
// TCP_NODELAY) let a few idle browser connections starve every other request and add tens of
// milliseconds to each keep-alive answer.
constexpr size_t SERVER_THREADS = 64;
constexpr int LISTEN_BACKLOG = 512;
constexpr time_t KEEP_ALIVE_SECONDS = 2;
constexpr size_t KEEP_ALIVE_MAX_REQUESTS = 100;
constexpr time_t READ_TIMEOUT_SECONDS = 5;
// No route takes a body; anything larger is not a request of the pages.
constexpr size_t MAX_BODY_BYTES = 64 * 1024;

// The library keeps its listening socket to itself; the backlog can only be widened on it.
class DashboardServer : public httplib::Server {
 public:
  std::intptr_t listening_socket() const { return static_cast<std::intptr_t>(svr_sock_.load()); }
};

}  // namespace

struct App::Internals {
  paths::Layout layout;
  paths::Locations at;
  DataSources sources;
  std::shared_ptr<snapshot_job::SnapshotJob> job;
  page_template::RenderedPages pages;  // the last page of each template, kept while it holds
  fs::path static_root;  // the static folder resolved, or empty when it does not exist
  DashboardServer server;
  std::atomic<int> port{0};

  // The library's stop only works once its accept loop runs; these let a stop that comes
  // earlier still end run_server.
  std::mutex run_mutex;
  bool stop_requested = false;
  bool run_entered = false;
  std::atomic<bool> run_finished{false};
};

namespace {

// ---- Text helpers ----

// Calls `emit` for each code point of `text`; each byte that is not part of a valid UTF-8
// sequence gives a U+FFFD of its own.
template <class Emit>
void for_each_code_point(std::string_view text, Emit emit) {
  const auto n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t start = i;
    UChar32 code;
    U8_NEXT(text.data(), i, n, code);
    if (code < 0) {
      // ICU steps over a broken sequence whole; the bytes after its first one start afresh.
      code = 0xFFFD;
      i = start + 1;
    }
    emit(static_cast<char32_t>(code));
  }
}

// Query values are outside input: bytes that are not UTF-8 become U+FFFD before they reach
// a page or a file lookup.
std::string valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  for_each_code_point(text, [&](char32_t code) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, code);
    out.append(bytes, static_cast<std::size_t>(length));
  });
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string url_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return valid_utf8(out);
}

void write_json_string(std::string_view text, std::string& out) {
  static const char* HEX = "0123456789abcdef";
  auto unit = [&](unsigned code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(code >> shift) & 0xF];
  };
  out += '"';
  for_each_code_point(text, [&](char32_t code) {
    switch (code) {
      case '"':
        out += "\\\"";
        return;
      case '\\':
        out += "\\\\";
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      case '\t':
        out += "\\t";
        return;
      case '\b':
        out += "\\b";
        return;
      case '\f':
        out += "\\f";
        return;
      default:
        break;
    }
    if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
    } else if (code < 0x10000) {
      unit(code);
    } else {
      char32_t v = code - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    }
  });
  out += '"';
}

void write_json(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      std::vector<std::pair<const std::string*, const Json*>> members;
      for (const auto& [key, item] : value.items()) members.emplace_back(&key, &item);
      std::sort(members.begin(), members.end(),
                [](const auto& a, const auto& b) { return *a.first < *b.first; });
      out += '{';
      for (size_t i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        write_json_string(*members[i].first, out);
        out += ':';
        write_json(*members[i].second, out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        write_json(item, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      write_json_string(value.get_ref<const std::string&>(), out);
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      double number = value.get<double>();
      // JSON has no infinities; no time or count of the dashboard is one.
      out += std::isfinite(number) ? float_text(number) : "null";
      return;
    }
    default:
      out += "null";
      return;
  }
}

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
  for (std::size_t i = 0; i < keys.size(); ++i) {
    bool is_selected = found && selected && *selected == keys[i];
    if (i < count || is_selected) {
      out.push_back(Json{{"key", keys[i]}, {"selected", is_selected}});
    }
  }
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

// ---- HTTP helpers ----

void send_json(Response& res, const Json& value, int status = 200) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(json_answer_body(value), "application/json");
}

void send_page(Response& res, const std::string& html) {
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, "text/html; charset=utf-8");
}

std::optional<std::string> param(const Request& req, std::string_view name) {
  return query_param(req.target, name);
}

std::string content_type_for(const fs::path& file) {
  static const std::pair<const char*, const char*> TYPES[] = {
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".webp", "image/webp"},
  };
  std::string extension = to_lower(file.extension().string());
  for (auto [ext, type] : TYPES) {
    if (extension == ext) return type;
  }
  return "application/octet-stream";
}

// Serves `relative` (the decoded path after "/static/") from the static folder. The file must
// resolve, symbolic links followed, to a regular file inside that folder.
void serve_static(const fs::path& static_root, const std::string& relative, Response& res) {
  auto not_found = [&] { res.status = 404; };
  if (static_root.empty() || relative.empty() || relative.front() == '/' ||
      relative.find_first_of(std::string_view("\\:\0", 3)) != std::string::npos) {
    return not_found();
  }
  std::string_view rest = relative;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return not_found();
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  std::error_code error;
  fs::path file =
      fs::canonical(static_root / fs::path(std::u8string(relative.begin(), relative.end())), error);
  if (error) return not_found();
  auto [root_end, file_at] =
      std::mismatch(static_root.begin(), static_root.end(), file.begin(), file.end());
  if (root_end != static_root.end() || file_at == file.end()) return not_found();
  if (!fs::is_regular_file(file, error)) return not_found();
  std::ifstream in(file, std::ios::binary);
  if (!in) return not_found();
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  res.status = 200;
  res.set_header("Cache-Control", "no-cache");
  res.set_content(body, content_type_for(file));
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The Host a browser sends for the dashboard; any other name may be a DNS-rebinding page.
bool is_own_host(std::string_view host, int port) {
  std::string suffix = std::to_string(port);
  suffix.insert(suffix.begin(), ':');
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) {
    return false;
  }
  std::string_view name = host.substr(0, host.size() - suffix.size());
  return name == HOST || same_text_ignoring_case(name, "localhost");
}

bool is_own_origin(std::string_view origin, int port) {
  std::string_view scheme = "http://";
  if (origin.substr(0, scheme.size()) != scheme) return false;
  return is_own_host(origin.substr(scheme.size()), port);
}

void send_plain_status(Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Each route: its path pattern, the methods it serves (GET also answers HEAD) and its handler.
struct Route {
  std::string pattern;
  std::string method;  // "GET" or "POST"
  httplib::Server::Handler handler;
};

void register_routes(App::Internals& app, const std::vector<Route>& routes) {
  auto& svr = app.server;
  for (const Route& route : routes) {
    std::string allow = route.method == "GET" ? "GET, HEAD" : route.method;
    httplib::Server::Handler not_allowed = [allow](const Request&, Response& res) {
      res.set_header("Allow", allow);
      send_plain_status(res, 405, "Method Not Allowed");
    };
    const auto& serve = route.handler;
    svr.Get(route.pattern, route.method == "GET" ? serve : not_allowed);
    svr.Post(route.pattern, route.method == "POST" ? serve : not_allowed);
    svr.Put(route.pattern, not_allowed);
    svr.Patch(route.pattern, not_allowed);
    svr.Delete(route.pattern, not_allowed);
    svr.Options(route.pattern, not_allowed);
  }
}

void configure_server(App::Internals& app) {
  auto& svr = app.server;
  svr.set_tcp_nodelay(true);
  svr.set_socket_options(
      [](socket_t sock) { platform::prepare_server_socket(static_cast<std::intptr_t>(sock)); });
  svr.new_task_queue = [] { return new httplib::ThreadPool(SERVER_THREADS); };
  svr.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
  svr.set_keep_alive_max_count(KEEP_ALIVE_MAX_REQUESTS);
  svr.set_read_timeout(READ_TIMEOUT_SECONDS);
  svr.set_payload_max_length(MAX_BODY_BYTES);

  svr.set_pre_routing_handler([&app](const Request& req, Response& res) {
    int port = app.port.load();
    if (!is_own_host(req.get_header_value("Host"), port)) {
      send_plain_status(res, 403, "Forbidden: unknown host");
      return httplib::Server::HandlerResponse::Handled;
    }
    bool safe_method = req.method == "GET" || req.method == "HEAD";
    if (!safe_method && !req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
      // Without either header an HTTP/1.1 request has no body, but the library would wait for
      // one until its read timeout. The request object is the library's own non-const one.
      const_cast<Request&>(req).set_header("Content-Length", "0");
    }
    if (!safe_method && req.has_header("Origin") &&
        !is_own_origin(req.get_header_value("Origin"), port)) {
      send_plain_status(res, 403, "Forbidden: cross-origin request");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  svr.set_post_routing_handler([](const Request&, Response& res) {
    res.set_header("Content-Security-Policy", CONTENT_SECURITY_POLICY);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
  });

  svr.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
    // The failure's text stays out of the answer: a page shows no internals.
    res.headers.clear();
    res.body.clear();
    send_plain_status(res, 500, "Internal Server Error");
  });

  svr.set_error_handler([](const Request&, Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 404) send_plain_status(res, 404, "Not Found");
    if (res.status == 400) send_plain_status(res, 400, "Bad Request");
  });
}

void register_dashboard(App::Internals& app) {
  const fs::path templates = app.at.templates_dir;
  std::vector<Route> routes = {
      {"/", "GET",
       [&app, templates](const Request& req, Response& res) {
         Json model = home_model(app.sources, param(req, "day"), param(req, "week"),
                                 snapshot_job::copy_state(*app.job));
         send_page(res, page_template::render_page(app.pages, templates, "index.html", model));
       }},
      {"/snapshot/run", "POST",
       [&app](const Request&, Response& res) {
         snapshot_job::run_snapshot(app.job);
         res.status = 204;
       }},
      {"/snapshot/status", "GET",
       [&app](const Request&, Response& res) {
         send_json(res, snapshot_job::state_json(snapshot_job::copy_state(*app.job)));
       }},
      {"/history/meta", "GET",
       [&app](const Request&, Response& res) { send_json(res, history_meta_answer(app.sources)); }},
      {"/history/timeline", "GET",
       [&app](const Request& req, Response& res) {
         std::optional<int> days = timeline::parse_days(param(req, "days"));
         if (!days) {
           std::string error = "days must be a whole number from " +
                               std::to_string(timeline::MIN_DAYS) + " to " +
                               std::to_string(timeline::MAX_DAYS);
           return send_json(res, Json{{"error", error}}, 400);
         }
         Json timeline;
         try {
           timeline = app.sources.build_timeline(*days);
         } catch (const std::exception& error) {
           return send_json(
               res, Json{{"error", std::string("cannot build the timeline: ") + error.what()}},
               500);
         }
         send_json(res, timeline);
       }},
      {"/history", "GET",
       [&app, templates](const Request&, Response& res) {
         send_page(res, page_template::render_page(app.pages, templates, "history.html",
                                                   history_model(app.sources)));
       }},
      {"/settings", "GET",
       [&app, templates](const Request&, Response& res) {
         send_page(res, page_template::render_page(app.pages, templates, "settings.html",
                                                   settings_model(app.sources)));
       }},
      {"/goto", "GET",
       [](const Request& req, Response& res) {
         res.status = 302;
         res.set_header("Location", goto_location(param(req, "day"), param(req, "week")));
       }},
      {"/static/(.*)", "GET",
       [&app](const Request& req, Response& res) {
         // req.path is already percent-decoded, so encoded dots arrive here as dots.
         serve_static(app.static_root, req.path.substr(std::string("/static/").size()), res);
       }},
  };
  register_routes(app, routes);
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
                                std::function<void()> generate_snapshot, DataSources sources) {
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
  configure_server(*app);
  register_dashboard(*app);
  return owner;
}

int bind_server(App& owner, int port) {
  App::Internals& app = *owner.internals;
  std::string where = std::string(HOST) + ":" + std::to_string(port);
  int bound = port;
  if (port == 0) {
    bound = app.server.bind_to_any_port(HOST);
    if (bound <= 0) throw Error("cannot serve the dashboard: no free port on " + std::string(HOST));
  } else if (!app.server.bind_to_port(HOST, port)) {
    throw Error("cannot serve the dashboard: cannot bind " + where);
  }
  platform::widen_listen_backlog(app.server.listening_socket(), LISTEN_BACKLOG);
  app.port = bound;
  return bound;
}

void run_server(App& owner) {
  App::Internals& app = *owner.internals;
  {
    std::lock_guard<std::mutex> lock(app.run_mutex);
    if (app.stop_requested) return;
    app.run_entered = true;
  }
  app.server.listen_after_bind();
  app.run_finished = true;
}

void stop_server(App& owner) {
  App::Internals& app = *owner.internals;
  {
    std::lock_guard<std::mutex> lock(app.run_mutex);
    app.stop_requested = true;
    if (!app.run_entered) return;
  }
  while (!app.server.is_running() && !app.run_finished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  app.server.stop();
}

std::shared_ptr<snapshot_job::SnapshotJob> job_of(App& app) { return app.internals->job; }

std::optional<std::string> query_param(std::string_view target, std::string_view name) {
  size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t equals = pair.find('=');
    std::string_view key = pair.substr(0, equals);
    if (url_decode(key) != name) continue;
    return equals == std::string_view::npos ? std::string() : url_decode(pair.substr(equals + 1));
  }
  return std::nullopt;
}

std::string url_encode(std::string_view text) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) && byte < 0x80) {
      out += c;
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
  }
  return out;
}

std::string goto_location(const std::optional<std::string>& day,
                          const std::optional<std::string>& week) {
  bool chosen = (day && !day->empty()) || (week && !week->empty());
  if (!chosen) return "/";
  std::string query;
  if (day) query += "day=" + url_encode(*day);
  if (week) query += (query.empty() ? "week=" : "&week=") + url_encode(*week);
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

std::string json_answer_body(const Json& value) {
  std::string out;
  write_json(value, out);
  out += '\n';
  return out;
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
      sources.list_history_page ? sources.list_history_page()
                                : std::make_shared<const history_browser::HistoryPage>(
                                      history_browser::HistoryPage{sources.list_scan_history()});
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
