/*
 * Provides shared pieces for companion-file collectors: reading a JSON file whose top level must
 * be an object, a generated_at value with a fallback of today, short stable ids, and path
 * normalisation. The normaliser follows either POSIX or Windows rules. In both styles it drops
 * empty and "." components but leaves ".." untouched. source_file_of applies the platform's native
 * style. The ids are derived from a SHA-1 digest of a prefix and parts joined with '|', so equal
 * inputs always give equal ids.
 */
#include "hushlog/collectors/companion_file.h"

#include <nettle/sha1.h>

#include <cstdint>

#include "hushlog/text/days.h"
#include "hushlog/text/json_reader.h"
#include "hushlog/text/text_form.h"
#include "hushlog/text/unicode.h"
#include "platform/error.h"
#include "platform/local_time.h"

namespace hushlog::companion {
namespace {

// Ten hex digits use the first five bytes of the digest.
constexpr std::size_t kIdDigits = 10;

// Returns the non-empty components of `rest` other than ".", split at `separator`.
std::vector<std::string_view> components(std::string_view rest, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The "<=" lets a trailing separator yield a final empty part, which is then dropped. For
  // example, "a//./b/" gives "a" and "b".
  while (start <= rest.size()) {
    std::size_t end = rest.find(separator, start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string_view>& parts, char separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// For example, "/a/./b//" becomes "/a/b", "/" stays "/", and an empty path becomes ".".
std::string normal_posix_path(std::string_view path) {
  std::string root = !path.empty() && path[0] == '/' ? "/" : "";
  std::string out = root + joined(components(path, '/'), '/');
  return out.empty() ? "." : out;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive is "C:" or a UNC share "\\server\share"; the rest of the path follows it.
std::string windows_drive(const std::string& path) {
  // For example, "\\srv\share\x" gives the drive "\\srv\share" and "\\srv" gives the whole path.
  // An empty share name, as in "\\srv\\x", gives "\\srv". A third backslash means no share at all.
  if (path.size() >= 2 && path[1] == ':' && is_ascii_letter(path[0])) return path.substr(0, 2);
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') {
    std::size_t server_end = path.find('\\', 2);
    if (server_end == std::string::npos) return path;
    std::size_t share_end = path.find('\\', server_end + 1);
    if (share_end == server_end + 1) return path.substr(0, server_end);
    return path.substr(0, share_end == std::string::npos ? path.size() : share_end);
  }
  return "";
}

std::string normal_windows_path(std::string_view path) {
  // Forward slashes become backslashes first, so "C:/a/./b" normalises to "C:\a\b".
  std::string backslashed(path);
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  std::string drive = windows_drive(backslashed);
  std::string_view rest = std::string_view(backslashed).substr(drive.size());
  std::vector<std::string_view> parts = components(rest, '\\');
  bool rooted = !rest.empty() && rest[0] == '\\';
  // "C:" alone names the current directory of drive C, so its root must stay; a share
  // needs no separator after it to be absolute.
  bool is_share = drive.size() > 2;
  // For example, "C:\" stays "C:\", "C:" stays "C:", and "\\srv\share\" loses its trailing
  // backslash.
  std::string root = rooted && !(is_share && parts.empty()) ? "\\" : "";
  std::string out = drive + root + joined(parts, '\\');
  return out.empty() ? "." : out;
}

}  // namespace

// The error names what was being read and the path, and says what type the top level was instead.
Json read_companion_file(const std::string& path, std::string_view what) {
  Json document = read_json_file(path, what);
  if (!document.is_object()) {
    std::string found = document.is_null()    ? "null"
                        : document.is_array() ? "an array"
                                              : std::string("a ") + document.type_name();
    throw Error("cannot read " + std::string(what) + " '" + path + "': the top level is " + found +
                ", not a JSON object");
  }
  return document;
}

std::string today() { return format_day(platform::local_now().date); }

// The value must be a string with non-blank content. It is returned untrimmed. Otherwise the
// result is today followed by "T00:00:00".
std::string _parse_generated_at(const Json& document, std::string_view today) {
  const Json* generated_at = member(document, "generated_at");
  if (generated_at != nullptr && generated_at->is_string()) {
    const std::string& text = generated_at->get_ref<const std::string&>();
    if (!trim(text).empty()) return text;
  }
  return std::string(today) + "T00:00:00";
}

// This reads the local clock, so its fallback changes with the day it runs.
std::string _parse_generated_at(const Json& document) {
  return _parse_generated_at(document, today());
}

std::string _stable_id(std::string_view prefix, const std::vector<std::string>& parts) {
  std::string text(prefix);
  for (const std::string& part : parts) {
    text += '|';
    text += part;
  }
  sha1_ctx context;
  sha1_init(&context);
  sha1_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&context, SHA1_DIGEST_SIZE, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  // The id is the prefix, a dash and ten lowercase hex digits.
  std::string id(prefix);
  id += '-';
  for (std::size_t i = 0; i < kIdDigits / 2; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 0x0F];
  }
  return id;
}

std::string normal_path(std::string_view path, platform::PathStyle style) {
  return style == platform::PathStyle::kWindows ? normal_windows_path(path)
                                                : normal_posix_path(path);
}

std::string source_file_of(std::string_view path) {
  return normal_path(path, platform::kNativePathStyle);
}

}  // namespace hushlog::companion
