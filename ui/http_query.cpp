/*
 * Decodes query parameters and paths of request targets, and encodes query values. query_param
 * cuts the fragment, splits the query on "&" and "=", and decodes keys and values with "+" as a
 * space, replacing bytes that are not UTF-8. decoded_path decodes escapes only, and url_encode
 * produces what query_param reads back.
 */
#include "ui/http_query.h"

#include <cctype>

#include "hushlog/text/unicode.h"

namespace hushlog::ui::http {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plus_is_space) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Query values are outside input: bytes that are not UTF-8 become U+FFFD before they reach
// a page or a file lookup.
std::string url_decode(std::string_view text) { return valid_utf8(percent_decode(text, true)); }

}  // namespace

std::optional<std::string> query_param(std::string_view target, std::string_view name) {
  size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pairs from "&&" or a trailing "&" are skipped.
    if (pair.empty()) continue;
    size_t equals = pair.find('=');
    std::string_view key = pair.substr(0, equals);
    // Keys are compared after decoding, so "a%62=1" matches the name "ab".
    if (url_decode(key) != name) continue;
    return equals == std::string_view::npos ? std::string() : url_decode(pair.substr(equals + 1));
  }
  return std::nullopt;
}

std::string decoded_path(std::string_view target) {
  return percent_decode(target.substr(0, target.find_first_of("?#")), false);
}

std::string url_encode(std::string_view text) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // The check is limited to bytes below 0x80, so only ASCII letters and digits stay whatever the
    // locale; "/" becomes "%2F".
    if (std::isalnum(byte) && byte < 0x80) {
      out += c;
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
  }
  return out;
}

}  // namespace hushlog::ui::http
