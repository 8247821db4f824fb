#include "hushlog/text/json_reader.h"

#include "hushlog/error.h"
#include "hushlog/text/text_file.h"

namespace hushlog {
namespace {

// Returns the deepest nesting of arrays and objects in `text`, stopping early once it passes
// the limit. Strings are skipped so brackets inside them do not count.
int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > kMaxJsonDepth) return deepest;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Json parse_json(std::string_view text) {
  // The JSON library would silently skip a byte-order mark; the files must not carry one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") throw Error("starts with a byte-order mark");
  if (nesting_depth(text) > kMaxJsonDepth) {
    throw Error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::size_t tag_end = what.find("] ");
    if (tag_end != std::string::npos) what.erase(0, tag_end + 2);
    throw Error("not valid JSON: " + what);
  }
}

std::optional<Json> try_parse_json(std::string_view text) {
  try {
    return parse_json(text);
  } catch (const Error&) {
    return std::nullopt;
  }
}

Json read_json_file(const std::filesystem::path& path, std::string_view what) {
  std::string text = read_text_file(path, what);
  try {
    return parse_json(text);
  } catch (const Error& e) {
    throw Error("cannot read " + std::string(what) + " '" + path.string() + "': " + e.what());
  }
}

}  // namespace hushlog
