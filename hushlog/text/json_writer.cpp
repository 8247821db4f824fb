#include "hushlog/text/json_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"

namespace hushlog {
namespace {

// How a value is laid out: inline, indented or compact ASCII.
struct Style {
  int indent;             // spaces per level; 0 keeps everything on one line
  const char* separator;  // between items
  const char* colon;      // between a key and its value
  bool ascii;             // \u escapes outside printable ASCII; null for non-finite floats
};

constexpr Style INLINE{0, ", ", ": ", false};
constexpr Style INDENTED{2, ",", ": ", false};
constexpr Style ASCII{0, ",", ":", true};

// Appends the escape of one character that JSON names, or returns false.
bool append_short_escape(std::string& out, char32_t c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '\b':
      out += "\\b";
      return true;
    case '\f':
      out += "\\f";
      return true;
    default:
      return false;
  }
}

void append_unit(std::string& out, unsigned unit) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
  out += buffer;
}

void append_string(std::string& out, const std::string& s, const Style& style) {
  out += '"';
  if (style.ascii) {
    for (char32_t c : decode_utf8(s)) {
      if (append_short_escape(out, c)) continue;
      if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else if (c < 0x10000) {
        append_unit(out, c);
      } else {
        append_unit(out, 0xD800 + ((c - 0x10000) >> 10));
        append_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
  } else {
    for (char ch : s) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (append_short_escape(out, c)) continue;
      if (c < 0x20) {
        append_unit(out, c);
      } else {
        out += ch;
      }
    }
  }
  out += '"';
}

void append_scalar(std::string& out, const Json& value, const Style& style) {
  switch (value.type()) {
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>(), style);
      break;
    case Json::value_t::number_float: {
      double d = value.get<double>();
      if (std::isfinite(d)) {
        out += float_text(d);
      } else if (style.ascii) {
        out += "null";  // standard JSON has no spelling for them
      } else if (std::isnan(d)) {
        // Non-finite floats have no JSON spelling; these are the conventional extensions.
        out += "NaN";
      } else {
        out += d < 0 ? "-Infinity" : "Infinity";
      }
      break;
    }
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      out += "null";
      break;
    default:
      out += text_form(value);  // integers
  }
}

void append_json(std::string& out, const Json& value, KeyOrder order, const Style& style,
                 int level) {
  auto newline = [&](int depth) {
    if (style.indent == 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth * style.indent), ' ');
  };
  if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += style.separator;
      first = false;
      newline(level + 1);
      append_json(out, item, order, style, level + 1);
    }
    newline(level);
    out += ']';
  } else if (value.is_object()) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    std::vector<std::pair<const std::string*, const Json*>> items;
    items.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) {
      items.emplace_back(&it.key(), &it.value());
    }
    if (order == KeyOrder::kSorted) {
      std::sort(items.begin(), items.end(),
                [](const auto& a, const auto& b) { return *a.first < *b.first; });
    }
    out += '{';
    bool first = true;
    for (const auto& [key, item] : items) {
      if (!first) out += style.separator;
      first = false;
      newline(level + 1);
      append_string(out, *key, style);
      out += style.colon;
      append_json(out, *item, order, style, level + 1);
    }
    newline(level);
    out += '}';
  } else {
    append_scalar(out, value, style);
  }
}

}  // namespace

std::string inline_json(const Json& value, KeyOrder order) {
  std::string out;
  append_json(out, value, order, INLINE, 0);
  return out;
}

std::string indented_json(const Json& value, KeyOrder order) {
  std::string out;
  append_json(out, value, order, INDENTED, 0);
  return out;
}

std::string ascii_json(const Json& value, KeyOrder order) {
  std::string out;
  append_json(out, value, order, ASCII, 0);
  return out;
}

namespace {

// One member of a flat object: the key's text between its quotes and the value's token.
struct FlatMember {
  std::string_view key;
  std::string_view value;
};

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Returns the token of a value that is written back unchanged, moving `at` past it; an empty
// token for any other value.
std::string_view plain_token(std::string_view text, std::size_t& at) {
  std::size_t start = at;
  char c = text[at];
  if (c == '"') {
    std::size_t end = text.find('"', at + 1);
    if (end == std::string_view::npos) return {};
    std::string_view token = text.substr(start, end + 1 - start);
    if (token.find('\\') != std::string_view::npos) return {};
    at = end + 1;
    return token;
  }
  for (std::string_view word : {"true", "false", "null"}) {
    if (text.substr(at, word.size()) == word) {
      at += word.size();
      return word;
    }
  }
  if (c == '-') ++at;
  std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  std::size_t count = at - digits;
  // Longer integers may not fit 64 bits, "-0" reads as 0, and a fraction or exponent makes a
  // float, whose text form differs from its spelling.
  if (count == 0 || count > 18 || text.substr(start, at - start) == "-0") return {};
  if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E')) return {};
  return text.substr(start, at - start);
}

}  // namespace

std::optional<std::string> sorted_inline_json_of_flat_object(std::string_view text) {
  std::vector<FlatMember> members;
  std::size_t at = 0;
  auto skip_space = [&] {
    while (at < text.size() && is_space(text[at])) ++at;
  };
  skip_space();
  if (at == text.size() || text[at] != '{') return std::nullopt;
  ++at;
  skip_space();
  if (at < text.size() && text[at] == '}') return std::string("{}");
  while (true) {
    skip_space();
    if (at == text.size() || text[at] != '"') return std::nullopt;
    std::size_t key_end = text.find('"', at + 1);
    if (key_end == std::string_view::npos) return std::nullopt;
    std::string_view key = text.substr(at + 1, key_end - at - 1);
    if (key.find('\\') != std::string_view::npos) return std::nullopt;
    at = key_end + 1;
    skip_space();
    if (at == text.size() || text[at] != ':') return std::nullopt;
    ++at;
    skip_space();
    if (at == text.size()) return std::nullopt;
    std::string_view value = plain_token(text, at);
    if (value.empty()) return std::nullopt;
    members.push_back({key, value});
    skip_space();
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    if (at < text.size() && text[at] == '}') break;
    return std::nullopt;
  }
  // Keys compare as the writer compares them: byte by byte, which for UTF-8 is code point order.
  std::sort(members.begin(), members.end(),
            [](const FlatMember& a, const FlatMember& b) { return a.key < b.key; });
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) {
      if (members[i].key == members[i - 1].key) return std::nullopt;
      out += ", ";
    }
    out += '"';
    out += members[i].key;
    out += "\": ";
    out += members[i].value;
  }
  out += '}';
  return out;
}

}  // namespace hushlog
