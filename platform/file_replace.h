// Replaces a file in one step, so that a reader sees its old content or its new content whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` into a new temporary file beside `target`, forces it to the disk and renames it
// over `target` (through a symbolic link, onto the file it names). A reader, or a run killed at
// any moment, finds the old file or the new one, never a cut one. Removes first what an earlier,
// killed replacement of `target` left behind. A device or a pipe (such as /dev/null) is written
// in place. Throws hushlog::Error "{context}: {problem}" when a step fails, after removing its
// temporary file: `target` is then unchanged. The folder must exist.
void replace_file(const std::filesystem::path& target, std::string_view bytes,
                  const std::string& context);

// Returns true when `file_name` has the form of replace_file's temporary files,
// ".{target's name}.tmp-{eight hex digits}". No report pattern ("*.md", "*.txt") matches it.
bool is_replacement_temporary(std::string_view file_name);

// Removes the temporary files of replace_file that a killed run left in `dir`: all of them, or
// only those of the file named `target_name` when it is given. Never throws; a file that cannot
// be removed stays.
void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view target_name = {});

// Steps of replace_file, one implementation per system.

// Creates a fresh temporary file for `target` (named by _temporary_name), writes `bytes` into it,
// forces them to the disk and closes it; with the target's permissions where it has some.
// Returns its path. Throws hushlog::Error "{context}: {problem}" after removing it.
std::filesystem::path _write_temporary(const std::filesystem::path& target, std::string_view bytes,
                                       const std::string& context);

// Renames `temporary` over `target` and makes the rename durable. Throws hushlog::Error
// "{context}: {problem}" after removing `temporary`.
void _rename_over(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  const std::string& context);

// Returns a new random temporary file name for the file named `target_name`.
std::string _temporary_name(std::string_view target_name);

}  // namespace platform
