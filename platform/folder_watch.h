// Tells whether anything in a folder changed, so that what was read from it can be kept until
// it does.
#pragma once

#include <filesystem>
#include <functional>

namespace platform {

// Answers whether the watched folder changed since the watch began. Once it answers true it
// keeps answering true; a new watch starts afresh. Not to be called from two threads at once.
using FolderChanged = std::function<bool()>;

// Starts watching the folder `dir`: an entry created, removed, renamed, written to or changed in
// size, time or attributes, and the folder itself removed or renamed, count as changes. A change
// is seen by the next call of the answer, never later. Returns an empty function when the
// system cannot watch the folder (it is missing, or a limit on watches is reached); the caller
// then reads the folder every time. Never throws.
FolderChanged watch_folder(const std::filesystem::path& dir);

}  // namespace platform
