/*
 * Parses command-line arguments against a table of long options and builds the matching usage and
 * help texts. classify reads one argument into a kind: a value, a known option, help, unknown, or
 * an ambiguity error. parse classifies every argument first and stops at the first error, then
 * walks them again to fill flags and values. A value option takes the next argument only when that
 * argument was classified as a value. usage and help both render each option through invocation,
 * so the two texts always name options the same way.
 */
#include "hushlog/arg_parser.h"

#include <cctype>
#include <optional>

namespace hushlog::arg_parser {
namespace {

// Upper-cases the name and turns dashes into underscores, so "log-dir" becomes "LOG_DIR".
std::string placeholder(const OptionSpec& option) {
  std::string out;
  for (char c : option.name) {
    out += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Returns "--name" or "--name PLACEHOLDER".
std::string invocation(const OptionSpec& option) {
  std::string out = "--";
  out += option.name;
  if (option.takes_value) {
    out += ' ';
    out += placeholder(option);
  }
  return out;
}

// How one argument reads before anything is acted on.
struct Classified {
  // A default-built Classified is a plain value. The separator pass in parse relies on this for
  // "--" and for everything after it.
  enum class Kind { kValue, kOption, kHelp, kUnknown, kError } kind = Kind::kValue;
  const OptionSpec* option = nullptr;
  std::optional<std::string> explicit_value;  // the text after "=" (or after "-h")
  std::string error;
};

// "-5", "-2.5" and "-.5" pass, while "-5." and "-5x" do not, because a '.' must be followed by at
// least one digit that runs to the end.
bool looks_like_negative_number(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  std::size_t i = 1;
  bool digits = false;
  while (i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i]))) ++i, digits = true;
  if (i == arg.size()) return digits;
  if (arg[i] != '.') return false;
  ++i;
  bool fraction = false;
  while (i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i]))) ++i, fraction = true;
  return fraction && i == arg.size();
}

Classified classify(const std::vector<OptionSpec>& options, const std::string& arg) {
  Classified c;
  // An empty argument, one without a leading dash, or a lone "-" is a value.
  if (arg.empty() || arg[0] != '-' || arg.size() == 1) return c;
  if (arg == "-h" || arg == "--help") {
    c.kind = Classified::Kind::kHelp;
    return c;
  }
  // The name is the text between "--" and the first "=". For example, "--out=a=b" gives the name
  // "out" and the value "a=b".
  if (arg.rfind("--", 0) == 0) {
    std::size_t eq = arg.find('=');
    std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    if (eq != std::string::npos) c.explicit_value = arg.substr(eq + 1);
    // -h/--help comes first, as it does in the help text and in ambiguity messages.
    static const OptionSpec kHelpSpec{"help", false, ""};
    std::vector<const OptionSpec*> candidates = {&kHelpSpec};
    for (const auto& option : options) candidates.push_back(&option);
    std::vector<const OptionSpec*> matches;
    // An exact name wins outright and replaces any prefix matches collected so far. Otherwise
    // every candidate that starts with the name is collected, so "--=x" with its empty name
    // matches all of them.
    for (const OptionSpec* option : candidates) {
      if (option->name == name) {
        matches = {option};
        break;
      }
      if (option->name.rfind(name, 0) == 0) matches.push_back(option);
    }
    if (matches.size() > 1) {
      c.kind = Classified::Kind::kError;
      // Only the text before "=" is quoted. With options "db" and "debug", "--d=1" gives
      // "ambiguous option: --d could match --db, --debug".
      c.error = "ambiguous option: " + arg.substr(0, eq) + " could match ";
      for (std::size_t i = 0; i < matches.size(); ++i) {
        c.error += (i ? ", --" : "--") + matches[i]->name;
      }
      return c;
    }
    if (matches.size() == 1) {
      c.kind = matches[0] == &kHelpSpec ? Classified::Kind::kHelp : Classified::Kind::kOption;
      c.option = matches[0];
      return c;
    }
  } else if (arg[1] == 'h') {
    // "-hh" repeats the short flag; anything else after it cannot be a value of a flag.
    c.kind = Classified::Kind::kHelp;
    // For example, "-hx" carries the value "x", which parse then reports.
    if (arg.find_first_not_of('h', 1) != std::string::npos) c.explicit_value = arg.substr(2);
    return c;
  }
  // Unmatched long names and other short forms end up here. Negative numbers and text containing a
  // space stay values, so they can follow a value option.
  if (looks_like_negative_number(arg) || arg.find(' ') != std::string::npos) return c;
  c.kind = Classified::Kind::kUnknown;
  return c;
}

}  // namespace

