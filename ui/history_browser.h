// Finds the archived daily and weekly reports on disk and lists them with previews.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hushlog/json.h"
#include "ui/paths.h"

namespace hushlog::ui::history_browser {

// File-name patterns of listed reports, tried in this order.
inline const std::vector<std::string> CANDIDATE_DAILY_PATTERNS = {"*.txt", "*.md"};
inline const std::vector<std::string> CANDIDATE_WEEKLY_PATTERNS = {"*.txt", "*.md"};

// The preview of a file without a meaningful line, or that cannot be read.
inline constexpr const char* NO_FINDINGS = "No notable findings.";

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

// Returns the listing found from the candidate roots of `layout` and `working_dir`: the chains
// of folders above the working directory, the resource ui folder, the resource directory and the
// executable's folder. Throws Error when a candidate folder cannot be examined or a chosen one
// cannot be listed; a file that cannot be read is still listed, with the NO_FINDINGS preview.
HistoryListing list_scan_history(const paths::Layout& layout,
                                 const std::filesystem::path& working_dir);

// The same with the process's working directory. Throws Error also when that cannot be told.
HistoryListing list_scan_history(const paths::Layout& layout);

// The root whose report folders are listed, and the folders found under it.
struct PickedDirs {
  std::filesystem::path root;
  std::optional<std::filesystem::path> daily_dir;
  std::optional<std::filesystem::path> weekly_dir;
};

// Steps named for tests.
std::vector<std::filesystem::path> _iter_parent_roots(const std::filesystem::path& start,
                                                      int hop_limit = 6);
std::vector<std::filesystem::path> _roots_to_try(const paths::Layout& layout,
                                                 const std::filesystem::path& working_dir);
std::vector<std::filesystem::path> _candidate_dirs_for_root(const std::filesystem::path& root,
                                                            bool weekly);
std::optional<std::filesystem::path> _pick_first_existing_dir(
    const std::vector<std::filesystem::path>& candidates);
PickedDirs _pick_dirs_auto(const std::vector<std::filesystem::path>& roots);
std::string _first_meaningful_line(const std::filesystem::path& path);
std::vector<std::filesystem::path> _discover_files(const std::filesystem::path& dir,
                                                   const std::vector<std::string>& patterns);

}  // namespace hushlog::ui::history_browser
