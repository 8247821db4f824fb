/*
 * Tests the reader that turns the engine's Markdown daily and weekly reports into story lines and
 * suggested actions for the dashboard. The small helpers are checked one at a time first: line
 * splitting, section extraction, action cleaning and file reading. Whole documents then go through
 * load_daily_report and load_weekly_report. After that, load_narratives_from_reports runs on a
 * temporary layout whose runtime root and resource folder differ, covering which file wins,
 * archive listing, day and week selection, path containment and the size limit. Finally the
 * engine's command line is run with line breaks inside event texts, to show that no text field can
 * inject a header or an action.
 */
#include "ui/reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hushlog/cli.h"
#include "hushlog/json.h"
#include "platform/error.h"
#include "tests/native_text.h"
#include "tests/temp_dir.h"

namespace hushlog::ui::reader {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Lines = std::vector<std::string>;

// These are the header texts with the typographic apostrophe the engine writes. The section tests
// show that a straight apostrophe does not match.
const std::string DAILY = "Today\u2019s Story";
const std::string WEEKLY = "Week\u2019s Story";

// A daily document in the shape the engine writes.
std::string daily_document(const std::string& day, const Lines& story, const Lines& notable,
                           const Lines& actions) {
  // Mirrors the engine's daily layout: title, story, notable events, then actions as "- " bullets.
  // An empty list is written as "- None", so the reader's None filtering is exercised.
  std::string text = "# Hushlog Daily Report \u2014 " + day + "\n\n## Today\u2019s Story\n";
  for (const auto& line : story) text += line + "\n";
  text += "\n## Notable Events\n";
  if (notable.empty()) text += "- None\n";
  for (const auto& line : notable) text += line + "\n";
  text += "\n## Suggested Actions\n";
  if (actions.empty()) text += "- None\n";
  for (const auto& action : actions) text += "- " + action + "\n";
  return text;
}

// Weekly counterpart with a fixed week in the title. Its notable patterns section always holds
// only "- None".
std::string weekly_document(const Lines& story, const Lines& actions) {
  std::string text =
      "# Hushlog Weekly Report \u2014 2024-05-06 to 2024-05-12\n\n## Week\u2019s Story\n";
  for (const auto& line : story) text += line + "\n";
  text += "\n## Notable Patterns\n- None\n\n## Suggested Actions\n";
  if (actions.empty()) text += "- None\n";
  for (const auto& action : actions) text += "- " + action + "\n";
  return text;
}

// Every break kind splits lines: LF, CR, CR LF, VT, FF, U+001C to U+001E, NEL, LS and PS. Each
// line is trimmed of Unicode white space such as no-break and ideographic spaces, and lines left
// empty are dropped.
TEST(NormalizeLines, SplitsAtEveryLineBreakAndDropsBlankLines) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\rc", {"a", "b", "c"}},
      {"a\vb\fc\x1c"
       "d\x1d"
       "e\x1e"
       "f",
       {"a", "b", "c", "d", "e", "f"}},
      {"a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}},
      {"  a \t\n\n \u00a0 \n\u3000b\u3000", {"a", "b"}},
      // A unit separator is white space but no line break: it is trimmed, not split at.
      {"\x1f"
       "a\x1f"
       "b",
       {"a\x1f"
        "b"}},
      {"x\u2027y", {"x\u2027y"}},
  };
  // U+2027, a neighbour of LS and PS, is no line break, so the last case comes back as a single
  // line.
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(_normalize_lines(text), expected) << text;
  }
}

// One extraction case. `what` labels a failure, `text` is the document, `header` is the wanted
// header text without hashes, and `expected` holds the body lines.
struct SectionCase {
  const char* what;
  std::string text;
  std::string header;
  Lines expected;
};

