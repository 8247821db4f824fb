/*
 * Shared Win32 helpers: UTF-8 and UTF-16 conversion, readable system error messages, throwing
 * those errors with a context, and starting Winsock once per process.
 */
#include "platform/windows/win32.h"

#include <winsock2.h>

#include "platform/error.h"

namespace platform::win32 {

// Conversion uses two calls: the first asks for the output size, the second fills the string.
std::wstring widen(std::string_view text) {
  // Empty text returns early, because a zero-length input makes the conversion report failure.
  if (text.empty()) return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

std::string error_text(DWORD code) {
  wchar_t* message = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // If no system message exists for the code, the number itself is reported.
  if (length == 0 || message == nullptr) return "Windows error " + std::to_string(code);
  std::wstring text(message, length);
  LocalFree(message);
  // System messages end with ".\r\n"; the caller's message goes on after them.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return narrow(text);
}

void throw_error(const std::string& context, DWORD code) {
  throw hushlog::Error(context + ": " + error_text(code));
}

void start_winsock(const std::string& context) {
  // The lambda runs once, on the first call, and its result is kept. A failed start is never
  // retried, so every later call throws the same error.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw hushlog::Error(context + ": Winsock did not start");
}

}  // namespace platform::win32
