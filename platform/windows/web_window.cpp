#include "platform/web_window.h"

// <objbase.h> and <shellapi.h> need the types of <windows.h> first.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <cstdint>
#include <iostream>

#include "platform/stop_signal.h"
#include "platform/windows/win32.h"

namespace platform {

// No web view component can be built against here, so the user's default browser shows the
// page and the program's console stands for the window: the dashboard is served until the user
// presses Ctrl+C or closes the console. The interface stays that of a window, so that a web view
// can take this place without its callers changing.
void run_web_window(const WebWindowOptions& options) {
  std::wstring title = win32::widen(options.title);
  SetConsoleTitleW(title.c_str());
  // The shell may hand the address to a handler that uses COM on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HINSTANCE opened = ShellExecuteW(nullptr, L"open", win32::widen(options.url).c_str(), nullptr,
                                   nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success with a value above 32.
  if (reinterpret_cast<std::intptr_t>(opened) > 32) {
    std::cout << options.title << " is showing in your web browser at " << options.url << "\n";
  } else {
    std::cout << "The web browser could not be opened (" << win32::error_text(GetLastError())
              << "). Open " << options.url << " in your web browser to see " << options.title
              << ".\n";
  }
  std::cout << "Press Ctrl+C or close this window to stop " << options.title << "." << std::endl;
  wait_for_stop_signal();
}

}  // namespace platform
