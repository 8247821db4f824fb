#include "platform/web_window.h"

namespace platform {

// To fill in on Windows: create a top-level window of options.width by options.height with
// the title, host a WebView2 controller in it, navigate it to options.url and run the message
// loop until WM_DESTROY. Throw NoDisplayError when no interactive desktop is available (a
// service session), and hushlog::Error when the WebView2 runtime is missing or the controller
// cannot be created. Until then the desktop program serves the dashboard with --no-window.
void run_web_window(const WebWindowOptions&) {
  throw hushlog::Error("cannot open the window: the Windows web view is not built yet");
}

}  // namespace platform
