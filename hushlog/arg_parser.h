// A small table-driven command-line option parser with generated usage and help texts.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hushlog::arg_parser {

// One long option ("--events"); flags take no value. The help text may be empty.
struct OptionSpec {
  std::string name;  // without the leading dashes
  bool takes_value = false;
  std::string help;
};

// What the arguments asked for. `values` holds the last value of each value option given,
// keyed by name; `flags` the flags given. `error` names the problem when `outcome` is kError.
struct ParsedArgs {
  enum class Outcome { kRun, kHelp, kError };
  Outcome outcome = Outcome::kRun;
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;
  std::string error;
};

// Parses `args` against `options` (plus -h/--help). Every argument is classified before any
// is acted on, so an ambiguous prefix is reported even when help was also asked for. A long
// option may be shortened to any unambiguous prefix; a value follows as the next argument or
// after "="; positional arguments are errors. Never throws.
ParsedArgs parse(const std::vector<OptionSpec>& options, const std::vector<std::string>& args);

// Returns the usage text ("usage: {program} [-h] [--events EVENTS] ..."), wrapped at 78
// columns, ending with a line feed.
std::string usage(const std::string& program, const std::vector<OptionSpec>& options);

// Returns the full help: the usage, an empty line and one line per option, -h first.
std::string help(const std::string& program, const std::vector<OptionSpec>& options);

}  // namespace hushlog::arg_parser
