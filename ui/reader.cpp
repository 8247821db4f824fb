#include "ui/reader.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "hushlog/text/text_file.h"
#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "ui/report_lines.h"

namespace hushlog::ui::reader {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view DAILY_HEADER = "Today\u2019s Story";
constexpr std::string_view WEEKLY_HEADER = "Week\u2019s Story";
constexpr std::string_view ACTIONS_HEADER = "Suggested Actions";

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct ContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// A character class of exactly the code points that trimming removes, so that the header match
// and the trimmed lines agree on what white space is. `with_lf` false leaves out LF, for runs
// that must stay on one line.
std::string space_class(bool with_lf) {
  std::string out = "[";
  UChar32 start = -1;
  auto close = [&](UChar32 end) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "\\x{%X}-\\x{%X}", static_cast<unsigned>(start),
                  static_cast<unsigned>(end));
    out += buffer;
    start = -1;
  };
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    bool in = is_space(static_cast<char32_t>(c)) && (with_lf || c != '\n');
    if (in && start < 0) start = c;
    if (!in && start >= 0) close(c - 1);
  }
  if (start >= 0) close(0x10FFFF);
  return out + "]";
}

const std::string& space() {
  static const std::string pattern = space_class(true);
  return pattern;
}

const std::string& line_space() {
  static const std::string pattern = space_class(false);
  return pattern;
}

// Writes `text` into a pattern as a fixed text: ASCII letters and digits as themselves, every
// other code point as an \x{...} escape, so no character of it can act as pattern syntax.
std::string quote(std::string_view text) {
  std::string out;
  int32_t i = 0;
  const auto n = static_cast<int32_t>(text.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    if (c < 0) throw Error("report header: not valid UTF-8");
    if (c < 0x80 && std::isalnum(static_cast<unsigned char>(c))) {
      out += static_cast<char>(c);
    } else {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

Code compile(const std::string& pattern) {
  std::unique_ptr<pcre2_compile_context, ContextFree> context(
      pcre2_compile_context_create(nullptr));
  // Lines start only after LF: the reader turns CR LF and lone CR into LF as it reads.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset,
                          context.get()));
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw Error("report section pattern: " + std::string(reinterpret_cast<char*>(message)));
  }
  return code;
}

// Returns the [start, end) of the first match at or after `from`, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> find(const pcre2_code* code,
                                                        std::string_view text, std::size_t from) {
  MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                       data.get(), nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(rc, message, sizeof message);
    throw Error("report section: " + std::string(reinterpret_cast<char*>(message)));
  }
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  return std::make_pair(static_cast<std::size_t>(ovector[0]), static_cast<std::size_t>(ovector[1]));
}

// A header line may begin after blank lines; anchoring the leading run to the hashes' own line
// finds the same header line and the same end, and keeps a long run of blank lines from being
// rescanned once per line.
Code header_pattern(std::string_view header) {
  return compile("^" + line_space() + "*#{2,}" + space() + "*" + quote(header) + space() + "*$");
}

const pcre2_code* section_end_pattern() {
  static const Code code = compile("^" + line_space() + "*#{2,}" + space());
  return code.get();
}

// Removes one leading "-" or "*" bullet marker followed by white space from a trimmed line.
std::string strip_bullet(const std::string& line) {
  if (line.empty() || (line[0] != '-' && line[0] != '*')) return line;
  int32_t i = 1;
  const auto n = static_cast<int32_t>(line.size());
  UChar32 c = -1;
  if (i < n) U8_NEXT(line.data(), i, n, c);
  if (c < 0 || !is_space(static_cast<char32_t>(c))) return line;
  return trim(std::string_view(line).substr(1));
}

// The text after a first line "# Title", or "" when the first line is no such heading.
std::string title_of(std::string_view text) {
  std::string title;
  for_each_report_line(text, [&](std::string&& line) {
    if (line.size() > 2 && line[0] == '#' && (line[1] == ' ' || line[1] == '\t')) {
      title = trim(line.substr(2));
    }
    return false;
  });
  return title;
}

