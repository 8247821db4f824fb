// A desktop window that shows one web page and runs the window system's event loop.
#pragma once

#include <string>

#include "platform/error.h"

namespace platform {

// What the window shows and how large it opens, in the window system's units.
struct WebWindowOptions {
  std::string title;
  std::string url;
  int width = 0;
  int height = 0;
};

// The window could not be opened because there is no display to open it on (no graphical
// session, or one that cannot be reached).
class NoDisplayError : public hushlog::Error {
 public:
  using hushlog::Error::Error;
};

// Opens a window with `options`, loads its URL and runs the event loop on the calling thread,
// which must be the main thread; returns once the user has closed the window, or once the process
// was asked to stop (SIGINT, SIGTERM; the calling thread takes them while the window is open).
// Where no web view can be built in (Windows), the default browser is handed the URL and the
// program's console stands for the window: it returns on Ctrl+C or when the console is closed,
// and needs prepare_stop_signals first. Throws NoDisplayError when there is no display, and
// hushlog::Error when the window or its web view cannot be created.
void run_web_window(const WebWindowOptions& options);

}  // namespace platform
