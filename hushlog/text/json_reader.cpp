#include "hushlog/text/json_reader.h"

#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "hushlog/text/text_file.h"
#include "platform/error.h"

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

// Returns the library's message without its "[json.exception.parse_error.101] " tag.
std::string library_problem(const Json::exception& e) {
  std::string what = e.what();
  std::size_t tag_end = what.find("] ");
  if (tag_end != std::string::npos) what.erase(0, tag_end + 2);
  return what;
}

// The library takes a NUL byte for the end of the text, so it accepts a complete value followed
// by a NUL and anything at all. A NUL there is trailing data like any other control character:
// the library is shown the text up to the NUL with another control character in its place,
// which it rejects at the NUL's line and column, and its message then names the NUL.
[[noreturn]] void throw_trailing_nul(std::string_view text, std::size_t nul) {
  std::string shown(text.substr(0, nul + 1));
  shown[nul] = '\x01';
  std::string problem = "syntax error: NUL byte after the value";
  try {
    Json unreachable = Json::parse(shown.begin(), shown.end());
  } catch (const Json::exception& e) {
    problem = library_problem(e);
    // The stand-in is the last byte the library read, so its last mention is the NUL's.
    std::size_t mention = problem.rfind("<U+0001>");
    if (mention != std::string::npos) problem.replace(mention, 8, "<U+0000>");
  }
  throw Error("not valid JSON: " + problem);
}

// The JSON library's own parser is the reference for every result. It is slow on large files,
// so it runs only for text the fast reader hands over: faults (its messages name the line and
// column), integers beyond 64 bits (it makes floats of them) and a NUL byte (it stops there).
Json parse_with_reference(std::string_view text) {
  // The library recurses once per level, so depth is checked before it runs.
  if (nesting_depth(text) > kMaxJsonDepth) {
    throw Error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  Json value;
  try {
    value = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw Error("not valid JSON: " + library_problem(e));
  }
  // A NUL inside the value or before it is a fault the library reports itself; one it let pass
  // can only follow the value.
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) throw_trailing_nul(text, nul);
  return value;
}

