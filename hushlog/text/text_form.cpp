/*
 * Renders JSON values as a text form: booleans as True and False, null as None, floats through
 * float_text, and strings in quotes with escapes for characters that do not print. A string at the
 * top level stays bare, while strings inside arrays and objects are quoted. The remaining
 * functions look up object members as pointers that are null when the member is missing, and they
 * apply truthiness and integer tests to those pointers.
 */
#include "hushlog/text/text_form.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "hushlog/text/json_writer.h"

namespace hushlog {
namespace {

// Appends `c` as the escape a quoted string in the text form uses for a character that does
// not print: \xNN below U+0100, \uNNNN in the BMP, \UNNNNNNNN beyond.
void append_code_escape(std::string& out, char32_t c) {
  // The longest escape, \U plus eight hex digits, needs 11 bytes with its terminator.
  char buffer[16];
  if (c < 0x100) {
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
  } else if (c < 0x10000) {
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
  } else {
    std::snprintf(buffer, sizeof buffer, "\\U%08x", static_cast<unsigned>(c));
  }
  out += buffer;
}

bool is_printable(char32_t c) {
  // A plain space prints even though its category is otherwise escaped; other spaces such as
  // U+00A0 are escaped.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// Decodes one code point of well-formed UTF-8 at `i`, advancing `i`.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The lead byte sets the number of continuation bytes, so E2 82 AC gives extra 2, c 0x2, then
  // 0x82, then 0x20AC.
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  ++i;
  // The bound stops at a truncated sequence instead of reading past the end.
  for (int k = 0; k < extra && i < s.size(); ++k, ++i) {
    c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  return c;
}

void append_quoted(std::string& out, const std::string& s) {
  bool has_single = s.find('\'') != std::string::npos;
  bool has_double = s.find('"') != std::string::npos;
  // Single quotes are used unless the string has a single quote and no double quote, so it's is
  // written "it's", while a string with both kinds keeps single quotes and escapes its own.
  char quote = has_single && !has_double ? '"' : '\'';
  out += quote;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    char32_t c = next_code_point(s, i);
    // Only the chosen quote and the backslash get a backslash; the other quote mark is written
    // plain.
    if (c == static_cast<char32_t>(quote) || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c < 0x80 ? (c < 0x20 || c == 0x7F) : !is_printable(c)) {
      append_code_escape(out, c);
    } else {
      // Printable characters keep their original bytes, from start to i.
      out.append(s, start, i - start);
    }
  }
  out += quote;
}

void append_text_form(std::string& out, const Json& value, bool nested) {
  switch (value.type()) {
    case Json::value_t::string:
      // Only nested strings are quoted, so text_form("a") gives a while text_form(["a"]) gives
      // ['a'].
      if (nested) {
        append_quoted(out, value.get_ref<const std::string&>());
      } else {
        out += value.get_ref<const std::string&>();
      }
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      out += float_text(value.get<double>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "True" : "False";
      return;
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "None";
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        append_text_form(out, item, true);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      // Keys follow the object's own iteration order and are quoted like nested strings.
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        first = false;
        append_quoted(out, key);
        out += ": ";
        append_text_form(out, item, true);
      }
      out += '}';
      return;
    }
    case Json::value_t::binary:
      out += "b''";
      return;
  }
}

}  // namespace

std::string float_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  // With no precision given, to_chars writes the fewest digits that read back as the same double.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string sci(buffer, result.ptr);
  // sci looks like "-1.2345e+06": split it into sign, digits and decimal exponent.
  std::size_t e = sci.find('e');
  int exponent = std::atoi(sci.c_str() + e + 1);
  std::string mantissa = sci.substr(0, e);
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  std::string out = negative ? "-" : "";
  // Exponents below -4 or from 16 up use exponent form: 1e16 gives 1e+16 and 0.00001 gives 1e-05.
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    char exp_buffer[16];
    std::snprintf(exp_buffer, sizeof exp_buffer, "e%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    out += exp_buffer;
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
    // For 1500.0, the digits are 15 and int_len is 4, so the result is padded to 1500.0; for 3.25,
    // int_len is 1, so it splits as 3.25.
    if (digits.size() <= int_len) {
      out += digits;
      out.append(int_len - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, int_len);
      out += '.';
      out.append(digits, int_len, std::string::npos);
    }
  }
  return out;
}

std::string text_form(const Json& value) {
  std::string out;
  append_text_form(out, value, false);
  return out;
}

// Missing, null, false, zero, and empty strings, arrays and objects are falsy; NaN is not, because
// NaN == 0.0 is false.
bool is_falsy(const Json* value) {
  if (value == nullptr) return true;
  switch (value->type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return true;
    case Json::value_t::boolean:
      return !value->get<bool>();
    case Json::value_t::number_integer:
      return value->get<std::int64_t>() == 0;
    case Json::value_t::number_unsigned:
      return value->get<std::uint64_t>() == 0;
    case Json::value_t::number_float:
      return value->get<double>() == 0.0;
    case Json::value_t::string:
      return value->get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
      return value->empty();
  }
  return false;
}

// Booleans pass as well as integers, while floats such as 2.0 do not.
bool passes_integer_test(const Json* value) {
  return value != nullptr && (value->is_number_integer() || value->is_boolean());
}

std::optional<std::int64_t> integer_value(const Json* value) {
  if (!passes_integer_test(value)) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  // Unsigned values above the int64 maximum are clamped to it rather than wrapped.
  if (value->is_number_unsigned()) {
    std::uint64_t u = value->get<std::uint64_t>();
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(u > kMax ? kMax : u);
  }
  return value->get<std::int64_t>();
}

// Null for a non-object or a missing key lets calls chain without checks, as data_member does.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json* data_member(const Json& event, std::string_view key) {
  const Json* data = member(event, "data");
  return data == nullptr ? nullptr : member(*data, key);
}

// The fallback applies only to a missing key; a member that is present but null gives None.
std::string member_text(const Json& object, std::string_view key, std::string_view fallback) {
  const Json* value = member(object, key);
  return value == nullptr ? std::string(fallback) : text_form(*value);
}

}  // namespace hushlog
