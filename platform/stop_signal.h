// Waiting for the user or the system to ask a console program to stop (Ctrl+C, termination).
#pragma once

namespace platform {

// Routes the stop requests to wait_for_stop_signal. Call it on the main thread before starting
// any other thread, so that every thread started later leaves the requests to the main thread.
void prepare_stop_signals();

// Blocks until a stop request arrives (SIGINT or SIGTERM; Ctrl+C, Ctrl+Break or closing the
// console on Windows). Needs prepare_stop_signals first.
void wait_for_stop_signal();

}  // namespace platform
