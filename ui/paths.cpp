/*
 * Works out where the dashboard's files live. detect_layout resolves the executable's folder; when
 * a marker file there names an existing folder, that folder becomes both runtime root and resource
 * folder, otherwise the executable's folder does. process_layout runs this once per process, and
 * locations derives every fixed path from a layout.
 */
#include "ui/paths.h"

#include <system_error>

#include "hushlog/text/text_file.h"
#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "platform/executable.h"

namespace hushlog::ui::paths {

namespace fs = std::filesystem;

namespace {

// weakly_canonical resolves links and dot parts of the existing prefix and keeps a missing tail as
// written; on any error the plain absolute path is used, whose throwing form reports a failure.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::absolute(path) : canonical;
}

}  // namespace

Layout detect_layout(const fs::path& executable) {
  Layout layout;
  layout.executable_dir = resolved(executable).parent_path();
  fs::path marker = layout.executable_dir / PROJECT_MARKER;
  std::error_code error;
  // An error here reads as no marker, but a marker that exists and cannot be read throws from
  // read_text_file.
  if (fs::is_regular_file(marker, error)) {
    fs::path project = fs::path(trim(read_text_file(marker, "project marker")));
    // An empty or missing project folder falls through to the packaged layout.
    if (!project.empty() && fs::is_directory(project, error)) {
      layout.packaged = false;
      layout.runtime_root = resolved(project);
      layout.resource_dir = layout.runtime_root;
      return layout;
    }
  }
  layout.runtime_root = layout.executable_dir;
  layout.resource_dir = layout.executable_dir;
  return layout;
}

const Layout& process_layout() {
  // If detection throws, the static stays uninitialized and the next call tries again.
  static const Layout layout = detect_layout(platform::executable_path());
  return layout;
}

Locations locations(const Layout& layout) {
  Locations at;
  at.base_dir = layout.resource_dir;
  at.data_dir = at.base_dir / "Data";
  at.daily_report_path = at.data_dir / "daily_report.md";
  at.weekly_report_path = at.data_dir / "weekly_report.md";
  at.daily_archive_dir = at.data_dir / "daily_archive";
  at.weekly_archive_dir = at.data_dir / "weekly_archive";

  at.ui_dir = layout.resource_dir / "ui";
  at.templates_dir = at.ui_dir / "templates";
  at.static_dir = at.ui_dir / "static";

  // Snapshot outputs hang off the runtime root and the report reader's files off the resource
  // folder.
  const fs::path& root = layout.runtime_root;
  at.runtime_data_dir = root / "Data";
  at.db_path = at.runtime_data_dir / "hushlog.db";
  at.logs_dir = at.runtime_data_dir / "logs";
  at.log_path = at.logs_dir / "snapshot.log";
  at.snapshot_lock = at.runtime_data_dir / "snapshot.lock";
  at.reports_dir = at.runtime_data_dir / "reports";
  at.daily_reports_dir = at.reports_dir / "daily";
  at.weekly_reports_dir = at.reports_dir / "weekly";
  at.tools_dir = root / "tools";
  at.events_file = at.tools_dir / "events.empty.json";
  at.runtime_daily_report = root / "daily_report.md";
  at.runtime_weekly_report = root / "weekly_report.md";
  return at;
}

}  // namespace hushlog::ui::paths
