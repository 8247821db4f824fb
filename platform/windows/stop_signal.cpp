#include "platform/stop_signal.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

std::mutex stop_mutex;
std::condition_variable stop_requested;
bool stopped = false;

BOOL WINAPI on_console_event(DWORD) {
  {
    std::lock_guard<std::mutex> lock(stop_mutex);
    stopped = true;
  }
  stop_requested.notify_all();
  return TRUE;
}

}  // namespace

void prepare_stop_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void wait_for_stop_signal() {
  std::unique_lock<std::mutex> lock(stop_mutex);
  stop_requested.wait(lock, [] { return stopped; });
}

}  // namespace platform
