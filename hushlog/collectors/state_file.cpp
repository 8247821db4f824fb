#include "hushlog/collectors/state_file.h"

#include <exception>
#include <optional>
#include <utility>

#include "hushlog/text/json_reader.h"
#include "hushlog/text/json_writer.h"
#include "hushlog/text/text_file.h"

namespace hushlog::state_file {
namespace {

constexpr const char* kWhat = "collector state file";

}  // namespace

Json _load_state(const std::filesystem::path& state_path) {
  // An unreadable state only means the collectors may report again; they stay quiet about it,
  // whatever the failure: a name the system cannot spell, a file too large to hold, a fault.
  try {
    std::optional<Json> state = try_parse_json(read_text_file(state_path, kWhat));
    if (state && state->is_object()) return std::move(*state);
  } catch (const std::exception&) {
  }
  return Json::object();
}

void _save_state(const Json& state, const std::filesystem::path& state_path) {
  write_text_file(state_path, indented_json(state, KeyOrder::kInsertion), kWhat);
}

void _save_state_sorted(const std::filesystem::path& path, const Json& state) {
  write_text_file(path, indented_json(state, KeyOrder::kSorted), kWhat);
}

}  // namespace hushlog::state_file