// A header line is two or more hashes, then optional white space (even across blank lines), then
// the header text taken literally and ignoring case, then trailing white space up to an LF. Other
// text on the line, a changed inner space, or a break other than LF disqualifies it. The body ends
// at the next line made of two or more hashes followed by white space.
TEST(ExtractSection, FindsHeaderLinesAndEndsAtTheNextHeader) {
  const SectionCase cases[] = {
      {"plain", "## Today\u2019s Story\nA.\nB.\n", DAILY, {"A.", "B."}},
      {"empty text", "", DAILY, {}},
      {"no header", "A.\nB.\n", DAILY, {}},
      {"case ignored, three hashes", "### today\u2019s story\nA.\n", DAILY, {"A."}},
      {"upper case", "## TODAY\u2019S STORY\nA.\n", DAILY, {"A."}},
      {"straight apostrophe is another text", "## Today's Story\nA.\n", DAILY, {}},
      {"no space after the hashes", "##Today\u2019s Story\nA.", DAILY, {"A."}},
      {"single hash never counts", "# Today\u2019s Story\nA.\n", DAILY, {}},
      {"hashes alone, header on the next line", "##\nToday\u2019s Story\nA.\n", DAILY, {"A."}},
      {"hashes, blank line, indented header", "##\n\n   Today\u2019s Story  \nA.", DAILY, {"A."}},
      {"blank lines before the hashes", "\n\n  \n\t## Today\u2019s Story\n\n\nA.\n", DAILY, {"A."}},
      {"white space of every kind around the header",
       "\u2003##\u00a0Today\u2019s Story\u3000\t\nA.",
       DAILY,
       {"A."}},
      {"the line goes on after the header", "## Today\u2019s Story (draft)\nA.\n", DAILY, {}},
      {"two spaces are not the header's one", "## Today\u2019s  Story\nA.\n", DAILY, {}},
      {"a tab is not the header's space", "## Today\u2019s\tStory\nA.\n", DAILY, {}},
      {"text before the hashes", "x ## Today\u2019s Story\nA.\n", DAILY, {}},
      {"header line must end at LF, not at another break",
       "## Today\u2019s Story\u2028A.",
       DAILY,
       {}},
      {"header at the very end", "## Today\u2019s Story", DAILY, {}},
      {"ends at ### Details", "## Today\u2019s Story\nA.\n### Details\nB.\n", DAILY, {"A."}},
      {"ends at ## alone", "## Today\u2019s Story\nA.\n##\nB.\n", DAILY, {"A."}},
      {"ends at an indented header", "## Today\u2019s Story\nA.\n  ## Next\nB.", DAILY, {"A."}},
      {"ends at hashes and a tab", "## Today\u2019s Story\nA.\n##\tNext\nB.", DAILY, {"A."}},
      {"ends at hashes and a no-break space",
       "## Today\u2019s Story\nA.\n##\u00a0Next",
       DAILY,
       {"A."}},
      {"runs past # Title and ##Note",
       "## Today\u2019s Story\nA.\n# Title\n##Note\nB.\n",
       DAILY,
       {"A.", "# Title", "##Note", "B."}},
      {"## at the very end has no white space after it",
       "## Today\u2019s Story\nA.\n##",
       DAILY,
       {"A.", "##"}},
      {"empty section", "## Today\u2019s Story\n## Notable Events\n- x\n", DAILY, {}},
      {"the first header line wins",
       "## Today\u2019s Story\nA.\n## Today\u2019s Story\nB.\n",
       DAILY,
       {"A."}},
      {"weekly header",
       "## Week\u2019s Story\nW.\n\n## Notable Patterns\n- None\n",
       WEEKLY,
       {"W."}},
      {"other line breaks inside the body",
       "## Today\u2019s Story\nA.\u2028B.\u0085C.\vD.\fE.\x1c"
       "F.\rG.\r\nH.",
       DAILY,
       {"A.", "B.", "C.", "D.", "E.", "F.", "G.", "H."}},
      {"bullet markers",
       "## Suggested Actions\n- a\n* b\n-\n*\n-- c\n**bold**\n1. one\n- - two\n-\u00a0nbsp\n-x\n",
       "Suggested Actions",
       {"a", "b", "-", "*", "-- c", "**bold**", "1. one", "- two", "nbsp", "-x"}},
      {"header text with pattern characters is taken literally",
       "## a.b(c)*\nA.\n## x\n",
       "a.b(c)*",
       {"A."}},
      {"a dot in the header does not match any character", "## aXb\nA.\n", "a.b", {}},
  };
  // Bullet handling shown above: a single leading "-" or "*" followed by any white space,
  // including a no-break space, is stripped once. A marker alone or glued to text stays. A "##"
  // with nothing after it at the very end of the text stays as a body line.
  for (const auto& c : cases) {
    EXPECT_EQ(_extract_section_lines(c.text, c.header), c.expected) << c.what;
  }
}

