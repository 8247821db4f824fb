#include "hushlog/collectors/state_file.h"

#include "hushlog/error.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/json_writer.h"
#include "hushlog/text/text_file.h"

namespace hushlog::state_file {
namespace {

constexpr const char* kWhat = "collector state file";

}  // namespace

Json _load_state(const std::filesystem::path& state_path) {
  std::string text;
  try {
    text = read_text_file(state_path, kWhat);
  } catch (const Error&) {
    // An unreadable state only means the collectors may report again; they stay quiet about it.
    return Json::object();
  }
  std::optional<Json> state = try_parse_json(text);
  if (!state || !state->is_object()) return Json::object();
  return *state;
}

void _save_state(const Json& state, const std::filesystem::path& state_path) {
  write_text_file_atomic(state_path, indented_json(state, KeyOrder::kInsertion), kWhat);
}

void _save_state_sorted(const std::filesystem::path& path, const Json& state) {
  write_text_file_atomic(path, indented_json(state, KeyOrder::kSorted), kWhat);
}

}  // namespace hushlog::state_file
