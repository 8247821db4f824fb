// Page rendering: escaping, value forms, partials, and the failures that make a page a 500.
#include "ui/page_template.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/file_time.h"
#include "tests/temp_dir.h"

namespace hushlog::ui::page_template {
namespace {

using hushlog::testing::TempDir;

TEST(RenderPage, EscapesEveryValueAndRendersEachForm) {
  TempDir dir;
  // The page exercises a partial, a list section with {{.}}, a number, a true section, an inverted
  // section on null, a null value and a dotted name.
  dir.write("page.html",
            "{{> _head}}<p>{{text}}</p>{{#items}}<li>{{.}}</li>{{/items}}"
            "[{{count}}|{{ts}}|{{#flag}}on{{/flag}}{{^missing}}none{{/missing}}|{{nothing}}]"
            "{{#meta.label}}<time>{{meta.label}}</time>{{/meta.label}}");
  dir.write("_head.html", "<title>{{title}}</title>");
  Json model = {{"text", "<script>alert('x')</script> & \"q\""},
                {"items", Json::array({"<b>", "ok"})},
                {"count", 3},
                {"ts", 1715349839.9},
                {"flag", true},
                {"missing", nullptr},
                {"nothing", nullptr},
                {"title", "<i>T</i>"},
                {"meta", {{"label", "2024-05-10 14:03"}}}};
  // <, >, &, " and ' become entities, with ' as &apos;. The number keeps its fraction. null
  // renders as nothing and makes the inverted section show "none".
  EXPECT_EQ(render_page(dir.path(), "page.html", model),
            "<title>&lt;i&gt;T&lt;/i&gt;</title>"
            "<p>&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt; &amp; &quot;q&quot;</p>"
            "<li>&lt;b&gt;</li><li>ok</li>[3|1715349839.9|onnone|]"
            "<time>2024-05-10 14:03</time>");
}

TEST(RenderPage, KeepsTheLastPageWhileItsModelAndFilesAreTheSame) {
  TempDir dir;
  dir.write("page.html", "{{> _item}}|{{#list}}{{name}}{{/list}}");
  dir.write("_item.html", "{{title}}");
  RenderedPages rendered;
  Json model = {{"title", "A"}, {"list", Json::array({Json{{"name", "x"}}})}, {"unused", 1}};
  EXPECT_EQ(render_page(rendered, dir.path(), "page.html", model), "A|x");
  // The kept entry is copied, so the checks can tell whether a later render replaced it.
  auto kept = rendered.pages.begin()->second;
  EXPECT_EQ(render_page(rendered, dir.path(), "page.html", model), "A|x");
  // Rendering the same model again returns the kept entry instead of making a new one.
  EXPECT_EQ(rendered.pages.begin()->second, kept) << "the same model: the kept page";

  // A changed model value causes a new render, even though the key "unused" plays no part in the
  // page.
  model["list"][0]["name"] = "y";
  EXPECT_EQ(render_page(rendered, dir.path(), "page.html", model), "A|y");
  // A partial rewritten with the same model: the page is rendered from the new text.
  dir.write("_item.html", "{{title}}{{title}}!");
  // A changed partial is read again even though the model is unchanged.
  EXPECT_EQ(render_page(rendered, dir.path(), "page.html", model), "AA!|y");
}

TEST(RenderPage, FailsForMissingInvalidOrUnescapedTemplates) {
  TempDir dir;
  dir.write("unclosed.html", "{{#items}}<li>{{.}}</li>");
  dir.write("triple.html", "{{{raw}}}");
  dir.write("ampersand.html", "{{& raw}}");
  dir.write("delimiter.html", "{{=<% %>=}}<% raw %>");
  dir.write("no_partial.html", "{{> _absent}}");
  dir.write("bad_partial.html", "{{> _bad}}");
  dir.write("_bad.html", "{{/oops}}");
  dir.write("escape_partial.html", "{{> ../x}}");
  for (const char* name :
       {"absent.html", "unclosed.html", "triple.html", "ampersand.html", "delimiter.html",
        "no_partial.html", "bad_partial.html", "escape_partial.html"}) {
    // Each fails with Error: a missing page, an unclosed section, a triple mustache, an & tag, a
    // delimiter change, a missing or broken partial, and a partial path that leaves the folder.
    EXPECT_THROW(render_page(dir.path(), name, Json::object()), Error) << name;
  }
}

// An edit that keeps the size and lands within the same second as the one before is still seen.
TEST(RenderPage, AnEditedTemplateOrPartialIsReadAgain) {
  TempDir dir;
  for (const char* edited : {"page.html", "_part.html"}) {
    dir.write("page.html", "A{{> _part}}");
    dir.write("_part.html", "a");
    // Both files get the same second with a .25 fraction, so the edit below differs only by the
    // fraction.
    platform::set_modification_time(dir / "page.html", 1715349839.25);
    platform::set_modification_time(dir / "_part.html", 1715349839.25);
    EXPECT_EQ(render_page(dir.path(), "page.html", Json::object()), "Aa");
    // "A" becomes "B" and "a" becomes "b", so the size stays the same.
    dir.write(edited, std::string(edited) == "page.html" ? "B{{> _part}}" : "b");
    // Only the fraction of the second changes, from .25 to .75, yet the edit is seen.
    platform::set_modification_time(dir / edited, 1715349839.75);
    EXPECT_EQ(render_page(dir.path(), "page.html", Json::object()),
              std::string(edited) == "page.html" ? "Ba" : "Ab")
        << edited;
  }
}

TEST(RenderPage, ShippedTemplatesNeverAskForUnescapedOutput) {
  // HUSHLOG_SOURCE_DIR points at the source tree, so the shipped templates are checked where they
  // are kept.
  std::filesystem::path templates = std::filesystem::path(HUSHLOG_SOURCE_DIR) / "ui/templates";
  for (const char* name : {"index.html", "history.html", "settings.html"}) {
    // An empty model is enough: unescaped tags, bad syntax and missing partials would throw even
    // then.
    EXPECT_NO_THROW(render_page(templates, name, Json::object())) << name;
  }
}

}  // namespace
}  // namespace hushlog::ui::page_template
