// Feeds arbitrary bytes as a report file to the dashboard's reading of reports: the line
// splitting, the section search behind the stories and actions, and the archive preview. The
// splitting and the section search are held to plain code-point walks of the same rules, and
// the loaded report must not depend on the file's line endings.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_pipeline.h"
#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "ui/history_browser.h"
#include "ui/reader.h"

namespace {

using namespace hushlog;
using Lines = std::vector<std::string>;

const std::string_view kHeaders[] = {"Today\u2019s Story", "Week\u2019s Story",
                                     "Suggested Actions"};

char32_t code_point_at(std::string_view text, std::size_t& i) {
  auto at = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(at);
  return static_cast<char32_t>(c);
}

bool is_line_break(char32_t c) {
  switch (c) {
    case U'\n':
    case U'\r':
    case U'\v':
    case U'\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// The report's lines, walked a code point at a time: split at every line break, trimmed, the
// blank ones dropped. `text` is valid UTF-8.
Lines reference_lines(std::string_view text) {
  Lines lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t at = i;
    bool end = i == text.size();
    if (!end && !is_line_break(code_point_at(text, i))) continue;
    std::string line = trim(text.substr(start, at - start));
    if (!line.empty()) lines.push_back(std::move(line));
    if (end) return lines;
    start = i;
  }
}

bool is_line_start(std::string_view text, std::size_t i) { return i == 0 || text[i - 1] == '\n'; }

// Skips white space from `i`; `cross_lines` false stops at LF.
std::size_t skip_space(std::string_view text, std::size_t i, bool cross_lines) {
  while (i < text.size()) {
    std::size_t next = i;
    char32_t c = code_point_at(text, next);
    if (!is_space(c) || (!cross_lines && c == U'\n')) break;
    i = next;
  }
  return i;
}

std::size_t skip_hashes(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] == '#') ++i;
  return i;
}

// The end of `header` when the text at `i` spells it, letter case folded, else nothing.
std::optional<std::size_t> match_folded(std::string_view text, std::size_t i,
                                        std::string_view header) {
  std::size_t h = 0;
  while (h < header.size()) {
    if (i >= text.size()) return std::nullopt;
    char32_t want = code_point_at(header, h);
    char32_t got = code_point_at(text, i);
    if (u_foldCase(static_cast<UChar32>(want), U_FOLD_CASE_DEFAULT) !=
        u_foldCase(static_cast<UChar32>(got), U_FOLD_CASE_DEFAULT)) {
      return std::nullopt;
    }
  }
  return i;
}

// A section read by walking its rules: the first header line at a line start (white space,
// two or more hashes, white space across lines, the header, white space up to a line's end),
// then the lines up to the next line that opens with two or more hashes and white space, each
// without one leading "-" or "*" marker that white space follows.
Lines reference_section(std::string_view text, std::string_view header) {
  std::optional<std::size_t> body_start;
  for (std::size_t p = 0; p < text.size() && !body_start; ++p) {
    if (!is_line_start(text, p)) continue;
    std::size_t i = skip_space(text, p, false);
    std::size_t hashes_end = skip_hashes(text, i);
    if (hashes_end - i < 2) continue;
    std::optional<std::size_t> header_end =
        match_folded(text, skip_space(text, hashes_end, true), header);
    if (!header_end) continue;
    // The run of white space after the header may end only where a line ends: at the text's
    // end, or at the last LF it holds.
    std::size_t run_end = skip_space(text, *header_end, true);
    if (run_end == text.size()) {
      body_start = run_end;
      break;
    }
    std::size_t last_lf = text.substr(*header_end, run_end - *header_end).rfind('\n');
    if (last_lf != std::string_view::npos) body_start = *header_end + last_lf;
  }
  if (!body_start) return {};
  std::size_t body_end = text.size();
  for (std::size_t q = *body_start; q < text.size(); ++q) {
    if (!is_line_start(text, q)) continue;
    std::size_t i = skip_space(text, q, false);
    std::size_t hashes_end = skip_hashes(text, i);
    if (hashes_end - i < 2 || hashes_end == text.size()) continue;
    std::size_t after = hashes_end;
    if (is_space(code_point_at(text, after))) {
      body_end = q;
      break;
    }
  }
  Lines lines;
  for (const std::string& line :
       reference_lines(text.substr(*body_start, body_end - *body_start))) {
    std::string rest = line;
    if (line[0] == '-' || line[0] == '*') {
      std::size_t after = 1;
      if (after < line.size() && is_space(code_point_at(line, after))) rest = trim(line.substr(1));
    }
    if (!rest.empty()) lines.push_back(std::move(rest));
  }
  return lines;
}

// Every line a reading hands on: not blank, trimmed, valid UTF-8, and without a line break.
void check_lines(const Lines& lines) {
  for (const std::string& line : lines) {
    if (line.empty() || !is_valid_utf8(line) || trim(line) != line) std::abort();
    for (std::size_t i = 0; i < line.size();) {
      if (is_line_break(code_point_at(line, i))) std::abort();
    }
  }
}

bool same(const ui::reader::ReportContent& a, const ui::reader::ReportContent& b) {
  return a.story_lines == b.story_lines && a.suggested_actions == b.suggested_actions;
}

// `text` with each LF written as `ending`.
std::string with_line_ending(std::string_view text, std::string_view ending) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += ending;
    } else {
      out += c;
    }
  }
  return out;
}

// `text` as the reader reads it: CR LF and lone CR as LF.
std::string lf_only(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

ui::reader::ReportContent load(std::string_view text, bool weekly) {
  fuzz::InputFile file(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return weekly ? ui::reader::load_weekly_report(file.path())
                : ui::reader::load_daily_report(file.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The preview never fails: undecodable bytes are dropped and the first line that is not
  // "none" is shown, or the fixed text.
  std::string preview;
  {
    fuzz::InputFile file(data, size);
    preview = ui::history_browser::_first_meaningful_line(file.path());
  }
  if (preview != ui::history_browser::NO_FINDINGS) check_lines({preview});

  bool valid = is_valid_utf8(bytes);
  for (bool weekly : {false, true}) {
    ui::reader::ReportContent content;
    try {
      content = load(bytes, weekly);
    } catch (const Error&) {
      if (valid) std::abort();  // only text that is not UTF-8 is refused
      continue;
    }
    if (!valid) std::abort();
    check_lines(content.story_lines);
    check_lines(content.suggested_actions);
    std::string text = lf_only(bytes);
    for (std::string_view ending : {"\n", "\r\n", "\r"}) {
      if (!same(load(with_line_ending(text, ending), weekly), content)) std::abort();
    }
  }
  if (!valid) return 0;

  Lines lines = ui::reader::_normalize_lines(bytes);
  if (lines != reference_lines(bytes)) std::abort();
  std::string expected_preview = ui::history_browser::NO_FINDINGS;
  for (const std::string& line : lines) {
    std::string lower = to_lower(line);
    if (lower == "none" || lower == "- none") continue;
    expected_preview = line;
    break;
  }
  if (preview != expected_preview) std::abort();
  for (std::string_view header : kHeaders) {
    if (ui::reader::_extract_section_lines(bytes, header) != reference_section(bytes, header)) {
      std::abort();
    }
  }
  return 0;
}
