#include "platform/stop_signal.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

std::mutex stop_mutex;
std::condition_variable stop_requested;
bool stopped = false;

// Runs on a thread the system starts for each event, and never returns: Windows ends the process
// as soon as a handler returns from a close, logoff or shutdown event, which could cut the main
// thread's cleanup short, and a handler thread ending on its own races the main thread's exit.
// The main thread's exit ends this thread with the rest.
BOOL WINAPI on_console_event(DWORD) {
  {
    std::lock_guard<std::mutex> lock(stop_mutex);
    stopped = true;
  }
  stop_requested.notify_all();
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void prepare_stop_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void wait_for_stop_signal() {
  std::unique_lock<std::mutex> lock(stop_mutex);
  stop_requested.wait(lock, [] { return stopped; });
}

}  // namespace platform