ParsedArgs parse(const std::vector<OptionSpec>& options, const std::vector<std::string>& args) {
  ParsedArgs result;
  auto fail = [&result](std::string message) {
    result.outcome = ParsedArgs::Outcome::kError;
    result.error = std::move(message);
    return result;
  };

  std::vector<Classified> kinds;
  kinds.reserve(args.size());
  bool after_separator = false;
  // Only the first "--" is a separator. Every argument after it, including a later "--", is a
  // value.
  std::vector<bool> is_separator(args.size(), false);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!after_separator && args[i] == "--") {
      after_separator = true;
      is_separator[i] = true;
      kinds.emplace_back();
      continue;
    }
    kinds.push_back(after_separator ? Classified{} : classify(options, args[i]));
    // Returning here during the first pass is what lets an ambiguity win over a help request given
    // earlier.
    if (kinds.back().kind == Classified::Kind::kError) return fail(kinds.back().error);
  }

  std::vector<std::string> extras;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (is_separator[i]) continue;
    const Classified& c = kinds[i];
    switch (c.kind) {
      case Classified::Kind::kHelp:
        // Help ends parsing at once, so anything after it is never checked. An error raised by an
        // earlier option still comes first.
        if (c.explicit_value) {
          return fail("argument -h/--help: ignored explicit argument '" + *c.explicit_value + "'");
        }
        result.outcome = ParsedArgs::Outcome::kHelp;
        return result;
      case Classified::Kind::kOption: {
        const OptionSpec& option = *c.option;
        std::string label = "argument --" + option.name;
        if (!option.takes_value) {
          if (c.explicit_value) {
            return fail(label + ": ignored explicit argument '" + *c.explicit_value + "'");
          }
          result.flags[option.name] = true;
        } else if (c.explicit_value) {
          // A repeated option overwrites its earlier value, so the last one given wins.
          result.values[option.name] = *c.explicit_value;
        } else if (i + 1 < args.size() && !is_separator[i + 1] &&
                   kinds[i + 1].kind == Classified::Kind::kValue) {
          // The pre-increment also skips the consumed value on the next loop pass.
          result.values[option.name] = args[++i];
        } else {
          return fail(label + ": expected one argument");
        }
        break;
      }
      case Classified::Kind::kValue:
      case Classified::Kind::kUnknown:
        extras.push_back(args[i]);
        break;
      // This case is never reached, since the first pass already returned on any error.
      case Classified::Kind::kError:
        break;
    }
  }
  // Positional and unknown arguments are reported together, in order, only after every option has
  // been handled.
  if (!extras.empty()) {
    std::string message = "unrecognized arguments:";
    for (const auto& extra : extras) message += " " + extra;
    return fail(message);
  }
  return result;
}

std::string usage(const std::string& program, const std::vector<OptionSpec>& options) {
  constexpr std::size_t kWidth = 78;
  std::string prefix = "usage: " + program + " ";
  std::vector<std::string> parts = {"[-h]"};
  for (const auto& option : options) {
    std::string part = "[";
    part += invocation(option);
    part += ']';
    parts.push_back(std::move(part));
  }
  std::string out = prefix;
  std::size_t column = prefix.size();
  bool line_start = true;
  for (const auto& part : parts) {
    // A line wraps only after it already holds a part. This means a part longer than the width
    // sits alone on its own line. Continuation lines are indented to the width of the prefix.
    if (!line_start && column + 1 + part.size() > kWidth) {
      out += '\n';
      out.append(prefix.size(), ' ');
      column = prefix.size();
      line_start = true;
    }
    if (!line_start) {
      out += ' ';
      ++column;
    }
    out += part;
    column += part.size();
    line_start = false;
  }
  return out + "\n";
}

std::string help(const std::string& program, const std::vector<OptionSpec>& options) {
  constexpr std::size_t kHelpColumn = 24;
  // An invocation is indented two spaces. If it leaves less than a two-space gap before column 24,
  // the text moves to the next line at column 24. For example, "  --events EVENTS" is 17
  // characters, so 7 spaces of padding follow it.
  auto line = [](const std::string& invocation, const std::string& text) {
    std::string out = "  " + invocation;
    if (text.empty()) return out + "\n";
    if (out.size() + 2 > kHelpColumn)
      return out + "\n" + std::string(kHelpColumn, ' ') + text + "\n";
    return out + std::string(kHelpColumn - out.size(), ' ') + text + "\n";
  };
  std::string out = usage(program, options) + "\noptions:\n";
  out += line("-h, --help", "show this help message and exit");
  for (const auto& option : options) {
    out += line(invocation(option), option.help);
  }
  return out;
}

}  // namespace hushlog::arg_parser