bool is_oversized(const fs::path& path) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(path, error);
  return !error && size > MAX_REPORT_BYTES;
}

// The story of a report: its story section, or failing that every line not starting with "#".
ReportContent load_report(const fs::path& path, std::string_view story_header) {
  // Read whole, such a file would hold the page and the server's memory for nothing.
  if (is_oversized(path)) return ReportContent{{_refused_story(path)}, {}, ""};
  std::string text = _read_text(path);
  ReportContent content;
  content.title = title_of(text);
  content.story_lines = _extract_section_lines(text, story_header);
  if (content.story_lines.empty()) {
    for_each_report_line(text, [&](std::string&& line) {
      if (line[0] != '#') content.story_lines.push_back(std::move(line));
      return true;
    });
  }
  content.suggested_actions = _clean_actions(_extract_section_lines(text, ACTIONS_HEADER));
  return content;
}

const std::vector<std::string> REPORT_PATTERNS = {"*.md"};

// The listing of an archive folder, whose "*.md" entries are the archived reports, each with its
// name without the last extension as its key.
using Archives = std::shared_ptr<const archive_cache::FolderListing>;

// Lists the archives of `dir`, through `cache` when there is one. A folder that is missing or
// cannot be listed has none.
Archives list_archives(const fs::path& dir, archive_cache::ArchiveCache* cache) {
  if (cache) return archive_cache::list_folder(*cache, dir);
  return std::make_shared<const archive_cache::FolderListing>(
      archive_cache::read_folder(dir, false));
}

// The current report: the runtime root's copy when it exists, else the resource one.
fs::path current_report(const fs::path& runtime_copy, const fs::path& resource_copy) {
  std::error_code error;
  bool exists = fs::exists(runtime_copy, error);
  if (error)
    throw Error("cannot examine report '" + path_utf8(runtime_copy) + "': " + error.message());
  return exists ? runtime_copy : resource_copy;
}

// The file that a selection names: a listed archive whose key equals it exactly. Only names
// that the folders list can be chosen, so no selection reaches a file outside them.
const fs::path* selected_archive(const std::optional<std::string>& selection,
                                 const Archives& snapshot_archives,
                                 const Archives& resource_archives) {
  if (!selection) return nullptr;
  for (const Archives* archives : {&snapshot_archives, &resource_archives}) {
    for (const archive_cache::ListedFile* file :
         archive_cache::matching(**archives, REPORT_PATTERNS)) {
      if (file->is_file && file->stem == *selection) return &file->path;
    }
  }
  return nullptr;
}

// The listing that the keys of `archives` are made from, for keeping them; a folder that is
// missing counts as no listing.
Archives source_of(const Archives& archives) {
  return archives->error && archives->files.empty() ? nullptr : archives;
}