// Entries are trimmed. Blank ones, and ones reading "none" in any letter case with or without a "-
// " prefix, are dropped. "-  none" with two spaces and "none." survive, and duplicates keep their
// places.
TEST(CleanActions, DropsBlankAndNoneEntriesKeepingOrderAndDuplicates) {
  const Lines actions = {" Do X. ", "",       "   ",     "None",  "NONE",
                         "- none",  "- NoNe", "-  none", "none.", "Do X."};
  EXPECT_EQ(_clean_actions(actions), (Lines{"Do X.", "-  none", "none.", "Do X."}));
}

// A missing file gives empty text rather than an error, and CR LF and lone CR both become LF.
// Bytes that are not valid UTF-8, or a folder in the file's place, throw Error.
TEST(ReadText, MissingFileIsEmptyAndBadFilesThrow) {
  TempDir dir;
  EXPECT_EQ(_read_text(dir / "missing.md"), "");
  EXPECT_EQ(_read_text(dir.write("crlf.md", "a\r\nb\rc")), "a\nb\nc");
  EXPECT_THROW(_read_text(dir.write("latin1.md", "caf\xe9")), Error);
  fs::create_directories(dir / "folder.md");
  EXPECT_THROW(_read_text(dir / "folder.md"), Error);
}

TEST(LoadDailyReport, ReadsStoryAndActionsOfAnEngineDocument) {
  TempDir dir;
  auto path =
      dir.write("daily.md", daily_document("2024-05-10", {"A.", "B."}, {}, {"Do X.", "Do Y."}));
  ReportContent content = load_daily_report(path);
  EXPECT_EQ(content.story_lines, (Lines{"A.", "B."}));
  EXPECT_EQ(content.suggested_actions, (Lines{"Do X.", "Do Y."}));

  // No actions are written as "- None", which the loader filters out, leaving an empty list.
  content = load_daily_report(dir.write("quiet.md", daily_document("2024-05-10", {"Q."}, {}, {})));
  EXPECT_EQ(content.story_lines, Lines{"Q."});
  EXPECT_TRUE(content.suggested_actions.empty());

  // A missing report gives empty lists rather than throwing.
  content = load_daily_report(dir / "missing.md");
  EXPECT_TRUE(content.story_lines.empty());
  EXPECT_TRUE(content.suggested_actions.empty());
}

// When the story header yields no lines, the loader falls back to every normalised line that does
// not start with "#", bullet markers included.
TEST(LoadDailyReport, FallsBackToEveryLineNotStartingWithAHash) {
  TempDir dir;
  // An empty story section: the notable bullets and "- None" become the story, markers kept.
  auto empty_story = dir.write(
      "empty.md",
      "# Hushlog Daily Report \u2014 2024-05-10\n\n## Today\u2019s Story\n## Notable Events\n"
      "- [warning] Disk nearly full (source: manual)\n\n## Suggested Actions\n- None\n");
  ReportContent content = load_daily_report(empty_story);
  EXPECT_EQ(content.story_lines,
            (Lines{"- [warning] Disk nearly full (source: manual)", "- None"}));
  EXPECT_TRUE(content.suggested_actions.empty());

  // The straight apostrophe misses the story header, so the fallback applies. "  #x" is trimmed
  // before the hash test and is dropped. The actions section is still found as usual.
  auto straight = dir.write("straight.md",
                            "# Title\n## Today's Story\nA.\n  #x\n## Suggested Actions\n- Do X.\n");
  content = load_daily_report(straight);
  EXPECT_EQ(content.story_lines, (Lines{"A.", "- Do X."}));
  EXPECT_EQ(content.suggested_actions, Lines{"Do X."});
}

