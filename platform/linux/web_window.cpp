#include "platform/web_window.h"

#include <dlfcn.h>
#include <signal.h>

#include <string>

#include "platform/executable.h"
#include "platform/linux/web_window_module.h"

namespace platform {

void run_web_window(const WebWindowOptions& options) {
  // The module sits beside the executable in a build tree and in an installed folder alike.
  const std::string module = (executable_path().parent_path() / HUSHLOG_WEB_WINDOW_MODULE).string();
  // Never unloaded: the toolkit it brings in cannot be unloaded safely.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw hushlog::Error("cannot load the window module '" + module + "': " + dlerror());
  }
  auto run = reinterpret_cast<HushlogRunWebWindow>(dlsym(handle, gtk_window::ENTRY_POINT));
  if (run == nullptr) {
    throw hushlog::Error("cannot load the window module '" + module + "': no entry point " +
                         gtk_window::ENTRY_POINT);
  }

  // A program may block the stop signals to wait for them on one thread; while the window is open
  // its event loop takes them instead, and the page processes it starts inherit them unblocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);

  char message[512] = "";
  const int result = run(options.title.c_str(), options.url.c_str(), options.width, options.height,
                         message, sizeof message);
  if (result == HUSHLOG_WEB_WINDOW_NO_DISPLAY) {
    throw NoDisplayError(std::string("cannot open the window: ") + message);
  }
  if (result != HUSHLOG_WEB_WINDOW_CLOSED) {
    throw hushlog::Error(std::string("cannot open the window: ") + message);
  }
}

}  // namespace platform
