#include "hushlog/text/json_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "hushlog/text/text_form.h"

namespace hushlog {
namespace {

void append_string(std::string& out, const std::string& s) {
  out += '"';
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void append_scalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      break;
    case Json::value_t::number_float: {
      double d = value.get<double>();
      // Non-finite floats have no JSON spelling; these are the conventional extensions.
      if (std::isnan(d)) {
        out += "NaN";
      } else if (std::isinf(d)) {
        out += d < 0 ? "-Infinity" : "Infinity";
      } else {
        out += float_text(d);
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

void append_json(std::string& out, const Json& value, KeyOrder order, int indent, int level) {
  auto newline = [&](int depth) {
    if (indent == 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth * indent), ' ');
  };
  const char* separator = indent == 0 ? ", " : ",";
  if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += separator;
      first = false;
      newline(level + 1);
      append_json(out, item, order, indent, level + 1);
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
      if (!first) out += separator;
      first = false;
      newline(level + 1);
      append_string(out, *key);
      out += ": ";
      append_json(out, *item, order, indent, level + 1);
    }
    newline(level);
    out += '}';
  } else {
    append_scalar(out, value);
  }
}

}  // namespace

std::string inline_json(const Json& value, KeyOrder order) {
  std::string out;
  append_json(out, value, order, 0, 0);
  return out;
}

std::string indented_json(const Json& value, KeyOrder order) {
  std::string out;
  append_json(out, value, order, 2, 0);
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