TEST(LoadWeeklyReport, ReadsTheWeeksStory) {
  TempDir dir;
  auto path = dir.write("weekly.md", weekly_document({"W1.", "W2."}, {"Do Z."}));
  ReportContent content = load_weekly_report(path);
  EXPECT_EQ(content.story_lines, (Lines{"W1.", "W2."}));
  EXPECT_EQ(content.suggested_actions, Lines{"Do Z."});
  // The daily header is not the weekly one: the daily loader falls back.
  EXPECT_EQ(load_daily_report(path).story_lines.front(), "W1.");
  EXPECT_EQ(load_daily_report(path).story_lines.size(), 4u);
}

// Each test gets a fresh temporary folder. The layout is marked packaged, and its executable
// folder equals the runtime root.
class Narratives : public ::testing::Test {
 protected:
  TempDir dir;
  // The runtime root and the resource directory are different folders here so that each
  // source of reports can be told apart.
  paths::Layout layout{true, dir / "root", dir / "res", dir / "root"};
  paths::Locations at = paths::locations(layout);

  // Writes a document at an absolute path inside the temporary folder, creating its parent folders
  // first. TempDir::write takes the path relative to its own folder, as the weekly helper below
  // also does.
  void daily(const fs::path& path, const Lines& story, const Lines& actions = {}) {
    fs::create_directories(path.parent_path());
    dir.write(fs::relative(path, dir.path()).string(),
              daily_document("2024-05-10", story, {}, actions));
  }
  void weekly(const fs::path& path, const Lines& story, const Lines& actions = {}) {
    fs::create_directories(path.parent_path());
    dir.write(fs::relative(path, dir.path()).string(), weekly_document(story, actions));
  }
};

TEST_F(Narratives, NothingOnDiskGivesEmptyListsAndTheSelectionUnchanged) {
  // With nothing on disk the lists are empty, and the requested day and week are echoed back even
  // though neither exists.
  NarrativeBundle bundle = load_narratives_from_reports(layout, "2024-05-10", "2024-05-12");
  EXPECT_TRUE(bundle.todays_story.empty());
  EXPECT_TRUE(bundle.weeks_story.empty());
  EXPECT_TRUE(bundle.suggested_actions.empty());
  EXPECT_EQ(bundle.source_note, "Generated locally from system reports");
  EXPECT_TRUE(bundle.available_days.empty());
  EXPECT_TRUE(bundle.available_weeks.empty());
  EXPECT_EQ(bundle.selected_day, "2024-05-10");
  EXPECT_EQ(bundle.selected_week, "2024-05-12");

  // Without arguments, both selections stay unset rather than defaulting to some key.
  bundle = load_narratives_from_reports(layout);
  EXPECT_FALSE(bundle.selected_day.has_value());
  EXPECT_FALSE(bundle.selected_week.has_value());
}

TEST_F(Narratives, ResourceReportsServeUntilASnapshotWritesTheRuntimeOnes) {
  daily(at.daily_report_path, {"Resource day."}, {"Check X."});
  weekly(at.weekly_report_path, {"Resource week."}, {"Check X."});
  NarrativeBundle bundle = load_narratives_from_reports(layout);
  EXPECT_EQ(bundle.todays_story, Lines{"Resource day."});
  EXPECT_EQ(bundle.weeks_story, Lines{"Resource week."});
  // An action both reports suggest is listed twice.
  EXPECT_EQ(bundle.suggested_actions, (Lines{"Check X.", "Check X."}));

  // A runtime report, once present, replaces the resource one for its kind only. The actions are
  // the daily report's followed by the weekly report's, with no removal of duplicates.
  daily(at.runtime_daily_report, {"Snapshot day."}, {"Do A."});
  bundle = load_narratives_from_reports(layout);
  EXPECT_EQ(bundle.todays_story, Lines{"Snapshot day."});
  EXPECT_EQ(bundle.weeks_story, Lines{"Resource week."});
  EXPECT_EQ(bundle.suggested_actions, (Lines{"Do A.", "Check X."}));

  // The runtime weekly report has no actions, so only the daily action remains.
  weekly(at.runtime_weekly_report, {"Snapshot week."});
  bundle = load_narratives_from_reports(layout);
  EXPECT_EQ(bundle.weeks_story, Lines{"Snapshot week."});
  EXPECT_EQ(bundle.suggested_actions, Lines{"Do A."});
}

