// Reads daily and weekly Markdown reports back into story lines and suggested actions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/archive_cache.h"
#include "ui/models.h"
#include "ui/paths.h"

namespace hushlog::ui::reader {

// Reports the engine writes hold a few kilobytes; a file larger than this (a runaway copy, a
// wrong file) is not read: its story is the line of _refused_story instead.
inline constexpr std::uintmax_t MAX_REPORT_BYTES = 4 * 1024 * 1024;

// What one report file yields.
struct ReportContent {
  std::vector<std::string> story_lines;
  std::vector<std::string> suggested_actions;
  // The report's title: its first line when that is a single "#" heading, without the "#" and
  // trimmed ("Hushlog Daily Report — 2024-05-10"); "" otherwise.
  std::string title;
};

// Returns the story ("Today’s Story", or the fallback) and the cleaned actions of the daily
// report at `path`; a missing file gives two empty lists, a file larger than MAX_REPORT_BYTES the
// one story line of _refused_story and no action. Throws Error when the file exists but cannot
// be read or is not UTF-8.
ReportContent load_daily_report(const std::filesystem::path& path);

// Returns the same for the weekly report at `path`, with the header "Week’s Story".
ReportContent load_weekly_report(const std::filesystem::path& path);

// Returns the bundle for the home page of `layout`. The current stories and actions come from
// the runtime root's daily_report.md and weekly_report.md, which every snapshot writes, or from
// the resource directory's Data copies while those do not exist. A selected day or week that is
// the key of an archived report (the runtime root's Data/reports folders first, then the
// resource Data/*_archive folders) supplies that report's instead; any other selection reads
// nothing. The archive keys are those of both folders, newest first; the selection travels on
// unchanged, and the bundle tells whether each selection was found and which titles the
// reports read have. With `cache`, the archive folders are listed through it. Throws Error when
// a report that is read exists but cannot be read or is not UTF-8.
NarrativeBundle load_narratives_from_reports(const paths::Layout& layout,
                                             std::optional<std::string> selected_day = {},
                                             std::optional<std::string> selected_week = {},
                                             archive_cache::ArchiveCache* cache = nullptr);

// Steps named for tests.
std::string _refused_story(const std::filesystem::path& path);
std::string _read_text(const std::filesystem::path& path);
std::vector<std::string> _normalize_lines(std::string_view text);
std::vector<std::string> _extract_section_lines(std::string_view text, std::string_view header);
std::vector<std::string> _clean_actions(const std::vector<std::string>& actions);

}  // namespace hushlog::ui::reader
