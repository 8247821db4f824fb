// Shared pieces of the Windows implementations: text conversion and Win32 error messages.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

// Returns `text` (UTF-8) as UTF-16 for the wide Win32 functions.
std::wstring widen(std::string_view text);

// Returns the UTF-16 `text` as UTF-8.
std::string narrow(std::wstring_view text);

// Returns the system's description of the Win32 error `code` (from GetLastError).
std::string error_text(DWORD code);

// Throws hushlog::Error with the message "{context}: {system's description of code}".
[[noreturn]] void throw_error(const std::string& context, DWORD code);

// Starts Winsock once per process, before the first socket call. Throws hushlog::Error with
// `context` when it does not start.
void start_winsock(const std::string& context);

}  // namespace platform::win32
