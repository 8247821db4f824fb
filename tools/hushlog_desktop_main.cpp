// The desktop program: serves the dashboard on the loopback address and shows it in a window.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/run_desktop.h"

int main(int argc, char** argv) {
  int status = hushlog::desktop::run_desktop(std::vector<std::string>(argv + 1, argv + argc));
  // Ends at once: a snapshot or server thread still running is not waited for.
  std::fflush(nullptr);
  std::_Exit(status);
}