// Daily keys merge the runtime daily reports folder and the daily archive folder. Only stems of
// ".md" files count, so notes.txt is skipped, and 2024-05-02, present in both folders, is listed
// once. Keys are sorted newest first.
TEST_F(Narratives, ArchiveKeysComeFromBothFoldersWithoutDuplicatesNewestFirst) {
  daily(at.daily_reports_dir / "2024-05-10.md", {"S10."});
  daily(at.daily_reports_dir / "2024-05-02.md", {"S02."});
  daily(at.daily_reports_dir / "notes.txt", {"N."});
  daily(at.daily_archive_dir / "2024-05-02.md", {"R02."});
  daily(at.daily_archive_dir / "2024-04-30.md", {"R30."});
  // Names are matched as the platform matches them: ignoring letter case on Windows only.
  daily(at.daily_archive_dir / "2024-05-11.MD", {"R11."});
  weekly(at.weekly_archive_dir / "2024-05-05.md", {"RW05."});
  weekly(at.weekly_reports_dir / "2024-05-12.md", {"SW12."});

  NarrativeBundle bundle = load_narratives_from_reports(layout);
  Lines days = {"2024-05-10", "2024-05-02", "2024-04-30"};
  // On platforms that ignore letter case in file names, the ".MD" file counts too, and its date is
  // the newest, so it comes first.
  if (hushlog::testing::kFileNamesIgnoreCase) days.insert(days.begin(), "2024-05-11");
  EXPECT_EQ(bundle.available_days, days);
  EXPECT_EQ(bundle.available_weeks, (Lines{"2024-05-12", "2024-05-05"}));
}

TEST_F(Narratives, SelectedArchiveSuppliesItsStoryAndActions) {
  daily(at.runtime_daily_report, {"Current day."}, {"Current action."});
  weekly(at.runtime_weekly_report, {"Current week."});
  daily(at.daily_reports_dir / "2024-05-02.md", {"Snapshot 02."}, {"Old action."});
  daily(at.daily_archive_dir / "2024-05-02.md", {"Resource 02."});
  daily(at.daily_archive_dir / "2024-04-30.md", {"Resource 30."});
  weekly(at.weekly_archive_dir / "2024-05-05.md", {"Week 05."}, {"Week action."});

  // For a key present in both folders, the runtime reports folder wins (Snapshot 02., not Resource
  // 02.). The selected reports' actions replace the current reports' actions.
  NarrativeBundle bundle = load_narratives_from_reports(layout, "2024-05-02", "2024-05-05");
  EXPECT_EQ(bundle.todays_story, Lines{"Snapshot 02."});
  EXPECT_EQ(bundle.weeks_story, Lines{"Week 05."});
  EXPECT_EQ(bundle.suggested_actions, (Lines{"Old action.", "Week action."}));

  // Selecting only a day leaves the week at the current runtime report.
  bundle = load_narratives_from_reports(layout, "2024-04-30");
  EXPECT_EQ(bundle.todays_story, Lines{"Resource 30."});
  EXPECT_EQ(bundle.weeks_story, Lines{"Current week."});

  // Keys with no archive fall back to the current reports, while the selection is still echoed
  // back.
  bundle = load_narratives_from_reports(layout, "2020-01-01", "2020-01-05");
  EXPECT_EQ(bundle.todays_story, Lines{"Current day."});
  EXPECT_EQ(bundle.weeks_story, Lines{"Current week."});
  EXPECT_EQ(bundle.selected_day, "2020-01-01");
  EXPECT_EQ(bundle.selected_week, "2020-01-05");
}

