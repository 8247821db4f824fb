// What a request must show before the dashboard reads it: a head the server can frame without
// doubt, the dashboard's own Host, and for a change its own Origin; and the headers every
// answer carries.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace hushlog::ui::http {

// The only address the dashboard listens on.
inline constexpr const char* HOST = "127.0.0.1";

// Sent with every answer: scripts, styles and requests from the dashboard itself only, no
// framing, no inline script.
inline constexpr const char* CONTENT_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; font-src 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'self'; frame-ancestors 'none'";

// The headers every answer carries, errors included.
inline constexpr std::pair<const char*, const char*> SECURITY_HEADERS[] = {
    {"Content-Security-Policy", CONTENT_SECURITY_POLICY},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

// One header line of a request, as received.
struct HeaderField {
  std::string_view name;
  std::string_view value;
};

// A request head as the server library read it.
struct RequestHead {
  std::string_view method;
  std::string_view target;  // as sent
  std::string_view version;
  std::vector<HeaderField> fields;
  // The bytes received for the head, from the request line to the empty line; 0 when unknown.
  std::size_t size = 0;
};

// How much a request head and body may hold.
struct RequestLimits {
  std::size_t max_header_lines = 100;
  std::size_t max_header_bytes = 16 * 1024;  // names and values together
  std::size_t max_body_bytes = 64 * 1024;
};

// Why a request is refused before it is read any further: its status and a short text.
struct Refusal {
  int status;
  const char* text;
};

// Returns the refusal of the request head `head`: 431 for more header lines or bytes than
// `limits` allow; 400 for a Host given twice, a header holding a control character, bytes of
// the head that its parts do not account for (what follows a NUL, which the library drops,
// or more than a CR per line and a space after each colon), Content-Length values that
// disagree or are not a number, or Content-Length together with Transfer-Encoding; 501 for a
// transfer coding other than chunked; 413 for a declared body beyond the limit. Nothing for a
// head that may be read.
std::optional<Refusal> check_head(const RequestHead& head, const RequestLimits& limits);

// Returns the value of the first header named `name` (in any case) among `fields`; nothing
// when there is none.
std::optional<std::string_view> header_value(const std::vector<HeaderField>& fields,
                                             std::string_view name);

// Returns whether `host` (a Host header) names the dashboard on `port`: "127.0.0.1:{port}" or
// "localhost:{port}" in any case. Any other name may be a DNS-rebinding page.
bool is_own_host(std::string_view host, int port);

// Returns whether `origin` (an Origin header) is the dashboard's own: "http://" and an own host.
bool is_own_origin(std::string_view origin, int port);

}  // namespace hushlog::ui::http
