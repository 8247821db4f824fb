/*
 * Does the program's UTF-8 work: validation, decoding with U+FFFD for broken bytes, repair,
 * counting code points, trimming Unicode white space and case mapping. Case mapping goes through
 * two ICU case maps opened once with the root locale and kept for the life of the process.
 * map_case runs any ICU UTF-8 mapper into a buffer that grows once when ICU asks for more.
 * to_title walks code points one at a time and title-cases or lower-cases each by whether the one
 * before it is cased; capital sigma is handled by hand because its lower form depends on its
 * neighbours.
 */
#include "hushlog/text/unicode.h"

#include <simdjson.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

#include "platform/error.h"

namespace hushlog {
namespace {

// Lets a unique_ptr close an ICU case map when the map's static owner is destroyed at exit.
struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};
using CaseMap = std::unique_ptr<UCaseMap, CaseMapCloser>;

// The empty locale keeps the mapping independent of the process locale (under a Turkish
// locale "I" would otherwise lower to a dotless i).
CaseMap open_case_map(uint32_t options) {
  UErrorCode status = U_ZERO_ERROR;
  CaseMap map(ucasemap_open("", options, &status));
  if (U_FAILURE(status)) throw Error(std::string("case mapping: ") + u_errorName(status));
  return map;
}

// Calls `mapper` with ICU's buffer contract: on U_BUFFER_OVERFLOW_ERROR the returned length is the
// size needed. The buffer is then resized to that length plus one and the mapping runs again. A
// second overflow is not expected, so the loop stops after two tries and throws.
template <typename Mapper>
std::string map_case(UCaseMap* map, std::string_view text, Mapper mapper) {
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = mapper(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                            static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) throw Error(std::string("case mapping: ") + u_errorName(status));
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  throw Error("case mapping: output kept growing");
}

// Opened on first use and then shared; C++ makes this initialisation thread-safe, and a throw from
// open_case_map leaves it to be retried on the next call.
UCaseMap* lower_map() {
  static const CaseMap map = open_case_map(0);
  return map.get();
}

// Without U_TITLECASE_NO_LOWERCASE ICU would lower-case the rest of each word. to_title feeds it
// one code point at a time and lower-cases by itself.
UCaseMap* title_map() {
  static const CaseMap map = open_case_map(U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_LOWERCASE);
  return map.get();
}

bool is_cased(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_CASED); }
bool is_case_ignorable(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE); }

// Each broken sequence that U8_NEXT steps over becomes a single U+FFFD here; decode_utf8 instead
// gives one U+FFFD per byte.
std::vector<UChar32> code_points(std::string_view text) {
  std::vector<UChar32> out;
  int32_t i = 0;
  int32_t n = static_cast<int32_t>(text.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

void append_utf8(std::string& out, UChar32 c) {
  char buffer[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, 4, c, error);
  (void)error;  // a valid code point always fits in four bytes
  out.append(buffer, static_cast<std::size_t>(length));
}

// The lower-case form of capital sigma depends on its neighbours (Final_Sigma).
bool is_final_sigma(const std::vector<UChar32>& cps, std::size_t i) {
  // Walks left over case-ignorable code points to the nearest cased one, then right to check that
  // no cased code point follows. Example: in "ΟΔΟΣ." the Σ has a cased Ο before it and only "."
  // after it, so it is final.
  std::size_t j = i;
  while (j > 0 && is_case_ignorable(cps[j - 1])) --j;
  if (j == 0 || !is_cased(cps[j - 1])) return false;
  std::size_t k = i + 1;
  while (k < cps.size() && is_case_ignorable(cps[k])) ++k;
  return k == cps.size() || !is_cased(cps[k]);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  // Longer text has always been refused here (the decoder this replaced counted in 32 bits);
  // the limit stays so that no caller sees a change.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  // Rejects overlong forms, surrogates and values beyond U+10FFFF like the walkers' decoder,
  // at memory speed: every input file passes through here whole.
  return simdjson::validate_utf8(text.data(), text.size());
}

// Example: the bytes E2 82 41 give U+FFFD, U+FFFD, 'A'. E2 82 is a cut-off sequence, and decoding
// restarts at its lone continuation byte 82.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  const auto n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t start = i;
    UChar32 code;
    U8_NEXT(text.data(), i, n, code);
    if (code < 0) {
      // ICU steps over a broken sequence whole; the bytes after its first one start afresh.
      code = 0xFFFD;
      i = start + 1;
    }
    out += static_cast<char32_t>(code);
  }
  return out;
}

// Text that is already valid is copied without decoding; anything else is decoded and re-encoded.
std::string valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  for (char32_t code : decode_utf8(text)) append_utf8(out, static_cast<UChar32>(code));
  return out;
}

// Counts every byte that is not a continuation byte (10xxxxxx). Example: "é!" is C3 A9 21, which
// gives 2. A stray continuation byte counts nothing.
std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (char ch : text) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool is_space(char32_t c) { return u_isspace(static_cast<UChar32>(c)); }

// Both scans stop at an ill-formed byte as if it were not space. Text that is all white space
// leaves cps_begin at the end, so the second loop never runs and "" is returned.
std::string trim(std::string_view text) {
  auto cps_begin = std::size_t{0};
  std::size_t end = text.size();
  int32_t n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    if (c < 0 || !u_isspace(c)) {
      cps_begin = static_cast<std::size_t>(start);
      break;
    }
    cps_begin = static_cast<std::size_t>(i);
  }
  int32_t j = n;
  while (j > static_cast<int32_t>(cps_begin)) {
    int32_t stop = j;
    UChar32 c;
    U8_PREV(text.data(), 0, j, c);
    if (c < 0 || !u_isspace(c)) {
      end = static_cast<std::size_t>(stop);
      break;
    }
    end = static_cast<std::size_t>(j);
  }
  if (end < cps_begin) end = cps_begin;
  return std::string(text.substr(cps_begin, end - cps_begin));
}

// For pure ASCII the full Unicode mapping only changes A–Z, so ICU is skipped.
std::string to_lower(std::string_view text) {
  bool ascii = true;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(text);
    for (char& ch : out) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
  }
  return map_case(lower_map(), text, ucasemap_utf8ToLower);
}

std::string to_title(std::string_view text) {
  std::vector<UChar32> cps = code_points(text);
  std::string out;
  out.reserve(text.size());
  bool previous_cased = false;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    UChar32 c = cps[i];
    std::string one;
    append_utf8(one, c);
    // previous_cased comes from the code point before, as written in the input, not from its
    // mapped form.
    if (previous_cased) {
      // U+03A3 lower-cases to ς (U+03C2) at the end of a word and to σ (U+03C3) elsewhere. Mapping
      // it alone would lose that context.
      if (c == 0x03A3) {
        append_utf8(out, is_final_sigma(cps, i) ? 0x03C2 : 0x03C3);
      } else {
        out += map_case(lower_map(), one, ucasemap_utf8ToLower);
      }
    } else {
      // Example: in "3d-apps" the '3' is not cased, so 'd' is title-cased to 'D'.
      out += map_case(title_map(), one, ucasemap_utf8ToTitle);
    }
    previous_cased = is_cased(c);
  }
  return out;
}

}  // namespace hushlog