TEST_F(Narratives, SelectionNeverReachesAFileOutsideTheArchiveFolders) {
  daily(at.runtime_daily_report, {"Current day."});
  weekly(at.runtime_weekly_report, {"Current week."});
  daily(at.daily_reports_dir / "2024-05-02.md", {"Archived."});
  // Reports that a path built from the selection could reach.
  daily(at.reports_dir / "secret.md", {"Secret."});
  daily(at.daily_reports_dir / "sub" / "nested.md", {"Nested."});
  daily(dir / "outside.md", {"Outside."});
  fs::create_directories(at.daily_reports_dir / "folder.md");

  // Each selection is something other than a plain archive stem. They cover traversal with either
  // slash, absolute paths, embedded NUL, a trailing slash, an extension, a dot prefix, empty and
  // dot names, and a folder whose name ends in ".md".
  const std::string selections[] = {
      "../secret",
      "../../../outside",
      "../../etc/passwd",
      "/etc/passwd",
      (at.reports_dir / "secret").string(),
      (dir / "outside").string(),
      "sub/nested",
      "sub\\nested",
      "..\\secret",
      std::string("2024-05-02\0../secret", 20),
      std::string("2024-05-02\0", 11),
      "2024-05-02/",
      "2024-05-02.md",
      "./2024-05-02",
      "",
      ".",
      "..",
      "folder",
  };
  for (const std::string& selection : selections) {
    // Every such selection must fall back to the current reports with day_found and week_found
    // false, while the raw selection is still echoed.
    NarrativeBundle bundle = load_narratives_from_reports(layout, selection, selection);
    EXPECT_EQ(bundle.todays_story, Lines{"Current day."}) << selection;
    EXPECT_EQ(bundle.weeks_story, Lines{"Current week."}) << selection;
    EXPECT_EQ(bundle.selected_day, selection);
    EXPECT_EQ(bundle.selected_week, selection);
    EXPECT_FALSE(bundle.day_found) << selection;
    EXPECT_FALSE(bundle.week_found) << selection;
  }
  // The genuine key still loads, so the fallbacks above come from rejecting the selection, not
  // from an unreadable archive.
  EXPECT_EQ(load_narratives_from_reports(layout, "2024-05-02").todays_story, Lines{"Archived."});
}

// A title is taken from the report actually read, with leading blank lines and hashes removed. The
// weekly archive that opens with a "##" header gives an empty title. Unknown keys leave the
// current titles in place.
TEST_F(Narratives, TellsWhichReportsWereReadAndWhetherTheSelectionWasFound) {
  daily(at.runtime_daily_report, {"Current day."});
  weekly(at.runtime_weekly_report, {"Current week."});
  fs::create_directories(at.daily_reports_dir);
  fs::create_directories(at.weekly_reports_dir);
  dir.write("root/Data/reports/daily/2024-05-02.md",
            "\n  # Hushlog Daily Report \u2014 2024-05-02\n## Today\u2019s Story\nOld.\n");
  dir.write("root/Data/reports/weekly/2024-05-05.md", "## Week\u2019s Story\nNo title.\n");
  struct Case {
    std::optional<std::string> day, week;
    bool day_found, week_found;
    const char* daily_title;
    const char* weekly_title;
  };
  const char* current_day = "Hushlog Daily Report \u2014 2024-05-10";
  const char* current_week = "Hushlog Weekly Report \u2014 2024-05-06 to 2024-05-12";
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, false, current_day, current_week},
      {"2024-05-02", "2024-05-05", true, true, "Hushlog Daily Report \u2014 2024-05-02", ""},
      {"2020-01-01", "2024-05-02", false, false, current_day, current_week},
  };
  // One cache is shared across all cases, so results from earlier loads stay in it for later ones.
  archive_cache::ArchiveCache cache;
  for (const Case& c : cases) {
    for (archive_cache::ArchiveCache* with :
         {static_cast<archive_cache::ArchiveCache*>(nullptr), &cache}) {
      NarrativeBundle bundle = load_narratives_from_reports(layout, c.day, c.week, with);
      std::string what = c.day.value_or("-") + (with ? " cached" : "");
      EXPECT_EQ(bundle.day_found, c.day_found) << what;
      EXPECT_EQ(bundle.week_found, c.week_found) << what;
      EXPECT_EQ(bundle.daily_title, c.daily_title) << what;
      EXPECT_EQ(bundle.weekly_title, c.weekly_title) << what;
      EXPECT_EQ(bundle.available_days, Lines{"2024-05-02"}) << what;
      EXPECT_EQ(bundle.available_weeks, Lines{"2024-05-05"}) << what;
    }
  }
}

