// Keeps what the dashboard read of its report folders between requests: a folder's listing
// until the folder changes, and an archive's texts until its size or modification time does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/folder_watch.h"

namespace hushlog::ui::archive_cache {

// One entry of a listed folder.
struct ListedFile {
  std::string name;  // the file name, UTF-8
  std::string stem;  // the name without its last extension, as path::stem() gives it
  std::filesystem::path path;
  bool is_file = false;                // a regular file, or a link to one
  std::optional<std::uintmax_t> size;  // absent when it cannot be read
  std::optional<double> modified;      // POSIX seconds with fraction; absent likewise
};

// A folder's entries whose names are UTF-8, sorted by name in descending code-point order (day
// strings newest first). `error` is set when the folder could not be listed; the entries read
// before the failure are kept.
struct FolderListing {
  std::vector<ListedFile> files;
  std::error_code error;
};

// Returns the listing of `dir` as it is now, with each entry's size and modification time unless
// `with_stamps` is false. Never throws.
FolderListing read_folder(const std::filesystem::path& dir, bool with_stamps = true);

// Returns the entries of `listing` whose names match one of `patterns` (each "*" and a suffix,
// matched as the platform matches file names), in the listing's order.
std::vector<const ListedFile*> matching(const FolderListing& listing,
                                        const std::vector<std::string>& patterns);

// What the history page shows of one archive.
struct ArchiveText {
  std::string preview;
  std::string story_line;
};

// Enough for the two report folders of each candidate layout.
inline constexpr std::size_t MAX_FOLDERS = 16;
// Enough for the few results that the pages make from the listings.
inline constexpr std::size_t MAX_DERIVED = 16;
// Ten years of daily and weekly archives fit several times over.
inline constexpr std::size_t MAX_TEXTS = 20000;

// The cache of one application, shared by its request threads. Nothing is read or watched
// while `mutex` is held, apart from asking a watch whether its folder changed.
struct ArchiveCache {
  // Starts a folder's watch; tests put fakes in.
  std::function<platform::FolderChanged(const std::filesystem::path&)> watch_folder =
      platform::watch_folder;
  std::size_t max_folders = MAX_FOLDERS;
  std::size_t max_texts = MAX_TEXTS;
  std::size_t max_derived = MAX_DERIVED;

  struct Folder {
    platform::FolderChanged changed;
    std::shared_ptr<const FolderListing> listing;
    std::uint64_t used = 0;
  };
  struct Text {
    std::uintmax_t size = 0;
    double modified = 0;
    ArchiveText text;
    std::uint64_t used = 0;
  };
  struct Derived {
    std::vector<std::shared_ptr<const FolderListing>> from;
    std::shared_ptr<const void> value;
    std::uint64_t used = 0;
  };

  std::mutex mutex;
  std::unordered_map<std::string, Folder> folders;  // by path
  std::unordered_map<std::string, Text> texts;      // by path
  std::unordered_map<std::string, Derived> derived;
  std::uint64_t clock = 0;  // orders uses, for eviction
};

// Returns the listing of `dir`: the one kept from an earlier call while the folder's watch has
// seen no change, else read anew and kept when the folder can be watched (a missing folder
// cannot, and is looked at on every call). Never throws.
std::shared_ptr<const FolderListing> list_folder(ArchiveCache& cache,
                                                 const std::filesystem::path& dir);

// Returns the texts of `file`: the ones kept while its size and modification time are those
// they were read with, else `read(file.path)`, kept. A file whose size or time is unknown is
// read every time. Throws what `read` throws, keeping nothing.
ArchiveText archive_text(ArchiveCache& cache, const ListedFile& file,
                         const std::function<ArchiveText(const std::filesystem::path&)>& read);

// Drops the least recently used results beyond the cache's bound; `mutex` must be held.
void _evict_derived(ArchiveCache& cache);

// Returns the result kept under `key` when it was made from exactly the listings `from` (the
// same objects, which list_folder hands out again while their folders are unchanged), else
// `make()`, kept. `key` must name everything else the result depends on. A null listing stands
// for a folder that is not listed. Throws what `make` throws, keeping nothing.
template <class T, class Make>
std::shared_ptr<const T> derived(ArchiveCache& cache, const std::string& key,
                                 const std::vector<std::shared_ptr<const FolderListing>>& from,
                                 Make make) {
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto kept = cache.derived.find(key);
    if (kept != cache.derived.end() && kept->second.from == from) {
      kept->second.used = ++cache.clock;
      return std::static_pointer_cast<const T>(kept->second.value);
    }
  }
  auto value = std::make_shared<const T>(make());
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.derived[key] = {from, value, ++cache.clock};
  _evict_derived(cache);
  return value;
}

}  // namespace hushlog::ui::archive_cache
