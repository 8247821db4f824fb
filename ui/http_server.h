// The dashboard's HTTP server on the loopback address: request heads are read as they arrive
// without holding a thread, the guard runs before any route, and the routes' handlers run on a
// small pool of worker threads.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hushlog/json.h"
#include "ui/http_guard.h"

namespace hushlog::ui::http {

// A request as a handler sees it.
struct Request {
  std::string method;
  std::string target;  // as sent: the path and the query
  std::string path;    // the target's path, percent-decoded
};

// An answer; the server adds the security headers.
struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using Handler = std::function<void(const Request&, Response&)>;

// Where a handler runs: one that reads files or may take long runs on a worker thread, so that
// the thread reading requests goes on; a quick one answers on the reading thread.
enum class Work { kSlow, kQuick };

// A route: its path (one other than "/" that ends in "/" serves everything below it), the one
// method it serves ("GET" also answers HEAD), its handler and where that runs.
struct Route {
  std::string path;
  std::string method;
  Handler handler;
  Work work = Work::kSlow;
};

// The server's limits and threads.
struct ServerSettings {
  RequestLimits limits;
  // A request must arrive whole within this time after the connection opened or the previous
  // answer went out; a client that sends slower, or stays idle longer, is disconnected.
  std::chrono::milliseconds request_deadline{5000};
  // A connection on which nothing moves for this long is closed (a client that stops reading
  // its answer).
  unsigned idle_timeout_seconds = 10;
  unsigned connection_limit = 512;
  unsigned reading_threads = 2;
  unsigned worker_threads = 16;
};

struct Server;

// Ends a server; it must not run any more (stop_server, then let run_server return).
void destroy_server(Server* server);

struct ServerDeleter {
  void operator()(Server* server) const { destroy_server(server); }
};
using ServerPtr = std::unique_ptr<Server, ServerDeleter>;

// Returns a server for `routes`, not bound yet.
ServerPtr make_server(std::vector<Route> routes, ServerSettings settings = {});

// Binds `server` to HOST and `port` (0: a free port the system picks) and returns the bound
// port; requests wait in the queue until run_server runs. Throws Error when the port cannot
// be bound.
int bind_server(Server& server, int port);

// Serves requests until stop_server; needs bind_server first. Returns at once when stop_server
// came first. Throws Error when the server cannot start.
void run_server(Server& server);

// Makes run_server return, also when it has not started serving yet; callable from any thread.
void stop_server(Server& server);

// Returns the body of a JSON answer: compact, keys sorted by code point, non-ASCII and control
// characters as \u escapes, floats in their shortest round-trip form, and one LF.
std::string json_answer_body(const Json& value);

// Sets `response` to the JSON answer of `value` with `status`.
void send_json(Response& response, const Json& value, int status = 200);

// Sets `response` to the HTML page `html`.
void send_page(Response& response, std::string html);

// Sets `response` to `status` with `text` and a line break as plain text.
void send_plain(Response& response, int status, const std::string& text);

}  // namespace hushlog::ui::http