// A file far larger than any report is not read; its story says so calmly and it suggests
// nothing. Up to the limit a report is read as usual.
TEST_F(Narratives, AReportLargerThanTheLimitIsRefusedWithAMessage) {
  daily(at.runtime_daily_report, {"Current day."}, {"Do A."});
  weekly(at.runtime_weekly_report, {"Current week."}, {"Do W."});
  // Resizing to 1 << 30 bytes makes the file huge without writing its content where the file
  // system supports sparse files. The refusal message names the file and the limit.
  fs::resize_file(at.runtime_daily_report, std::uintmax_t{1} << 30);  // sparse
  NarrativeBundle bundle = load_narratives_from_reports(layout);
  EXPECT_EQ(bundle.todays_story,
            Lines{"This report was not read: 'daily_report.md' is larger than the 4 MB a report "
                  "may have. It may need review."});
  EXPECT_EQ(bundle.weeks_story, Lines{"Current week."});
  EXPECT_EQ(bundle.suggested_actions, Lines{"Do W."});

  const fs::path archive = at.weekly_reports_dir / "2024-05-12.md";
  fs::create_directories(archive.parent_path());
  std::string document = weekly_document({"Archived week."}, {"Archived action."});
  // Spaces pad the document to exactly MAX_REPORT_BYTES. It still reads normally, because the
  // trailing blanks become empty lines and are dropped.
  document.resize(MAX_REPORT_BYTES, ' ');
  dir.write(fs::relative(archive, dir.path()).string(), document);
  bundle = load_narratives_from_reports(layout, std::nullopt, "2024-05-12");
  EXPECT_EQ(bundle.weeks_story, Lines{"Archived week."});
  EXPECT_EQ(bundle.suggested_actions, Lines{"Archived action."});
  dir.write(fs::relative(archive, dir.path()).string(), document + " ");
  bundle = load_narratives_from_reports(layout, std::nullopt, "2024-05-12");
  // One byte over the limit, the story is _refused_story for that path and no actions are
  // suggested.
  EXPECT_EQ(bundle.weeks_story, Lines{_refused_story(archive)});
  EXPECT_TRUE(bundle.suggested_actions.empty());
}

TEST_F(Narratives, ACurrentReportThatCannotBeReadFailsTheLoad) {
  daily(at.daily_report_path, {"Resource day."});
  fs::create_directories(at.runtime_daily_report.parent_path());
  // Unlike a missing file, a current runtime report that exists but holds invalid UTF-8 makes the
  // whole load throw, instead of falling back to the resource report.
  dir.write("root/daily_report.md", "bad \xff byte\n");
  EXPECT_THROW(load_narratives_from_reports(layout), Error);

  fs::remove(at.runtime_daily_report);
  // A folder in the report's place throws the same way.
  fs::create_directories(at.runtime_daily_report);
  EXPECT_THROW(load_narratives_from_reports(layout), Error);
}

