/*
 * Checks a request head before any route reads it, and matches Host and Origin values against the
 * dashboard's own address. check_head first weighs the field count and field bytes, then compares
 * the received head size with what its parts account for, then walks the fields once, counting
 * Host and collecting Content-Length and Transfer-Encoding. Only after that walk does it judge the
 * framing those two imply. The helpers compare without case, trim spaces and tabs, and compare
 * decimal texts by their digits, so no number is ever parsed.
 */
#include "ui/http_guard.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace hushlog::ui::http {
namespace {

// Unequal lengths fail before any byte is compared; each byte goes to std::tolower as an unsigned
// char, so bytes above 0x7F are never passed as negative values.
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A field value holds visible characters, spaces and tabs; a control character (a NUL, a bare
// CR or LF that slipped through, DEL) may read differently to another parser.
bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

std::string_view trimmed(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  // An empty or all-blank value becomes an empty view, which is_decimal then rejects.
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

bool is_decimal(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal texts compare by value without conversion, so that no length overflows.
std::string_view significant_digits(std::string_view decimal) {
  // Leading zeros are dropped, so "0012" gives "12"; an all-zero text gives npos, clamped to the
  // size, so "000" and "0" both give "".
  return decimal.substr(std::min(decimal.find_first_not_of('0'), decimal.size()));
}

bool exceeds(std::string_view decimal, std::size_t limit) {
  std::string_view digits = significant_digits(decimal);
  std::string bound = std::to_string(limit);
  // A longer digit run is the larger number; at equal length, text order equals numeric order.
  // With a limit of 65536, "65537" exceeds it, "065536" does not, and "0" (empty digits) never
  // does.
  if (digits.size() != bound.size()) return digits.size() > bound.size();
  return digits > bound;
}

}  // namespace

std::optional<Refusal> check_head(const RequestHead& head, const RequestLimits& limits) {
  const std::vector<HeaderField>& fields = head.fields;
  std::size_t bytes = 0;
  for (const HeaderField& field : fields) bytes += field.name.size() + field.value.size();
  if (fields.size() > limits.max_header_lines || bytes > limits.max_header_bytes) {
    return Refusal{431, "Request Header Fields Too Large"};
  }
  // Each line may end in CR LF, and each colon may have a space after it.
  std::size_t lines = fields.size() + 2;
  std::size_t accounted = head.method.size() + head.target.size() + head.version.size() + 2 +
                          bytes + fields.size() * 2 + lines * 2;
  if (head.size > accounted) return Refusal{400, "Bad Request: unreadable head"};
  int hosts = 0;
  std::optional<std::string_view> length;
  std::optional<std::string_view> coding;
  for (const HeaderField& field : fields) {
    if (has_control_character(field.name) || has_control_character(field.value)) {
      return Refusal{400, "Bad Request: control character in a header"};
    }
    std::string_view value = trimmed(field.value);
    if (same_text_ignoring_case(field.name, "Host")) {
      if (++hosts > 1) return Refusal{400, "Bad Request: more than one Host"};
    } else if (same_text_ignoring_case(field.name, "Content-Length")) {
      if (!is_decimal(value)) return Refusal{400, "Bad Request: invalid Content-Length"};
      // "10" and "010" agree here, so a repeated equal length is accepted and simply stored again.
      if (length && significant_digits(*length) != significant_digits(value)) {
        return Refusal{400, "Bad Request: conflicting Content-Length"};
      }
      length = value;
    } else if (same_text_ignoring_case(field.name, "Transfer-Encoding")) {
      if (coding) return Refusal{400, "Bad Request: more than one Transfer-Encoding"};
      coding = value;
    }
  }
  // These checks run after the walk, so a control character or a duplicate header is reported
  // first.
  if (length && coding) {
    return Refusal{400, "Bad Request: Content-Length with Transfer-Encoding"};
  }
  if (coding && !same_text_ignoring_case(*coding, "chunked")) {
    return Refusal{501, "Not Implemented: transfer coding"};
  }
  if (length && exceeds(*length, limits.max_body_bytes)) {
    return Refusal{413, "Content Too Large"};
  }
  return std::nullopt;
}

std::optional<std::string_view> header_value(const std::vector<HeaderField>& fields,
                                             std::string_view name) {
  for (const HeaderField& field : fields) {
    if (same_text_ignoring_case(field.name, name)) return field.value;
  }
  return std::nullopt;
}

bool is_own_host(std::string_view host, int port) {
  std::string suffix = std::to_string(port);
  suffix.insert(suffix.begin(), ':');
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) {
    return false;
  }
  std::string_view name = host.substr(0, host.size() - suffix.size());
  return name == HOST || same_text_ignoring_case(name, "localhost");
}

bool is_own_origin(std::string_view origin, int port) {
  std::string_view scheme = "http://";
  // The scheme is matched in lower case only, and the rest must be exactly an own host, so a
  // trailing slash or path fails.
  if (origin.substr(0, scheme.size()) != scheme) return false;
  return is_own_host(origin.substr(scheme.size()), port);
}

}  // namespace hushlog::ui::http
