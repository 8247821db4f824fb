// The entry point of the GTK web-window module, shared by the module and its loader.
#pragma once

#include <cstddef>

// The window code lives in a shared module of its own that is loaded only when a window opens:
// linking the web view into the program maps some 45 MB of libraries at start-up, which a
// program serving the dashboard without a window would carry for nothing.
extern "C" {

// The results of the entry point.
enum HushlogWebWindowResult {
  HUSHLOG_WEB_WINDOW_CLOSED = 0,      // the window ran and the user closed it
  HUSHLOG_WEB_WINDOW_NO_DISPLAY = 1,  // there is no display to open a window on
  HUSHLOG_WEB_WINDOW_FAILED = 2,      // the window could not be created; see the message
};

// Opens the window, runs the event loop until it is closed and returns one of the results above.
// On failure, writes a NUL-terminated message of at most `message_size` bytes to `message`.
using HushlogRunWebWindow = int (*)(const char* title, const char* url, int width, int height,
                                    char* message, std::size_t message_size);
}

namespace platform::gtk_window {

// The name the module exports its HushlogRunWebWindow entry under.
inline constexpr const char* ENTRY_POINT = "hushlog_run_web_window";

}  // namespace platform::gtk_window
