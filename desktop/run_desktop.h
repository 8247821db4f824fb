// The desktop program: serves the dashboard on the loopback address and shows it.
#pragma once

#include <string>
#include <vector>

namespace hushlog::desktop {

// Runs the desktop program with `args` (without the program name): "--no-window" serves the
// dashboard until SIGINT or SIGTERM, printing its address first; "--port N" serves on port N
// instead of a free one (0 asks for a free one). Either way the window and the printed address
// use the port the server was bound to. Returns the exit status: 0 after serving or help, 1 when
// the dashboard cannot be served or shown, 2 after an argument error.
int run_desktop(const std::vector<std::string>& args);

}  // namespace hushlog::desktop
