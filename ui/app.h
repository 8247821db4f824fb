// The dashboard web application: routes, pages, JSON answers and the snapshot job.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hushlog/json.h"
#include "ui/history_browser.h"
#include "ui/http_server.h"
#include "ui/models.h"
#include "ui/paths.h"
#include "ui/snapshot_job.h"

namespace hushlog::ui::app {

// The only address the dashboard listens on.
using http::HOST;

// The application: its server, templates, static folder and snapshot job state.
struct App {
  struct Internals;
  std::unique_ptr<Internals> internals;
  App();
  ~App();
};

// Where the pages get their data. The defaults read the files of a layout; tests put fakes in.
struct DataSources {
  std::function<NarrativeBundle(std::optional<std::string> day, std::optional<std::string> week)>
      load_narratives;
  // The history listing with its previews.
  std::function<history_browser::HistoryListing()> list_scan_history;
  std::function<Json(int days)> build_timeline;

  // Optional; list_scan_history and local_today serve when they are not set.
  // The same listing without previews, for the pages that show none; shared, as it may be the
  // one kept from an earlier call.
  std::function<std::shared_ptr<const history_browser::HistoryListing>()> list_scan_names;
  // The history page's listing, with each report's first story line; shared likewise.
  std::function<std::shared_ptr<const history_browser::HistoryPage>()> list_history_page;
  // The local calendar date of now, which decides whether a report is today's.
  std::function<std::chrono::year_month_day()> today;
};

// Returns the sources that read the report files, archives and history database of `layout`,
// keeping what they read of the archives in a cache of their own between calls. The history
// listing's first candidate root is `working_dir()`, the process's working directory unless
// given.
DataSources file_sources(
    const paths::Layout& layout,
    std::function<std::filesystem::path()> working_dir = history_browser::working_directory);

// Sets up the application for `layout`, with `generate_snapshot` as the job that
// POST /snapshot/run starts. Throws Error when the resource folder cannot be found.
std::unique_ptr<App> create_app(const paths::Layout& layout,
                                std::function<void()> generate_snapshot);

// The same with the pages' data taken from `sources` and the server set up by `settings`.
std::unique_ptr<App> create_app(const paths::Layout& layout,
                                std::function<void()> generate_snapshot, DataSources sources,
                                http::ServerSettings settings = {});

// Binds the server to HOST and `port` (0: a free port the system picks) and returns the bound
// port; requests are accepted once run_server runs. Throws Error when the port cannot be bound.
int bind_server(App& app, int port);

// Serves requests until stop_server, the pages on a pool of worker threads; needs bind_server
// first. Returns at once when stop_server came first. Throws Error when the server cannot start.
void run_server(App& app);

// Makes run_server return, also when it has not started serving yet; callable from any thread.
void stop_server(App& app);

// The snapshot job of `app` (state, lock and snapshot), shared with its thread.
std::shared_ptr<snapshot_job::SnapshotJob> job_of(App& app);

// --- Pure steps of the handlers, testable without a socket ---

// Returns the Location that GET /goto answers for the parameters `day` and `week`.
std::string goto_location(const std::optional<std::string>& day,
                          const std::optional<std::string>& week);

// Returns the snapshot label ("%Y-%m-%d %H:%M", local time) of the POSIX time `seconds`;
// nothing for no time or a time that has no local date.
std::optional<std::string> _format_snapshot_label(std::optional<double> seconds);

// The page models: the template variables of each page, plus a few view helpers (navigation
// flags, the status tone, the picker choices with the current one marked).

// Returns the model of "index.html" for the selection `day`/`week`. Throws what loading the
// reports throws; a failing history listing leaves an empty scan meta.
Json home_model(const DataSources& sources, const std::optional<std::string>& day,
                const std::optional<std::string>& week, const snapshot_job::JobState& job);

// Returns the model of "history.html". Throws what the history listing throws.
Json history_model(const DataSources& sources);

// Returns the model of "settings.html"; a failing history listing leaves an empty meta.
Json settings_model(const DataSources& sources);

// Returns the GET /history/meta object; all three values null when anything fails.
Json history_meta_answer(const DataSources& sources);

// Returns the local calendar date of now, the last day of the timeline.
std::chrono::year_month_day local_today();

}  // namespace hushlog::ui::app
