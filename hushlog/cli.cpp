#include "hushlog/cli.h"

#include <iostream>

namespace hushlog::cli {

int main(const std::vector<std::string>&, std::ostream&, std::ostream&) { return 0; }

}  // namespace hushlog::cli
