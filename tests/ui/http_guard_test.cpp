// The checks a request head must pass, without a socket.
#include "ui/http_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace hushlog::ui::http {
namespace {

// The head of "GET / HTTP/1.1" with `fields`, sized as a client writes it: CR LF after each
// line and ": " after each name, plus `extra` bytes the parser did not account for.
RequestHead head_of(std::vector<HeaderField> fields, int extra = 0) {
  RequestHead head{"GET", "/", "HTTP/1.1", std::move(fields), 0};
  // 16 is "GET / HTTP/1.1" plus CR LF, and 2 is the CR LF that ends the head. Each field adds its
  // name, ": ", its value and CR LF, so name plus value plus 4. For Host: a that is 18 + 4 + 1 + 4
  // = 27.
  head.size = static_cast<std::size_t>(16 + 2 + extra);
  for (const HeaderField& field : head.fields)
    head.size += field.name.size() + field.value.size() + 4;
  return head;
}

TEST(CheckHead, RefusesWhatCannotBeReadWithoutDoubt) {
  struct Case {
    const char* what;
    RequestHead head;
    int status;  // 0: accepted
  };
  // 101 lines is one more than the line limit allows, which gives 431.
  std::vector<HeaderField> lines(101, HeaderField{"X", "y"});
  // A 16 KiB value goes past the byte limit for a head, which gives 431 too.
  const std::string big(16 * 1024, 'v');
  const Case cases[] = {
      {"plain", head_of({{"Host", "127.0.0.1:8"}}), 0},
      {"no space after the colon", head_of({{"Host", "a"}}, -1), 0},
      {"two Host", head_of({{"Host", "a"}, {"host", "a"}}), 400},
      {"NUL in a value", head_of({{"Host", std::string_view("a\0b", 3)}}), 400},
      {"bytes lost after a NUL", head_of({{"Host", "a"}}, 4), 400},
      {"control byte", head_of({{"Host", "a\x01"}}), 400},
      {"DEL", head_of({{"X", "a\x7F"}}), 400},
      {"tab inside a value", head_of({{"X", "a\tb"}}), 0},
      {"same Content-Length twice", head_of({{"Content-Length", "3"}, {"Content-Length", "03"}}),
       0},
      {"conflicting Content-Length", head_of({{"Content-Length", "3"}, {"Content-Length", "4"}}),
       400},
      {"Content-Length not a number", head_of({{"Content-Length", "3x"}}), 400},
      {"Content-Length and Transfer-Encoding",
       head_of({{"Content-Length", "3"}, {"Transfer-Encoding", "chunked"}}), 400},
      {"chunked", head_of({{"Transfer-Encoding", "Chunked"}}), 0},
      {"two transfer codings",
       head_of({{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}), 400},
      {"other transfer coding", head_of({{"Transfer-Encoding", "gzip, chunked"}}), 501},
      {"body at the limit", head_of({{"Content-Length", "65536"}}), 0},
      {"body beyond the limit", head_of({{"Content-Length", "65537"}}), 413},
      {"a length no integer holds", head_of({{"Content-Length", "99999999999999999999999"}}), 413},
      {"too many lines", head_of(lines), 431},
      {"too many bytes", head_of({{"X-Big", big}}), 431},
  };
  for (const Case& c : cases) {
    std::optional<Refusal> refusal = check_head(c.head, RequestLimits{});
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.what;
  }
}

TEST(OwnHost, NamesOnlyTheDashboard) {
  const std::pair<const char*, bool> hosts[] = {
      {"127.0.0.1:8080", true},     {"localhost:8080", true}, {"LocalHost:8080", true},
      {"127.0.0.1", false},         {"127.0.0.1:80", false},  {"127.0.0.1:8080.evil", false},
      {"evil.example:8080", false}, {"[::1]:8080", false},    {"", false},
      {"x127.0.0.1:8080", false},
  };
  for (auto [host, own] : hosts) EXPECT_EQ(is_own_host(host, 8080), own) << host;
  // An origin must use http, not https, and the literal "null" origin is refused.
  EXPECT_TRUE(is_own_origin("http://localhost:8080", 8080));
  EXPECT_FALSE(is_own_origin("https://localhost:8080", 8080));
  EXPECT_FALSE(is_own_origin("null", 8080));
}

}  // namespace
}  // namespace hushlog::ui::http
