/*
 * Caches folder listings and archive texts between requests, with least-recently-used eviction.
 * list_folder and archive_text check the cache under the mutex, do their file work unlocked, then
 * lock again to store, so two threads may read the same thing at once and the later store wins.
 * Every hit or store takes the next value of the shared clock, so use stamps within a map are
 * distinct, which lets evict drop an exact count.
 */
#include "ui/archive_cache.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/file_time.h"
#include "ui/file_names.h"

namespace hushlog::ui::archive_cache {

namespace fs = std::filesystem;

namespace {

// Through the platform, which keeps the fraction of a second on Windows too.
std::optional<double> modification_time(const fs::directory_entry& entry) {
  return platform::modification_time(entry.path());
}

// Drops the least recently used tenth of `items` once it holds more than `limit`.
template <class Map>
void evict(Map& items, std::size_t limit) {
  if (items.size() <= limit) return;
  std::vector<std::uint64_t> uses;
  uses.reserve(items.size());
  for (const auto& item : items) uses.push_back(item.second.used);
  // Trims to the limit and a tenth below it, so the next few inserts do not evict again: with
  // limit 16 and 17 items, drop is 1 + 1 = 2, leaving 15.
  std::size_t drop = items.size() - limit + limit / 10;
  // After nth_element, index drop - 1 holds the drop-th smallest stamp; as stamps are distinct,
  // erasing every stamp at or below it removes exactly drop entries.
  std::nth_element(uses.begin(), uses.begin() + (drop - 1), uses.end());
  std::uint64_t cutoff = uses[drop - 1];
  for (auto it = items.begin(); it != items.end();) {
    it = it->second.used <= cutoff ? items.erase(it) : std::next(it);
  }
}

}  // namespace

FolderListing read_folder(const fs::path& dir, bool with_stamps) {
  FolderListing listing;
  // The pattern "*" has an empty suffix, so every UTF-8 name is listed; a listing error stops the
  // loop but keeps the entries already read.
  for (NamedEntry& found : list_named_files(dir, {"*"}, listing.error)) {
    ListedFile file{std::move(found.name), path_utf8(found.entry.path().stem()),
                    found.entry.path(),    false,
                    std::nullopt,          std::nullopt};
    std::error_code error;
    file.is_file = found.entry.is_regular_file(error);
    if (with_stamps && file.is_file) {
      std::uintmax_t size = found.entry.file_size(error);
      if (!error) file.size = size;
    }
    if (with_stamps) file.modified = modification_time(found.entry);
    listing.files.push_back(std::move(file));
  }
  // std::string orders by unsigned bytes, which for UTF-8 is code-point order.
  std::sort(listing.files.begin(), listing.files.end(),
            [](const ListedFile& a, const ListedFile& b) { return a.name > b.name; });
  return listing;
}

std::vector<const ListedFile*> matching(const FolderListing& listing,
                                        const std::vector<std::string>& patterns) {
  std::vector<const ListedFile*> out;
  for (const ListedFile& file : listing.files) {
    bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
      // substr(1) skips each pattern's leading "*".
      return matches_suffix_pattern(file.name, std::string_view(pattern).substr(1));
    });
    if (matches) out.push_back(&file);
  }
  return out;
}

std::shared_ptr<const FolderListing> list_folder(ArchiveCache& cache, const fs::path& dir) {
  const std::string key = path_utf8(dir);
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto kept = cache.folders.find(key);
    // Handing back the same shared object while the folder is unchanged is what lets derived
    // results match their sources by identity.
    if (kept != cache.folders.end() && !kept->second.changed()) {
      kept->second.used = ++cache.clock;
      return kept->second.listing;
    }
  }
  // Watched before it is read: a change made while it is read shows at the next call.
  platform::FolderChanged changed = cache.watch_folder(dir);
  auto listing = std::make_shared<const FolderListing>(read_folder(dir));
  std::lock_guard<std::mutex> lock(cache.mutex);
  // A folder that cannot be watched or listed is not kept, and any older entry is dropped, so the
  // next call reads it again.
  if (!changed || listing->error) {
    cache.folders.erase(key);
    return listing;
  }
  cache.folders[key] = {std::move(changed), listing, ++cache.clock};
  evict(cache.folders, cache.max_folders);
  return listing;
}

ArchiveText archive_text(ArchiveCache& cache, const ListedFile& file,
                         const std::function<ArchiveText(const fs::path&)>& read) {
  // Without both stamps there is nothing to check a kept text against.
  if (!file.size || !file.modified) return read(file.path);
  const std::string key = path_utf8(file.path);
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto kept = cache.texts.find(key);
    if (kept != cache.texts.end() && kept->second.size == *file.size &&
        kept->second.modified == *file.modified) {
      kept->second.used = ++cache.clock;
      return kept->second.text;
    }
  }
  // If read throws here, nothing is stored.
  ArchiveText text = read(file.path);
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.texts[key] = {*file.size, *file.modified, text, ++cache.clock};
  evict(cache.texts, cache.max_texts);
  return text;
}

void _evict_derived(ArchiveCache& cache) { evict(cache.derived, cache.max_derived); }

}  // namespace hushlog::ui::archive_cache
