// Finds the archived daily and weekly reports on disk and lists them with previews.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hushlog/json.h"
#include "ui/archive_cache.h"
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

// Returns the process's working directory, the first candidate root. Throws Error when it
// cannot be told.
std::filesystem::path working_directory();

// What a listing reads of each archive.
enum class Reading {
  kNames,     // names and modification times only: every preview is left empty
  kPreviews,  // the previews too
};

// Returns the listing of list_scan_history(layout, working_dir), reading the previews only when
// `reading` asks for them, with folder listings and previews kept in `cache` between calls: a
// folder is listed again only after it changed, and an archive read again only when its size or
// modification time changed. Throws as list_scan_history does.
HistoryListing list_scan_history(const paths::Layout& layout,
                                 const std::filesystem::path& working_dir, Reading reading,
                                 archive_cache::ArchiveCache& cache);

// Returns the listing without previews, as list_scan_history(..., Reading::kNames, cache) does,
// shared: while the chosen folders are unchanged, every call returns the same listing, made
// once. Throws as list_scan_history does.
std::shared_ptr<const HistoryListing> list_scan_names(const paths::Layout& layout,
                                                      const std::filesystem::path& working_dir,
                                                      archive_cache::ArchiveCache& cache);

// The history page's listing: the entries with their previews, and beside each (in the same
// order) the first line of its report's story, empty when the story has none or cannot be read.
struct HistoryPage {
  HistoryListing listing;
  std::vector<std::string> daily_story_lines;
  std::vector<std::string> weekly_story_lines;
};

// Returns the history page's listing, kept in `cache` as the listings above and shared: while
// the chosen folders are unchanged, every call returns the same one. Throws as
// list_scan_history does.
std::shared_ptr<const HistoryPage> list_history_page(const paths::Layout& layout,
                                                     const std::filesystem::path& working_dir,
                                                     archive_cache::ArchiveCache& cache);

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
