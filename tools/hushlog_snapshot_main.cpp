// Takes one snapshot: collectors, the daily and weekly engine runs and the report archives.
// Runs from a build tree (development) or an installed folder (packaged), so it can be
// scheduled either way.
#include <exception>
#include <iostream>

#include "ui/paths.h"
#include "ui/snapshot.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    // Nothing is configured on the command line; a stray word is more likely a mistake than a
    // wish for a snapshot.
    std::cerr << "usage: hushlog-snapshot\nhushlog-snapshot: error: unrecognized arguments:";
    for (int i = 1; i < argc; ++i) std::cerr << ' ' << argv[i];
    std::cerr << std::endl;
    return 2;
  }
  try {
    hushlog::ui::snapshot::generate_snapshot(hushlog::ui::paths::process_layout());
    return 0;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "hushlog-snapshot: " << e.what() << std::endl;
    return 1;
  } catch (...) {
    std::cout.flush();
    std::cerr << "hushlog-snapshot: unknown error" << std::endl;
    return 1;
  }
}
