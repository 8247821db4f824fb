#include "platform/stop_signal.h"

#include <pthread.h>
#include <signal.h>

namespace platform {

namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void prepare_stop_signals() {
  // Blocked here, the signals stay pending until sigwait takes them; threads inherit the mask,
  // so none of them is interrupted in a system call instead.
  sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_stop_signal() {
  sigset_t set = stop_signals();
  int received = 0;
  while (sigwait(&set, &received) != 0) {
  }
}

}  // namespace platform
