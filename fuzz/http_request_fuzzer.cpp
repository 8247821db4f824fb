// Feeds arbitrary bytes as the parts of a dashboard request to the steps that read them before
// any page does: the query values and the /goto location made from them, the path decoding,
// the Host and Origin checks, the head checks and the static-file lookup. Each step's promise
// is checked, so a broken one stops the run like a crash.
//
// The input's lines are, in order: the request target, a Host, an Origin, a path below
// "/static/", and header lines ("name: value") for the rest.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hushlog/text/unicode.h"
#include "ui/app.h"
#include "ui/http_guard.h"
#include "ui/http_query.h"
#include "ui/static_files.h"

namespace {

namespace fs = std::filesystem;
using namespace hushlog::ui;

constexpr int PORT = 8080;

void require(bool promise) {
  if (!promise) std::abort();
}

// A static folder with a file, a subfolder, a link that stays inside and one that leads out,
// removed when the run ends.
struct StaticFolder {
  fs::path base;
  fs::path root;

  StaticFolder() {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    base = fs::temp_directory_path() / ("hushlog-http-fuzz-" + std::to_string(stamp));
    fs::create_directories(base / "static" / "sub");
    std::ofstream(base / "secret.txt") << "outside";
    std::ofstream(base / "static" / "style.css") << "body{}";
    std::ofstream(base / "static" / "sub" / "ok.txt") << "fine";
    std::error_code ignored;
    fs::create_symlink(base / "secret.txt", base / "static" / "leak.txt", ignored);
    fs::create_symlink(base / "static" / "sub" / "ok.txt", base / "static" / "alias.txt", ignored);
    fs::create_directory_symlink(base, base / "static" / "up", ignored);
    root = fs::canonical(base / "static");
  }
  ~StaticFolder() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
};

const fs::path& static_root() {
  static const StaticFolder folder;
  return folder.root;
}

bool only_url_safe(std::string_view text) {
  for (char c : text) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-._~%+=&?/").find(c) != std::string_view::npos;
    if (!safe) return false;
  }
  return true;
}

void check_query(std::string_view target) {
  std::optional<std::string> day = http::query_param(target, "day");
  std::optional<std::string> week = http::query_param(target, "week");
  for (const auto& value : {day, week}) require(!value || hushlog::is_valid_utf8(*value));

  // The redirect stays on the dashboard and carries the values unchanged.
  std::string location = app::goto_location(day, week);
  require(location == "/" || location.rfind("/?", 0) == 0);
  require(only_url_safe(location));
  if (location != "/") {
    require(http::query_param(location, "day") == day);
    require(http::query_param(location, "week") == week);
  }
  http::decoded_path(target);
}

void check_coding(std::string_view text) {
  std::string encoded = http::url_encode(text);
  require(only_url_safe(encoded));
  require(http::query_param("/?x=" + encoded, "x") == hushlog::valid_utf8(text));
}

void check_host(std::string_view host, std::string_view origin) {
  std::string port = ":" + std::to_string(PORT);
  if (http::is_own_host(host, PORT)) {
    require(host == "127.0.0.1" + port || hushlog::to_lower(host) == "localhost" + port);
  }
  if (http::is_own_origin(origin, PORT)) {
    require(origin.rfind("http://", 0) == 0 && http::is_own_host(origin.substr(7), PORT));
  }
}

void check_static(std::string_view relative) {
  std::optional<fs::path> file = http::resolve_static_file(static_root(), relative);
  if (!file) return;
  const fs::path& root = static_root();
  auto [root_end, file_at] = std::mismatch(root.begin(), root.end(), file->begin(), file->end());
  require(root_end == root.end() && file_at != file->end());
  require(fs::is_regular_file(*file));
  require(file->filename() != "secret.txt");
}

void check_head(std::string_view lines) {
  http::RequestHead head{"GET", "/", "HTTP/1.1", {}, 0};
  while (!lines.empty()) {
    size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    head.fields.push_back({line.substr(0, colon), line.substr(colon + 1)});
  }
  std::optional<http::Refusal> refusal = http::check_head(head, http::RequestLimits{});
  if (refusal) {
    require(refusal->status >= 400 && refusal->status < 600);
    return;
  }
  int hosts = 0;
  for (const http::HeaderField& field : head.fields) {
    if (hushlog::to_lower(field.name) == "host") ++hosts;
    for (char c : field.value) require(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
  }
  require(hosts <= 1);
  require(!(http::header_value(head.fields, "Content-Length") &&
            http::header_value(head.fields, "Transfer-Encoding")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (int i = 0; i < 4 && !input.empty(); ++i) {
    size_t end = input.find('\n');
    parts.push_back(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  parts.push_back(input);
  parts.resize(5);
  check_query(parts[0]);
  check_coding(parts[0]);
  check_host(parts[1], parts[2]);
  check_static(parts[3]);
  check_head(parts[4]);
  return 0;
}