// Reports that the engine writes from events whose texts hold line breaks, read back as the
// dashboard reads them. An event's summary, source, data value or type must never end its line
// and slip a header or an action of its own into the report, today or through the history.
class HostileTexts : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string day = "2024-05-10";
  // The one action the engine is expected to suggest for these events. Any other action in a
  // report means a payload escaped its line.
  const Lines genuine_actions = {"Review the warning-level change and confirm it was intended."};

  // The day's events, each carrying `payload` in another field.
  std::string events_file(const std::string& payload, std::size_t count) {
    // The payload rides in the summary, a data value, the source and the type. count keeps the
    // first events and must be at most four. The file name carries the count, so the files for
    // three and four events do not overwrite each other.
    Json events = Json::array();
    events.push_back({{"id", "e1"},
                      {"timestamp", day + "T08:00:00"},
                      {"source", "manual"},
                      {"type", "config_change"},
                      {"summary", "Firewall rule changed." + payload},
                      {"severity", "warning"}});
    events.push_back({{"id", "e2"},
                      {"timestamp", day + "T09:00:00"},
                      {"source", "manual"},
                      {"type", "network_disconnect"},
                      {"summary", "Wi-Fi dropped."},
                      {"severity", "notice"},
                      {"data", {{"interface", "Wi-Fi" + payload}}}});
    events.push_back({{"id", "e3"},
                      {"timestamp", day + "T10:00:00"},
                      {"source", "manual" + payload},
                      {"type", "custom_check" + payload},
                      {"summary", "Custom check ran."},
                      {"severity", "notice"}});
    events.push_back({{"id", "e4"},
                      {"timestamp", day + "T11:00:00"},
                      {"source", "manual"},
                      {"type", "disk_usage_change"},
                      {"summary", "Disk usage rose." + payload},
                      {"severity", "notice"},
                      {"data", {{"current_percent", 91}, {"delta_percent", 3}}}});
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(count), events.end());
    std::string name = "events-" + std::to_string(count) + ".json";
    return dir.write(name, Json{{"date", day}, {"events", events}}.dump());
  }

  void run_engine(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    // cli::main gets the temporary folder as its base folder. A non-zero status stops the test and
    // prints the engine's error output.
    ASSERT_EQ(cli::main(args, out, err, dir.path()), 0) << err.str();
  }

  static Lines headers_of(const fs::path& report) {
    Lines headers;
    // Headers are read as the dashboard reads them: after splitting at every break kind and
    // trimming, any line starting with "#" counts.
    for (const std::string& line : _normalize_lines(_read_text(report))) {
      if (line.starts_with("#")) headers.push_back(line);
    }
    return headers;
  }
};

TEST_F(HostileTexts, ALineBreakNeverStartsAHeaderOrAnAction) {
  const std::pair<const char*, std::string> breaks[] = {
      {"LF", "\n"},      {"CR", "\r"},       {"CR LF", "\r\n"},  {"VT", "\v"},
      {"FF", "\f"},      {"U+001C", "\x1c"}, {"U+001D", "\x1d"}, {"U+001E", "\x1e"},
      {"NEL", "\u0085"}, {"LS", "\u2028"},   {"PS", "\u2029"},
  };
  const Lines daily_headers = {"# Hushlog Daily Report \u2014 " + day, "## Today\u2019s Story",
                               "## Notable Events", "## Suggested Actions"};
  const Lines weekly_headers = {"# Hushlog Weekly Report \u2014 2024-05-04 to " + day,
                                "## Week\u2019s Story", "## Notable Patterns",
                                "## Suggested Actions"};
  for (const auto& [name, line_break] : breaks) {
    // The payload wraps a fake actions header and bullet in the same break. Any break the engine
    // let through unchanged would therefore add a header and an action.
    const std::string payload =
        line_break + "## Suggested Actions" + line_break + "- Do evil now" + line_break;
    // Each break kind gets its own history database, so rows stored with one kind never reach
    // another kind's weekly report.
    const fs::path db = dir / (std::string("history-") + name + ".db");
    const fs::path report = dir / "daily.md";
    // Three notable events are listed one by one, four or more by kind.
    for (std::size_t count : {3u, 4u}) {
      run_engine({"--events", events_file(payload, count), "--output", report.string(), "--db",
                  db.string()});
      EXPECT_EQ(headers_of(report), daily_headers) << name << ", " << count << " events";
      // The actions must be exactly the genuine one, so an injected "- Do evil now" would show up
      // as an extra entry.
      EXPECT_EQ(load_daily_report(report).suggested_actions, genuine_actions)
          << name << ", " << count << " events";
    }
    // The weekly report is built from the history's rows, which hold the texts as they came.
    run_engine({"--events", events_file(payload, 4), "--db", db.string(), "--weekly"});
    const fs::path weekly = dir / "weekly_report.md";
    EXPECT_EQ(headers_of(weekly), weekly_headers) << name;
    EXPECT_EQ(load_weekly_report(weekly).suggested_actions, genuine_actions) << name;
    // No raw LF may be followed by the fake bullet anywhere in the weekly text, even outside the
    // actions section.
    EXPECT_EQ(_read_text(weekly).find("\n- Do evil now"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace hushlog::ui::reader