// Thrown by the fast reader at anything it does not take as is; the reference parser then
// decides, so the fast reader never needs to word an error.
struct NeedsReference {};

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Marks, somewhere in each 8-byte block, a quote, a backslash, a control character or a
// non-ASCII byte. A block without a mark is plain string content.
std::uint64_t string_marks(std::uint64_t block) {
  auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  std::uint64_t quotes = zero_bytes(block ^ (kOnes * '"'));
  std::uint64_t backslashes = zero_bytes(block ^ (kOnes * '\\'));
  std::uint64_t controls = (block - kOnes * 0x20) & ~block & kHighBits;
  return quotes | backslashes | controls | (block & kHighBits);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Objects with more members than this find a repeated key through a hash index: a scan per
// key would make one huge object quadratic.
constexpr std::size_t kLinearKeySearch = 16;

// Reads well-formed JSON straight into the value tree in one pass, giving what the reference
// parser gives: unsigned integers for numbers without a sign, signed ones with it, correctly
// rounded floats, and the first position with the last value for a repeated key. Large files
// are its reason to exist, so it builds no intermediate document and sizes every container
// exactly once.
class FastReader {
 public:
  explicit FastReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  Json read() {
    skip_space();
    if (at_ == end_) throw NeedsReference{};
    Json value = read_value(0);
    skip_space();
    if (at_ != end_) throw NeedsReference{};
    return value;
  }

 private:
  using Member = std::pair<std::string, Json>;

  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  void expect(char c) {
    if (at_ == end_ || *at_ != c) throw NeedsReference{};
    ++at_;
  }

  Json read_value(int depth) {
    if (at_ == end_) throw NeedsReference{};
    switch (*at_) {
      case '{':
        return read_object(depth + 1);
      case '[':
        return read_array(depth + 1);
      case '"': {
        Json value(Json::value_t::string);
        read_string(*value.get_ptr<std::string*>());
        return value;
      }
      case 't':
        read_literal("true");
        return Json(true);
      case 'f':
        read_literal("false");
        return Json(false);
      case 'n':
        read_literal("null");
        return Json(nullptr);
      default:
        return read_number();
    }
  }

  void read_literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::memcmp(at_, word.data(), word.size()) != 0) {
      throw NeedsReference{};
    }
    at_ += word.size();
  }

  Json read_object(int depth) {
    if (depth > kMaxJsonDepth) throw NeedsReference{};
    ++at_;
    skip_space();
    Json out(Json::value_t::object);
    if (at_ != end_ && *at_ == '}') {
      ++at_;
      return out;
    }
    // Members gather in a list kept per depth and reused, so the object's own storage is
    // allocated once at its final size.
    std::vector<Member>& members = level(members_, depth);
    std::unordered_map<std::string, std::size_t> slot_of_key;
    while (true) {
      if (at_ == end_ || *at_ != '"') throw NeedsReference{};
      std::string key;
      read_string(key);
      skip_space();
      expect(':');
      skip_space();
      Json value = read_value(depth);
      add_member(members, slot_of_key, std::move(key), std::move(value));
      skip_space();
      if (at_ != end_ && *at_ == ',') {
        ++at_;
        skip_space();
        continue;
      }
      expect('}');
      break;
    }
    auto& object = *out.get_ptr<Json::object_t*>();
    object.reserve(members.size());
    for (Member& member : members)
      object.emplace_back(std::move(member.first), std::move(member.second));
    members.clear();
    return out;
  }

  // The lists of one depth, made when a value first reaches it: most texts are shallow, and a
  // run parses many small ones.
  template <typename List>
  static List& level(std::deque<List>& lists, int depth) {
    auto index = static_cast<std::size_t>(depth);
    if (lists.size() <= index) lists.resize(index + 1);
    return lists[index];
  }

  static void add_member(std::vector<Member>& members,
                         std::unordered_map<std::string, std::size_t>& slot_of_key, std::string key,
                         Json value) {
    if (members.size() < kLinearKeySearch) {
      for (Member& member : members) {
        if (member.first == key) {
          member.second = std::move(value);
          return;
        }
      }
      members.emplace_back(std::move(key), std::move(value));
      return;
    }
    if (slot_of_key.empty()) {
      for (std::size_t i = 0; i < members.size(); ++i) slot_of_key.emplace(members[i].first, i);
    }
    auto [slot, inserted] = slot_of_key.try_emplace(key, members.size());
    if (inserted) {
      members.emplace_back(std::move(key), std::move(value));
    } else {
      members[slot->second].second = std::move(value);
    }
  }

  Json read_array(int depth) {
    if (depth > kMaxJsonDepth) throw NeedsReference{};
    ++at_;
    skip_space();
    Json out(Json::value_t::array);
    if (at_ != end_ && *at_ == ']') {
      ++at_;
      return out;
    }
    std::vector<Json>& items = level(items_, depth);
    while (true) {
      items.push_back(read_value(depth));
      skip_space();
      if (at_ != end_ && *at_ == ',') {
        ++at_;
        skip_space();
        continue;
      }
      expect(']');
      break;
    }
    auto& array = *out.get_ptr<Json::array_t*>();
    array.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.clear();
    return out;
  }

  // Reads the string that starts at the opening quote into `out`.
  void read_string(std::string& out) {
    const char* start = ++at_;
    bool non_ascii = false;
    const char* stop = find_string_stop(start, non_ascii);
    if (stop == end_) throw NeedsReference{};
    if (*stop == '"') {
      out.assign(start, stop);
    } else if (*stop == '\\') {
      out.assign(start, stop);
      stop = read_escaped_rest(stop, out, non_ascii);
    } else {
      throw NeedsReference{};  // an unescaped control character
    }
    if (non_ascii && !simdjson::validate_utf8(start, static_cast<std::size_t>(stop - start))) {
      throw NeedsReference{};
    }
    at_ = stop + 1;
  }

  // Returns the first quote, backslash or control character from `from` on, or the end.
  const char* find_string_stop(const char* from, bool& non_ascii) const {
    const char* p = from;
    while (end_ - p >= 8) {
      std::uint64_t block;
      std::memcpy(&block, p, sizeof block);
      if (string_marks(block) == 0) {
        p += 8;
        continue;
      }
      for (const char* block_end = p + 8; p != block_end; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
        if (c >= 0x80) non_ascii = true;
      }
    }
    for (; p != end_; ++p) {
      auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20) return p;
      if (c >= 0x80) non_ascii = true;
    }
    return p;
  }

  // Decodes from the first backslash at `p` to the closing quote, which it returns.
  const char* read_escaped_rest(const char* p, std::string& out, bool& non_ascii) {
    while (true) {
      if (p == end_) throw NeedsReference{};
      char c = *p;
      if (c == '"') return p;
      if (c != '\\') {
        const char* stop = find_string_stop(p, non_ascii);
        if (stop == end_ || (*stop != '"' && *stop != '\\')) throw NeedsReference{};
        out.append(p, stop);
        p = stop;
        continue;
      }
      if (end_ - p < 2) throw NeedsReference{};
      char kind = p[1];
      p += 2;
      switch (kind) {
        case '"':
        case '\\':
        case '/':
          out += kind;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          append_utf8(out, read_code_point(p));
          break;
        default:
          throw NeedsReference{};
      }
    }
  }

  std::uint32_t read_hex4(const char*& p) const {
    if (end_ - p < 4) throw NeedsReference{};
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hex_digit(p[i]);
      if (digit < 0) throw NeedsReference{};
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    p += 4;
    return value;
  }

  // Reads the digits after "\u", and the second half of a surrogate pair; a lone half of a
  // pair is a fault.
  std::uint32_t read_code_point(const char*& p) const {
    std::uint32_t first = read_hex4(p);
    if (first >= 0xDC00 && first <= 0xDFFF) throw NeedsReference{};
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u') throw NeedsReference{};
    p += 2;
    std::uint32_t second = read_hex4(p);
    if (second < 0xDC00 || second > 0xDFFF) throw NeedsReference{};
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }

  static bool is_digit(const char* p, const char* end) {
    return p != end && *p >= '0' && *p <= '9';
  }

  Json read_number() {
    const char* start = at_;
    const char* p = at_;
    bool negative = p != end_ && *p == '-';
    if (negative) ++p;
    if (!is_digit(p, end_)) throw NeedsReference{};
    std::uint64_t magnitude = 0;
    bool overflow = false;
    if (*p == '0') {
      ++p;
    } else {
      for (; is_digit(p, end_); ++p) {
        auto digit = static_cast<std::uint64_t>(*p - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
        magnitude = magnitude * 10 + digit;
      }
    }
    bool is_float = false;
    if (p != end_ && *p == '.') {
      is_float = true;
      ++p;
      if (!is_digit(p, end_)) throw NeedsReference{};
      while (is_digit(p, end_)) ++p;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
      is_float = true;
      ++p;
      if (p != end_ && (*p == '+' || *p == '-')) ++p;
      if (!is_digit(p, end_)) throw NeedsReference{};
      while (is_digit(p, end_)) ++p;
    }
    at_ = p;
    if (is_float) {
      // Correctly rounded, as the reference parser's strtod is; a value out of range is left
      // to the reference parser's own handling.
      double value = 0;
      auto [end, error] = std::from_chars(start, p, value);
      if (error != std::errc() || end != p) throw NeedsReference{};
      return Json(value);
    }
    if (overflow) throw NeedsReference{};
    if (!negative) return Json(magnitude);
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) throw NeedsReference{};
    return Json(static_cast<std::int64_t>(0 - magnitude));
  }

  const char* at_;
  const char* end_;
  // Deques, so that growing them leaves the lists of shallower depths where they are.
  std::deque<std::vector<Member>> members_;
  std::deque<std::vector<Json>> items_;
};

}  // namespace

Json parse_json(std::string_view text) {
  // The JSON library would silently skip a byte-order mark; the files must not carry one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") throw Error("starts with a byte-order mark");
  try {
    return FastReader(text).read();
  } catch (const NeedsReference&) {
    return parse_with_reference(text);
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
    throw Error("cannot read " + std::string(what) + " '" + path_utf8(path) + "': " + e.what());
  }
}

}  // namespace hushlog
