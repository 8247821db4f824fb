// Reads and writes UTF-8 text files with the platform's line ending.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace hushlog {

// Returns `path` as UTF-8 text, for messages and for SQLite, which takes file names in UTF-8.
// path::string() goes through the ANSI code page on Windows and throws for a name it cannot spell.
std::string path_utf8(const std::filesystem::path& path);

// The largest text file read: beyond any report, state or input file the programs meet, and
// small enough that holding it cannot exhaust a desktop's memory.
inline constexpr std::uintmax_t MAX_TEXT_FILE_SIZE = std::uintmax_t{1} << 30;

// Returns the content of `path` with every CR LF and lone CR turned into LF. Throws Error
// "cannot read {what} '{path}': {problem}" when the file is missing, unreadable, larger than
// MAX_TEXT_FILE_SIZE or not UTF-8.
std::string read_text_file(const std::filesystem::path& path, std::string_view what);

// Writes `content` to `path`, with each LF written as the platform's line ending, by replacing
// the file in one step: a reader or a killed run finds the old content or the new content whole,
// and a failed write leaves the old file as it was. The directory must exist. Throws Error
// "cannot write {what} '{path}': {problem}".
void write_text_file(const std::filesystem::path& path, std::string_view content,
                     std::string_view what);

// Appends `content` to `path` (created when missing) with each LF written as the platform's
// line ending. Throws Error "cannot write {what} '{path}': {problem}".
void append_text_file(const std::filesystem::path& path, std::string_view content,
                      std::string_view what);

}  // namespace hushlog
