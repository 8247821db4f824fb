#include "ui/page_template.h"

#include <kainjow/mustache.hpp>
#include <set>
#include <string_view>
#include <vector>

#include "hushlog/error.h"
#include "hushlog/text/text_file.h"
#include "hushlog/text/text_form.h"

namespace hushlog::ui::page_template {

namespace fs = std::filesystem;
namespace mstch = kainjow::mustache;

namespace {

// Partials may include partials; a chain this deep is a loop, not a layout.
constexpr int MAX_PARTIAL_DEPTH = 8;

mstch::data to_data(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      mstch::data out{mstch::data::type::object};
      for (const auto& [key, item] : value.items()) out.set(key, to_data(item));
      return out;
    }
    case Json::value_t::array: {
      mstch::data out{mstch::data::type::list};
      for (const Json& item : value) out.push_back(to_data(item));
      return out;
    }
    case Json::value_t::string:
      return mstch::data{value.get_ref<const std::string&>()};
    case Json::value_t::boolean:
      return mstch::data{value.get<bool>() ? mstch::data::type::bool_true
                                           : mstch::data::type::bool_false};
    case Json::value_t::null:
    case Json::value_t::discarded:
      return mstch::data{mstch::data::type::bool_false};
    default:
      return mstch::data{text_form(value)};
  }
}

std::string read_template(const fs::path& templates_dir, const std::string& file) {
  std::string text = read_text_file(templates_dir / file, "page template");
  // Escaping is the one defence between report text and markup, so a template cannot opt out.
  for (std::string_view unsafe : {"{{{", "{{&", "{{="}) {
    if (text.find(unsafe) != std::string::npos) {
      throw Error("cannot use page template '" + (templates_dir / file).string() +
                  "': it asks for unescaped output with '" + std::string(unsafe) + "'");
    }
  }
  return text;
}

std::vector<std::string> partial_names(const std::string& text) {
  std::vector<std::string> names;
  for (size_t at = text.find("{{>"); at != std::string::npos; at = text.find("{{>", at + 3)) {
    size_t end = text.find("}}", at + 3);
    if (end == std::string::npos) break;
    std::string name = text.substr(at + 3, end - at - 3);
    size_t first = name.find_first_not_of(" \t");
    size_t last = name.find_last_not_of(" \t");
    if (first != std::string::npos) names.push_back(name.substr(first, last - first + 1));
  }
  return names;
}

void add_partials(const fs::path& templates_dir, const std::string& text, mstch::data& data,
                  std::set<std::string>& loaded, int depth) {
  for (const std::string& name : partial_names(text)) {
    if (loaded.count(name)) continue;
    if (depth >= MAX_PARTIAL_DEPTH || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos) {
      throw Error("cannot use page partial '" + name + "': not a partial of the template folder");
    }
    loaded.insert(name);
    std::string partial = read_template(templates_dir, name + ".html");
    add_partials(templates_dir, partial, data, loaded, depth + 1);
    data.set(name, mstch::data{partial});
  }
}

}  // namespace

std::string render_page(const fs::path& templates_dir, const std::string& name, const Json& model) {
  std::string text = read_template(templates_dir, name);
  mstch::mustache page{text};
  if (!page.is_valid()) {
    throw Error("cannot parse page template '" + (templates_dir / name).string() +
                "': " + page.error_message());
  }
  mstch::data data = to_data(model.is_object() ? model : Json::object());
  std::set<std::string> loaded;
  add_partials(templates_dir, text, data, loaded, 0);
  std::string html = page.render(data);
  if (!page.is_valid()) {
    throw Error("cannot render page template '" + (templates_dir / name).string() +
                "': " + page.error_message());
  }
  return html;
}

}  // namespace hushlog::ui::page_template
