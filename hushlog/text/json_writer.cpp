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

}  // namespace hushlog
