// The dashboard's run mode and the fixed locations that every dashboard file hangs off.
#pragma once

#include <filesystem>

namespace hushlog::ui::paths {

// The file that a build tree keeps beside its programs, naming the project folder it was built
// from. Its presence beside the executable is what makes a run a development run.
inline constexpr const char* PROJECT_MARKER = "hushlog-project-folder.txt";

// How the running program was started, and the directories that follow from it. All paths are
// absolute.
struct Layout {
  // Packaged (installed into a self-contained folder) or development (run from a build tree).
  bool packaged = true;
  // Packaged: the executable's folder. Development: the project folder.
  std::filesystem::path runtime_root;
  // Where ui/templates, ui/static and the Data reports are looked for; the same folder as the
  // runtime root in both modes.
  std::filesystem::path resource_dir;
  // The resolved folder that holds the executable.
  std::filesystem::path executable_dir;
};

// Returns the layout for a program whose executable file is `executable`: development when
// the executable's folder holds PROJECT_MARKER naming an existing folder, packaged otherwise.
// Independent of the working directory. Throws Error when the marker cannot be read.
Layout detect_layout(const std::filesystem::path& executable);

// Returns the running process's layout, worked out once on first use. Throws Error when the
// executable cannot be found.
const Layout& process_layout();

// The fixed file locations of a layout.
struct Locations {
  // The report reader's files, under the resource directory.
  std::filesystem::path base_dir;            // BASE_DIR
  std::filesystem::path data_dir;            // DATA_DIR
  std::filesystem::path daily_report_path;   // DAILY_REPORT_PATH
  std::filesystem::path weekly_report_path;  // WEEKLY_REPORT_PATH
  std::filesystem::path daily_archive_dir;   // DAILY_ARCHIVE_DIR
  std::filesystem::path weekly_archive_dir;  // WEEKLY_ARCHIVE_DIR

  // The dashboard's own resources, under the resource directory.
  std::filesystem::path ui_dir;
  std::filesystem::path templates_dir;
  std::filesystem::path static_dir;

  // What a snapshot writes, under the runtime root.
  std::filesystem::path runtime_data_dir;       // Data
  std::filesystem::path db_path;                // Data/hushlog.db
  std::filesystem::path logs_dir;               // Data/logs
  std::filesystem::path log_path;               // Data/logs/snapshot.log
  std::filesystem::path snapshot_lock;          // Data/snapshot.lock
  std::filesystem::path reports_dir;            // Data/reports
  std::filesystem::path daily_reports_dir;      // Data/reports/daily
  std::filesystem::path weekly_reports_dir;     // Data/reports/weekly
  std::filesystem::path tools_dir;              // tools
  std::filesystem::path events_file;            // tools/events.empty.json
  std::filesystem::path runtime_daily_report;   // daily_report.md
  std::filesystem::path runtime_weekly_report;  // weekly_report.md
};

// Returns the locations of `layout`. Pure: touches no file.
Locations locations(const Layout& layout);

}  // namespace hushlog::ui::paths
