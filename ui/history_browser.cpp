#include "ui/history_browser.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "hushlog/text/text_file.h"
#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "platform/file_open.h"
#include "ui/file_names.h"
#include "ui/reader.h"
#include "ui/report_lines.h"

namespace hushlog::ui::history_browser {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A path without a trailing separator, so that its parent is the folder above it.
fs::path without_trailing_separator(fs::path path) {
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// The canonical absolute form of `path`, or `path` itself when it cannot be resolved.
fs::path resolve(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  fs::path resolved = fs::weakly_canonical(absolute, error);
  if (error) return path;
  return without_trailing_separator(resolved);
}

// Whether `dir` is a directory; a missing one is not. Throws Error when it cannot be examined.
bool is_report_folder(const fs::path& dir) {
  std::error_code error;
  fs::file_status status = fs::status(dir, error);
  if (status.type() == fs::file_type::not_found) return false;
  if (error)
    throw Error("cannot examine report folder '" + path_utf8(dir) + "': " + error.message());
  return status.type() == fs::file_type::directory;
}

// A report's first meaningful line is its title, at the top; whatever else a large file holds
// is never read for its preview.
constexpr std::size_t kPreviewPrefixBytes = 64 * 1024;

// The first `limit` bytes of the file (all of a shorter one), or nothing when it cannot be read.
std::optional<std::string> read_prefix(const fs::path& path, std::size_t limit) {
  std::unique_ptr<std::FILE, FileCloser> file(platform::open_file(path, "rb"));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[1 << 14];
  std::size_t n;
  while (bytes.size() < limit &&
         (n = std::fread(buffer, 1, std::min(sizeof buffer, limit - bytes.size()), file.get())) >
             0) {
    bytes.append(buffer, n);
  }
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

// `bytes` with every byte that is not part of a well-formed UTF-8 sequence left out.
std::string drop_undecodable(std::string bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(bytes.size());
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes.data(), i, n, c);
    if (c >= 0)
      out.append(bytes, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
  }
  return out;
}

Json time_or_null(const std::optional<double>& time) { return time ? Json(*time) : Json(nullptr); }

Json path_or_null(const std::optional<fs::path>& dir) {
  return dir ? Json(path_utf8(*dir)) : Json(nullptr);
}

// How one scan reads its folders and files.
struct Scan {
  Reading reading = Reading::kPreviews;
  archive_cache::ArchiveCache* cache = nullptr;  // none: everything is read afresh
  HistoryPage* page = nullptr;                   // also collect the story lines into it
};

// The first line of the story of the report at `path` that says something (as for the preview,
// "none" does not), or "" when there is none or the report cannot be read.
std::string first_story_line(const fs::path& path, bool weekly) {
  try {
    reader::ReportContent report =
        weekly ? reader::load_weekly_report(path) : reader::load_daily_report(path);
    for (std::string& line : report.story_lines) {
      std::string lower = to_lower(line);
      if (lower != "none" && lower != "- none") return std::move(line);
    }
  } catch (const std::exception&) {
    // The page shows the preview instead.
  }
  return {};
}

// Returns the listing of `dir`. Throws Error when the folder cannot be listed.
std::shared_ptr<const archive_cache::FolderListing> folder_listing(const fs::path& dir,
                                                                   const Scan& scan) {
  auto listing =
      scan.cache ? archive_cache::list_folder(*scan.cache, dir)
                 : std::make_shared<archive_cache::FolderListing>(archive_cache::read_folder(dir));
  if (listing->error) {
    throw Error("cannot list report folder '" + path_utf8(dir) + "': " + listing->error.message());
  }
  return listing;
}

using Listing = std::shared_ptr<const archive_cache::FolderListing>;

// Lists one folder's entries into `entries` (and with a page, their story lines into
// `story_lines`), newest name first, and returns the newest modification time among them.
std::optional<double> list_folder(const archive_cache::FolderListing& listing,
                                  const std::vector<std::string>& patterns, const char* type,
                                  const char* link_prefix, const Scan& scan,
                                  std::vector<ScanEntry>& entries,
                                  std::vector<std::string>& story_lines) {
  const bool weekly = std::string_view(type) == "Weekly";
  auto read_texts = [weekly](const fs::path& path) {
    return archive_cache::ArchiveText{_first_meaningful_line(path), first_story_line(path, weekly)};
  };
  std::optional<double> latest;
  std::vector<const archive_cache::ListedFile*> files = archive_cache::matching(listing, patterns);
  entries.reserve(files.size());
  for (const archive_cache::ListedFile* file : files) {
    std::string preview;
    if (scan.reading == Reading::kPreviews && scan.cache) {
      archive_cache::ArchiveText texts =
          archive_cache::archive_text(*scan.cache, *file, read_texts);
      preview = std::move(texts.preview);
      if (scan.page) story_lines.push_back(std::move(texts.story_line));
    } else if (scan.reading == Reading::kPreviews) {
      preview = _first_meaningful_line(file->path);
    }
    entries.push_back({file->stem, type, std::move(preview), link_prefix + file->stem});
    if (file->modified && (!latest || *file->modified > *latest)) latest = file->modified;
  }
  return latest;
}

// The listing of the folders `picked`, whose listings are `daily` and `weekly` (null for a
// folder not found).
HistoryListing build_listing(const PickedDirs& picked, const Listing& daily, const Listing& weekly,
                             const Scan& scan) {
  HistoryListing listing;
  std::vector<std::string> unused;
  std::optional<double> latest_daily;
  std::optional<double> latest_weekly;
  if (daily) {
    latest_daily = list_folder(*daily, CANDIDATE_DAILY_PATTERNS, "Daily", "/?day=", scan,
                               listing.daily, scan.page ? scan.page->daily_story_lines : unused);
  }
  if (weekly) {
    latest_weekly = list_folder(*weekly, CANDIDATE_WEEKLY_PATTERNS, "Weekly", "/?week=", scan,
                                listing.weekly, scan.page ? scan.page->weekly_story_lines : unused);
  }
  std::optional<double> last_snapshot = latest_daily;
  if (latest_weekly && (!last_snapshot || *latest_weekly > *last_snapshot)) {
    last_snapshot = latest_weekly;
  }

  Json& meta = listing.meta;
  meta = Json::object();
  meta["root_used"] = path_utf8(picked.root);
  meta["daily_dir"] = path_or_null(picked.daily_dir);
  meta["weekly_dir"] = path_or_null(picked.weekly_dir);
  meta["has_reports"] = !listing.daily.empty() || !listing.weekly.empty();
  meta["daily_count"] = listing.daily.size();
  meta["weekly_count"] = listing.weekly.size();
  meta["latest_daily_ts"] = time_or_null(latest_daily);
  meta["latest_weekly_ts"] = time_or_null(latest_weekly);
  meta["last_snapshot_ts"] = time_or_null(last_snapshot);
  meta["sources_expected"] = 2;
  meta["sources_found"] = (picked.daily_dir ? 1 : 0) + (picked.weekly_dir ? 1 : 0);
  return listing;
}

// The chosen folders and their listings.
struct Found {
  PickedDirs picked;
  Listing daily;
  Listing weekly;
};

Found find_folders(const paths::Layout& layout, const fs::path& working_dir, const Scan& scan) {
  Found found;
  found.picked = _pick_dirs_auto(_roots_to_try(layout, working_dir));
  if (found.picked.daily_dir) found.daily = folder_listing(*found.picked.daily_dir, scan);
  if (found.picked.weekly_dir) found.weekly = folder_listing(*found.picked.weekly_dir, scan);
  return found;
}

// A key naming the folders chosen, for results made from their listings.
std::string folders_key(const char* what, const PickedDirs& picked) {
  return std::string(what) + "\n" + path_utf8(picked.root) + "\n" +
         (picked.daily_dir ? path_utf8(*picked.daily_dir) : "-") + "\n" +
         (picked.weekly_dir ? path_utf8(*picked.weekly_dir) : "-");
}

HistoryListing scan_history(const paths::Layout& layout, const fs::path& working_dir,
                            const Scan& scan) {
  Found found = find_folders(layout, working_dir, scan);
  return build_listing(found.picked, found.daily, found.weekly, scan);
}

}  // namespace

std::vector<fs::path> _iter_parent_roots(const fs::path& start, int hop_limit) {
  std::vector<fs::path> chain;
  fs::path folder = without_trailing_separator(start);
  for (int i = 0; i <= hop_limit; ++i) {
    chain.push_back(folder);
    fs::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = std::move(parent);
  }
  return chain;
}

std::vector<fs::path> _roots_to_try(const paths::Layout& layout, const fs::path& working_dir) {
  std::vector<fs::path> candidates;
  auto add_chain = [&](const fs::path& start) {
    for (fs::path& folder : _iter_parent_roots(start)) candidates.push_back(std::move(folder));
  };
  std::error_code error;
  fs::path working = fs::canonical(working_dir, error);
  add_chain(error ? working_dir : working);
  add_chain(layout.resource_dir / "ui");
  add_chain(layout.resource_dir);
  add_chain(resolve(layout.executable_dir));

  std::vector<fs::path> roots;
  for (const fs::path& candidate : candidates) {
    fs::path root = resolve(candidate);
    bool seen = std::any_of(roots.begin(), roots.end(),
                            [&](const fs::path& kept) { return same_path(kept, root); });
    if (!seen) roots.push_back(std::move(root));
  }
  return roots;
}

std::vector<fs::path> _candidate_dirs_for_root(const fs::path& root, bool weekly) {
  const char* leaf = weekly ? "weekly" : "daily";
  return {root / "Data" / leaf, root / "Data" / "reports" / leaf, root / "Data" / "archive" / leaf,
          root / "reports" / leaf};
}

std::optional<fs::path> _pick_first_existing_dir(const std::vector<fs::path>& candidates) {
  for (const fs::path& dir : candidates) {
    if (is_report_folder(dir)) return dir;
  }
  return std::nullopt;
}

PickedDirs _pick_dirs_auto(const std::vector<fs::path>& roots) {
  PickedDirs best;
  int best_score = -1;
  for (const fs::path& root : roots) {
    std::optional<fs::path> daily = _pick_first_existing_dir(_candidate_dirs_for_root(root, false));
    std::optional<fs::path> weekly = _pick_first_existing_dir(_candidate_dirs_for_root(root, true));
    int score = (daily ? 1 : 0) + (weekly ? 1 : 0);
    if (score > best_score) {
      best = {root, std::move(daily), std::move(weekly)};
      best_score = score;
    }
    if (score == 2) break;
  }
  return best;
}

std::string _first_meaningful_line(const fs::path& path) {
  std::optional<std::string> bytes = read_prefix(path, kPreviewPrefixBytes);
  std::string preview;
  if (bytes) {
    for_each_report_line(drop_undecodable(std::move(*bytes)), [&](std::string&& line) {
      std::string lower = to_lower(line);
      if (lower == "none" || lower == "- none") return true;
      preview = std::move(line);
      return false;
    });
  }
  return preview.empty() ? NO_FINDINGS : preview;
}

std::vector<fs::path> _discover_files(const fs::path& dir,
                                      const std::vector<std::string>& patterns) {
  auto listing = folder_listing(dir, Scan{});
  std::vector<fs::path> files;
  for (const archive_cache::ListedFile* file : archive_cache::matching(*listing, patterns)) {
    files.push_back(file->path);
  }
  return files;
}

HistoryListing list_scan_history(const paths::Layout& layout, const fs::path& working_dir) {
  return scan_history(layout, working_dir, Scan{});
}

HistoryListing list_scan_history(const paths::Layout& layout, const fs::path& working_dir,
                                 Reading reading, archive_cache::ArchiveCache& cache) {
  if (reading == Reading::kNames) return *list_scan_names(layout, working_dir, cache);
  return scan_history(layout, working_dir, Scan{reading, &cache, nullptr});
}

std::shared_ptr<const HistoryListing> list_scan_names(const paths::Layout& layout,
                                                      const fs::path& working_dir,
                                                      archive_cache::ArchiveCache& cache) {
  const Scan scan{Reading::kNames, &cache, nullptr};
  Found found = find_folders(layout, working_dir, scan);
  // The same folders with the same listings give the same listing.
  return archive_cache::derived<HistoryListing>(
      cache, folders_key("names", found.picked), {found.daily, found.weekly},
      [&] { return build_listing(found.picked, found.daily, found.weekly, scan); });
}

std::shared_ptr<const HistoryPage> list_history_page(const paths::Layout& layout,
                                                     const fs::path& working_dir,
                                                     archive_cache::ArchiveCache& cache) {
  Found found = find_folders(layout, working_dir, Scan{Reading::kPreviews, &cache, nullptr});
  // Unchanged listings hold the same sizes and times, so every archive's texts are the same.
  return archive_cache::derived<HistoryPage>(
      cache, folders_key("page", found.picked), {found.daily, found.weekly}, [&] {
        HistoryPage page;
        page.listing = build_listing(found.picked, found.daily, found.weekly,
                                     Scan{Reading::kPreviews, &cache, &page});
        return page;
      });
}

HistoryListing list_scan_history(const paths::Layout& layout) {
  return list_scan_history(layout, working_directory());
}

fs::path working_directory() {
  std::error_code error;
  fs::path working_dir = fs::current_path(error);
  if (error)
    throw Error("report history: cannot determine the working directory: " + error.message());
  return working_dir;
}

}  // namespace hushlog::ui::history_browser