std::vector<std::string> keys_newest_first(const Archives& a, const Archives& b) {
  std::vector<std::string> keys;
  for (const Archives* archives : {&a, &b}) {
    for (const archive_cache::ListedFile* file :
         archive_cache::matching(**archives, REPORT_PATTERNS)) {
      keys.push_back(file->stem);
    }
  }
  // std::string orders by unsigned bytes, which for UTF-8 is code-point order. A listing that
  // comes sorted by name mostly gives sorted keys already.
  if (!std::is_sorted(keys.begin(), keys.end(), std::greater<>())) {
    std::sort(keys.begin(), keys.end(), std::greater<>());
  }
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace

std::string _read_text(const fs::path& path) {
  std::error_code error;
  bool exists = fs::exists(path, error);
  if (error) throw Error("cannot read report '" + path_utf8(path) + "': " + error.message());
  if (!exists) return {};
  return read_text_file(path, "report");
}

std::string _refused_story(const fs::path& path) {
  return "This report was not read: '" + path_utf8(path.filename()) + "' is larger than the " +
         std::to_string(MAX_REPORT_BYTES / (1024 * 1024)) +
         " MB a report may have. It may need review.";
}

std::vector<std::string> _normalize_lines(std::string_view text) {
  std::vector<std::string> lines;
  for_each_report_line(text, [&](std::string&& line) {
    lines.push_back(std::move(line));
    return true;
  });
  return lines;
}

std::vector<std::string> _extract_section_lines(std::string_view text, std::string_view header) {
  if (text.empty()) return {};
  Code pattern = header_pattern(header);
  auto header_match = find(pattern.get(), text, 0);
  if (!header_match) return {};
  std::size_t body_start = header_match->second;
  auto end_match = find(section_end_pattern(), text, body_start);
  std::size_t body_end = end_match ? end_match->first : text.size();
  std::vector<std::string> lines;
  for_each_report_line(text.substr(body_start, body_end - body_start), [&](std::string&& line) {
    std::string stripped = strip_bullet(line);
    if (!stripped.empty()) lines.push_back(std::move(stripped));
    return true;
  });
  return lines;
}

std::vector<std::string> _clean_actions(const std::vector<std::string>& actions) {
  std::vector<std::string> out;
  for (const std::string& action : actions) {
    std::string trimmed = trim(action);
    if (trimmed.empty()) continue;
    std::string lower = to_lower(trimmed);
    if (lower == "none" || lower == "- none") continue;
    out.push_back(std::move(trimmed));
  }
  return out;
}

ReportContent load_daily_report(const fs::path& path) { return load_report(path, DAILY_HEADER); }

ReportContent load_weekly_report(const fs::path& path) { return load_report(path, WEEKLY_HEADER); }

NarrativeBundle load_narratives_from_reports(const paths::Layout& layout,
                                             std::optional<std::string> selected_day,
                                             std::optional<std::string> selected_week,
                                             archive_cache::ArchiveCache* cache) {
  const paths::Locations at = paths::locations(layout);
  Archives snapshot_days = list_archives(at.daily_reports_dir, cache);
  Archives resource_days = list_archives(at.daily_archive_dir, cache);
  Archives snapshot_weeks = list_archives(at.weekly_reports_dir, cache);
  Archives resource_weeks = list_archives(at.weekly_archive_dir, cache);

  const fs::path* day_file = selected_archive(selected_day, snapshot_days, resource_days);
  const fs::path* week_file = selected_archive(selected_week, snapshot_weeks, resource_weeks);
  ReportContent daily = load_daily_report(
      day_file ? *day_file : current_report(at.runtime_daily_report, at.daily_report_path));
  ReportContent weekly = load_weekly_report(
      week_file ? *week_file : current_report(at.runtime_weekly_report, at.weekly_report_path));

  NarrativeBundle bundle;
  bundle.todays_story = std::move(daily.story_lines);
  bundle.weeks_story = std::move(weekly.story_lines);
  std::vector<std::string> actions = std::move(daily.suggested_actions);
  actions.insert(actions.end(), weekly.suggested_actions.begin(), weekly.suggested_actions.end());
  bundle.suggested_actions = _clean_actions(actions);
  bundle.source_note = SOURCE_NOTE;
  auto keys = [cache, &at](const char* what, const Archives& snapshot, const Archives& resource) {
    if (!cache) return keys_newest_first(snapshot, resource);
    // Years of archives: the keys are made again only when a folder changed.
    std::string key =
        std::string(what) + "\n" + path_utf8(at.runtime_data_dir) + "\n" + path_utf8(at.data_dir);
    return *archive_cache::derived<std::vector<std::string>>(
        *cache, key, {source_of(snapshot), source_of(resource)},
        [&] { return keys_newest_first(snapshot, resource); });
  };
  bundle.available_days = keys("days", snapshot_days, resource_days);
  bundle.selected_day = std::move(selected_day);
  bundle.available_weeks = keys("weeks", snapshot_weeks, resource_weeks);
  bundle.selected_week = std::move(selected_week);
  bundle.day_found = day_file != nullptr;
  bundle.week_found = week_file != nullptr;
  bundle.daily_title = std::move(daily.title);
  bundle.weekly_title = std::move(weekly.title);
  return bundle;
}

}  // namespace hushlog::ui::reader
