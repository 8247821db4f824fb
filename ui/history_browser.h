// Finds the archived daily and weekly reports on disk and lists them with previews.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "hushlog/json.h"
#include "ui/paths.h"

namespace hushlog::ui::history_browser {

// One listed report file.
struct ScanEntry {
  std::string id;       // the file name without its last extension
  std::string type;     // "Daily" or "Weekly"
  std::string preview;  // the first meaningful line
  std::string link;     // "/?day={id}" or "/?week={id}"
};

// The result of a scan: the entries, newest name first, and the meta record (keys in the
// documented order).
struct HistoryListing {
  std::vector<ScanEntry> daily;
  std::vector<ScanEntry> weekly;
  Json meta;
};

// Returns the listing found from the candidate roots of `layout` and `working_dir`. Throws
// Error when a candidate folder cannot be examined.
HistoryListing list_scan_history(const paths::Layout& layout,
                                 const std::filesystem::path& working_dir);

// The same with the process's working directory.
HistoryListing list_scan_history(const paths::Layout& layout);

}  // namespace hushlog::ui::history_browser
