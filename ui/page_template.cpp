#include "ui/page_template.h"

#include <algorithm>
#include <kainjow/mustache.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hushlog/text/text_file.h"
#include "hushlog/text/text_form.h"
#include "platform/error.h"
#include "platform/file_time.h"

namespace hushlog::ui::page_template {

namespace fs = std::filesystem;
namespace mstch = kainjow::mustache;

namespace {

// Partials may include partials; a chain this deep is a loop, not a layout.
constexpr int MAX_PARTIAL_DEPTH = 8;

// The library's set and push_back copy what they are given, and a copy is deep: built with
// them, a page of a few thousand archives copied each entry once per level above it. Values are
// moved into place instead.
mstch::data to_data(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      mstch::data out{mstch::data::type::object};
      for (const auto& [key, item] : value.items()) out[key] = to_data(item);
      return out;
    }
    case Json::value_t::array: {
      mstch::data out{mstch::data::type::list};
      // The list is the data's own, not a const object: only the accessor is const.
      auto& list = const_cast<mstch::list&>(out.list_value());
      list.reserve(value.size());
      for (const Json& item : value) list.push_back(to_data(item));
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

// Replaces each partial tag ("{{> name}}") with the partial's own text, recursively, and
// records every file read in `files`. Inlined once, a page is parsed once; the library would
// parse each partial again on every render.
std::string expand_partials(const fs::path& templates_dir, const std::string& text,
                            std::vector<fs::path>& files, int depth) {
  std::string out;
  size_t done = 0;
  for (size_t at = text.find("{{>"); at != std::string::npos; at = text.find("{{>", done)) {
    size_t end = text.find("}}", at + 3);
    if (end == std::string::npos) break;  // the parser reports the unclosed tag
    std::string name = text.substr(at + 3, end - at - 3);
    size_t first = name.find_first_not_of(" \t");
    size_t last = name.find_last_not_of(" \t");
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    if (depth >= MAX_PARTIAL_DEPTH || name.empty() ||
        name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
      throw Error("cannot use page partial '" + name + "': not a partial of the template folder");
    }
    files.push_back(templates_dir / (name + ".html"));
    out.append(text, done, at - done);
    out += expand_partials(templates_dir, read_template(templates_dir, name + ".html"), files,
                           depth + 1);
    done = end + 2;
  }
  out.append(text, done, std::string::npos);
  return out;
}

// What a cached page was built from: each file with its size and modification time.
// The time keeps its fraction on every system, so two edits within one second still count.
struct FileStamp {
  fs::path path;
  std::optional<double> time;
  std::uintmax_t size = 0;
};

FileStamp stamp_of(const fs::path& path) {
  FileStamp stamp{path, platform::modification_time(path), 0};
  std::error_code error;
  if (stamp.time) stamp.size = fs::file_size(path, error);
  if (error) stamp.time.reset();
  return stamp;
}

struct CompiledPage {
  std::vector<FileStamp> files;
  std::unique_ptr<mstch::mustache> page;
  std::set<std::string, std::less<>> names;  // every name a tag of the page looks up
};

// The names that the tags of `text` look up: the first part of each dotted name. A model's
// member that no tag names cannot change the page, so it need not be handed to the library
// (the overview's model carries every archived day, which its page does not show).
std::set<std::string, std::less<>> tag_names(const std::string& text) {
  std::set<std::string, std::less<>> names;
  for (size_t at = text.find("{{"); at != std::string::npos; at = text.find("{{", at + 2)) {
    size_t end = text.find("}}", at + 2);
    if (end == std::string::npos) break;
    std::string_view tag(text.data() + at + 2, end - at - 2);
    size_t first = tag.find_first_not_of(" \t#^/");
    if (first == std::string_view::npos) continue;
    tag.remove_prefix(first);
    tag = tag.substr(0, tag.find_first_of(". \t"));
    if (!tag.empty()) names.emplace(tag);
  }
  return names;
}

bool still_current(const CompiledPage& compiled) {
  for (const FileStamp& file : compiled.files) {
    FileStamp now = stamp_of(file.path);
    if (now.time != file.time || now.size != file.size) return false;
  }
  return true;
}

// Returns the parsed page, kept per thread (a parsed page is not safe to render from two
// threads at once) and parsed again when one of its files changed.
std::map<fs::path, CompiledPage>& page_cache() {
  thread_local std::map<fs::path, CompiledPage> cache;
  return cache;
}

CompiledPage& compiled_page(const fs::path& templates_dir, const std::string& name) {
  auto& cache = page_cache();
  fs::path path = templates_dir / name;
  auto found = cache.find(path);
  if (found != cache.end() && still_current(found->second)) return found->second;

  std::vector<fs::path> files = {path};
  std::string text = expand_partials(templates_dir, read_template(templates_dir, name), files, 0);
  auto page = std::make_unique<mstch::mustache>(text);
  if (!page->is_valid()) {
    cache.erase(path);
    throw Error("cannot parse page template '" + path.string() + "': " + page->error_message());
  }
  CompiledPage compiled;
  for (const fs::path& file : files) compiled.files.push_back(stamp_of(file));
  compiled.page = std::move(page);
  compiled.names = tag_names(text);
  return cache[path] = std::move(compiled);
}

bool same_files(const std::vector<FileStamp>& a, const std::vector<FileStamp>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.path == y.path && x.time == y.time && x.size == y.size;
  });
}

// The model's members that `names` holds, as the library's data.
mstch::data page_data(const Json& model, const std::set<std::string, std::less<>>& names) {
  mstch::data out{mstch::data::type::object};
  if (!model.is_object()) return out;
  for (const auto& [key, item] : model.items()) {
    if (names.count(key)) out[key] = to_data(item);
  }
  return out;
}

std::string render(CompiledPage& compiled, const fs::path& templates_dir, const std::string& name,
                   const Json& model) {
  mstch::mustache& page = *compiled.page;
  std::string html = page.render(page_data(model, compiled.names));
  if (!page.is_valid()) {
    std::string problem = page.error_message();
    page_cache().erase(templates_dir / name);  // the failure stays with the parsed page
    throw Error("cannot render page template '" + (templates_dir / name).string() +
                "': " + problem);
  }
  return html;
}

}  // namespace

std::string render_page(const fs::path& templates_dir, const std::string& name, const Json& model) {
  return render(compiled_page(templates_dir, name), templates_dir, name, model);
}

struct RenderedPages::Page {
  std::vector<FileStamp> files;
  Json model;
  std::string html;
};

std::string render_page(RenderedPages& rendered, const fs::path& templates_dir,
                        const std::string& name, const Json& model) {
  CompiledPage& compiled = compiled_page(templates_dir, name);
  const fs::path path = templates_dir / name;
  std::shared_ptr<const RenderedPages::Page> last;
  {
    std::lock_guard<std::mutex> lock(rendered.mutex);
    auto kept = rendered.pages.find(path);
    if (kept != rendered.pages.end()) last = kept->second;
  }
  // Compared outside the lock: a long page's model takes a moment to compare.
  if (last && same_files(last->files, compiled.files) && last->model == model) return last->html;
  std::string html = render(compiled, templates_dir, name, model);
  auto page =
      std::make_shared<const RenderedPages::Page>(RenderedPages::Page{compiled.files, model, html});
  std::lock_guard<std::mutex> lock(rendered.mutex);
  rendered.pages[path] = std::move(page);
  return html;
}

}  // namespace hushlog::ui::page_template
