// Renders the dashboard's HTML pages from Mustache templates, with every value escaped.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hushlog/json.h"

namespace hushlog::ui::page_template {

// Returns the page `name` (a file of `templates_dir`, such as "index.html") rendered with the
// values of `model`: strings escaped for HTML, numbers in their text form, booleans as flags,
// null as a false flag. Partials ("{{> _layout_head}}") are files of the same folder with
// ".html" appended. Each thread keeps the pages it parsed until one of their files changes.
// Throws Error when a template or partial is missing, unreadable, invalid,
// or asks for unescaped output (triple braces, "{{&" or a changed delimiter).
std::string render_page(const std::filesystem::path& templates_dir, const std::string& name,
                        const Json& model);

// The last page rendered from each template, with the model and the template files it was made
// from, so that a page asked for again with an equal model is not rendered again. Owned by an
// application and shared by its threads.
struct RenderedPages {
  struct Page;
  std::mutex mutex;
  std::map<std::filesystem::path, std::shared_ptr<const Page>> pages;
};

// The same as render_page above, returning the page kept in `rendered` when it was rendered from
// an equal model and the same template files. Throws as render_page does.
std::string render_page(RenderedPages& rendered, const std::filesystem::path& templates_dir,
                        const std::string& name, const Json& model);

}  // namespace hushlog::ui::page_template
