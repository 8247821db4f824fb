// The hushlog engine command line: a thin shell around hushlog::cli::main.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "hushlog/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return hushlog::cli::main(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "hushlog: " << e.what() << std::endl;
    return 1;
  }
}
