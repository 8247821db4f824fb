/*
 * Tests the option parser against one fixed option table. It covers prefix matching,
 * `--name=value` forms, repeated options, the exact error messages, which of help and an error
 * wins, and the layout of the usage and help texts. Each test calls parse, usage or help with
 * kOptions and compares the outcome, values, flags or text.
 */
#include "hushlog/arg_parser.h"

#include <gtest/gtest.h>

namespace hushlog::arg_parser {
namespace {

// Entries marked true take a value and those marked false are flags. Only "weekly" has help text,
// so the other options show a bare line in help. Three names begin with "d", which makes "--d"
// ambiguous in the error cases below.
const std::vector<OptionSpec> kOptions = {
    {"events", true, ""},    {"driftmark", true, ""},
    {"pulsewell", true, ""}, {"output", true, ""},
    {"db", true, ""},        {"weekly", false, "Generate a weekly_report.md using SQLite history."},
    {"debug", false, ""},
};

using Outcome = ParsedArgs::Outcome;

TEST(ArgParser, ValuesPrefixesAndRepeats) {
  // "--ev", "--deb", "--wee" and "--pulse" are unique prefixes. "--output" appears twice and the
  // later "y.md" wins. "--db=" stores an empty value. "-5" is taken as the value of "--pulse"
  // despite its leading dash. An option that is never given, such as driftmark, gets no key at
  // all.
  ParsedArgs parsed = parse(kOptions, {"--ev", "e.json", "--output=x.md", "--output", "y.md",
                                       "--deb", "--wee", "--db=", "--pulse", "-5"});
  ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.error;
  EXPECT_EQ(parsed.values["events"], "e.json");
  EXPECT_EQ(parsed.values["output"], "y.md");
  EXPECT_EQ(parsed.values["db"], "");
  EXPECT_EQ(parsed.values["pulsewell"], "-5");
  EXPECT_TRUE(parsed.flags["debug"]);
  EXPECT_TRUE(parsed.flags["weekly"]);
  EXPECT_EQ(parsed.values.count("driftmark"), 0u);
}

TEST(ArgParser, ErrorsNameTheProblem) {
  // Positional words are gathered into one message, so the words around "--debug" read "extra
  // more". A value option followed by another option counts as having no argument. After "--",
  // even a known option is treated as unrecognized.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--verbose"}, "unrecognized arguments: --verbose"},
      {{"extra", "--debug", "more"}, "unrecognized arguments: extra more"},
      {{"--events"}, "argument --events: expected one argument"},
      {{"--events", "--debug"}, "argument --events: expected one argument"},
      {{"--d"}, "ambiguous option: --d could match --driftmark, --db, --debug"},
      {{"--d=x"}, "ambiguous option: --d could match --driftmark, --db, --debug"},
      {{"--debug=yes"}, "argument --debug: ignored explicit argument 'yes'"},
      {{"--", "--debug"}, "unrecognized arguments: --debug"},
      {{"-x"}, "unrecognized arguments: -x"},
  };
  for (const auto& [args, message] : cases) {
    ParsedArgs parsed = parse(kOptions, args);
    EXPECT_EQ(parsed.outcome, Outcome::kError) << args[0];
    EXPECT_EQ(parsed.error, message) << args[0];
  }
}

// An ambiguous prefix is an error even after "-h". An unrecognized argument after "-h" still gives
// help. "--he" is a prefix of "--help". Unlike "-5" in the first test, "-h" is not taken as the
// value of "--events", so that call fails.
TEST(ArgParser, AmbiguityWinsOverHelpButHelpWinsOverLaterErrors) {
  EXPECT_EQ(parse(kOptions, {"-h", "--d"}).outcome, Outcome::kError);
  EXPECT_EQ(parse(kOptions, {"-h", "--verbose"}).outcome, Outcome::kHelp);
  EXPECT_EQ(parse(kOptions, {"--he"}).outcome, Outcome::kHelp);
  EXPECT_EQ(parse(kOptions, {"--events", "x", "--help"}).outcome, Outcome::kHelp);
  EXPECT_EQ(parse(kOptions, {"--events", "-h"}).outcome, Outcome::kError);
}

// Usage lines wrap, and each continuation line is indented to line up after "usage: hushlog ".
// Help lists "-h, --help" first, then the options in table order. Help text starts at a fixed
// column.
TEST(ArgParser, UsageAndHelpTexts) {
  EXPECT_EQ(usage("hushlog", kOptions),
            "usage: hushlog [-h] [--events EVENTS] [--driftmark DRIFTMARK]\n"
            "               [--pulsewell PULSEWELL] [--output OUTPUT] [--db DB] [--weekly]\n"
            "               [--debug]\n");
  std::string text = help("hushlog", kOptions);
  EXPECT_NE(text.find("options:\n"
                      "  -h, --help            show this help message and exit\n"
                      "  --events EVENTS\n"
                      "  --driftmark DRIFTMARK\n"
                      "  --pulsewell PULSEWELL\n"
                      "  --output OUTPUT\n"
                      "  --db DB\n"
                      "  --weekly              Generate a weekly_report.md using SQLite history.\n"
                      "  --debug\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace hushlog::arg_parser
