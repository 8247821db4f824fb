#include "ui/http_server.h"

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "hushlog/text/json_writer.h"
#include "platform/error.h"
#include "platform/tcp_socket.h"
#include "ui/http_query.h"

namespace hushlog::ui::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int LISTEN_BACKLOG = 512;
// The library's own memory per connection: the request head, its header records and the
// answer's head. A head beyond it gets the library's own 431 (414 for a long request line).
constexpr size_t CONNECTION_MEMORY_BYTES = 32 * 1024;

// Runs jobs on a fixed set of threads. Once stopped it declines new jobs.
class WorkerPool {
 public:
  void start(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }

  bool post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || threads_.empty()) return false;
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
  }

  // Runs the jobs already queued, then joins the threads.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  void work() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

// The time by which each open connection must have delivered its current request. A thread
// ends the connections that miss it, so that a client sending a byte now and then, or none,
// keeps its connection for a bounded time only.
class Deadlines {
 public:
  void start(std::chrono::milliseconds allowed) {
    allowed_ = allowed;
    auto tick = std::clamp<std::chrono::milliseconds>(allowed / 5, std::chrono::milliseconds(10),
                                                      std::chrono::milliseconds(250));
    thread_ = std::thread([this, tick] { watch(tick); });
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // A connection opened, or finished a request: the next request is due.
  void expect_request(MHD_Connection* connection, std::intptr_t socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[connection] = Entry{socket, Clock::now() + allowed_};
  }

  void expect_request(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(connection);
    if (found != entries_.end()) found->second.due = Clock::now() + allowed_;
  }

  // The request has arrived; the answer is on its way.
  void answering(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(connection);
    if (found != entries_.end()) found->second.due = Clock::time_point::max();
  }

  // The library calls this before it closes the socket, so the socket of an entry is open.
  void closed(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(connection);
  }

 private:
  struct Entry {
    std::intptr_t socket;
    Clock::time_point due;
  };

  void watch(std::chrono::milliseconds tick) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, tick);
      Clock::time_point now = Clock::now();
      for (auto& [connection, entry] : entries_) {
        if (entry.due > now) continue;
        // The library finds the end of the stream on its next read and closes the connection.
        platform::shutdown_socket(entry.socket);
        entry.due = Clock::time_point::max();
      }
    }
  }

  std::chrono::milliseconds allowed_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::unordered_map<MHD_Connection*, Entry> entries_;
  bool stopping_ = false;
  std::thread thread_;
};

// One request on its way through the server.
struct Exchange {
  Request request;
  bool head_checked = false;
  std::size_t body_bytes = 0;
  std::optional<Response> answer;  // set by a worker
};

}  // namespace

struct Server {
  std::vector<Route> routes;
  ServerSettings settings;
  std::optional<std::intptr_t> listening;
  std::atomic<int> port{0};

  std::mutex run_mutex;
  std::condition_variable run_changed;
  bool stop_requested = false;

  WorkerPool workers;
  Deadlines deadlines;
  MHD_Daemon* daemon = nullptr;
};

namespace {

MHD_Result collect_field(void* fields, MHD_ValueKind, const char* name, size_t name_size,
                         const char* value, size_t value_size) {
  static_cast<std::vector<HeaderField>*>(fields)->push_back(
      {std::string_view(name, name_size),
       value ? std::string_view(value, value_size) : std::string_view()});
  return MHD_YES;
}

// The answer of a request that is refused before any route sees it; nothing otherwise.
std::optional<Response> guard(const Server& server, MHD_Connection* connection,
                              const Request& request, std::string_view version) {
  RequestHead head{request.method, request.target, version, {}, 0};
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collect_field, &head.fields);
  const MHD_ConnectionInfo* size =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (size != nullptr) head.size = size->header_size;
  const std::vector<HeaderField>& fields = head.fields;
  Response refused;
  if (std::optional<Refusal> refusal = check_head(head, server.settings.limits)) {
    send_plain(refused, refusal->status, refusal->text);
    return refused;
  }
  int port = server.port.load();
  if (!is_own_host(header_value(fields, "Host").value_or(""), port)) {
    send_plain(refused, 403, "Forbidden: unknown host");
    return refused;
  }
  bool safe_method = request.method == "GET" || request.method == "HEAD";
  std::optional<std::string_view> origin = header_value(fields, "Origin");
  if (!safe_method && origin && !is_own_origin(*origin, port)) {
    send_plain(refused, 403, "Forbidden: cross-origin request");
    return refused;
  }
  return std::nullopt;
}

// Returns the route that serves `request`; nothing, with `response` set to 404 or 405, when
// none does.
const Route* find_route(const Server& server, const Request& request, Response& response) {
  const Route* found = nullptr;
  for (const Route& route : server.routes) {
    bool below = route.path.size() > 1 && route.path.back() == '/' &&
                 request.path.size() >= route.path.size() &&
                 request.path.compare(0, route.path.size(), route.path) == 0;
    if (request.path == route.path || below) {
      found = &route;
      break;
    }
  }
  if (found == nullptr) {
    send_plain(response, 404, "Not Found");
    return nullptr;
  }
  bool serves =
      request.method == found->method || (found->method == "GET" && request.method == "HEAD");
  if (!serves) {
    send_plain(response, 405, "Method Not Allowed");
    response.headers.emplace_back("Allow", found->method == "GET" ? "GET, HEAD" : found->method);
    return nullptr;
  }
  return found;
}

Response run_handler(const Route& route, const Request& request) {
  Response response;
  try {
    route.handler(request, response);
  } catch (...) {
    // The failure's text stays out of the answer: a page shows no internals.
    response = Response{};
    send_plain(response, 500, "Internal Server Error");
  }
  return response;
}

MHD_Result answer(Server& server, MHD_Connection* connection, const Response& response,
                  bool close) {
  server.deadlines.answering(connection);
  MHD_Response* reply = MHD_create_response_from_buffer(
      response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY);
  if (reply == nullptr) return MHD_NO;
  for (auto [name, value] : SECURITY_HEADERS) MHD_add_response_header(reply, name, value);
  for (const auto& [name, value] : response.headers) {
    MHD_add_response_header(reply, name.c_str(), value.c_str());
  }
  // A refused head may come with a body that is never read; the connection cannot go on.
  if (close) MHD_add_response_header(reply, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
  MHD_destroy_response(reply);
  return queued;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char* version, const char*, size_t* upload_size, void** context) {
  Server& server = *static_cast<Server*>(cls);
  auto* exchange = static_cast<Exchange*>(*context);
  if (exchange == nullptr) {
    exchange = new Exchange;
    exchange->request.target = url;
    *context = exchange;
  }
  if (exchange->answer) return answer(server, connection, *exchange->answer, false);

  if (!exchange->head_checked) {
    exchange->head_checked = true;
    exchange->request.method = method;
    // The library's own decoding of the path ends at an encoded NUL; the target as sent keeps it.
    exchange->request.path = decoded_path(exchange->request.target);
    if (std::optional<Response> refused = guard(server, connection, exchange->request, version)) {
      return answer(server, connection, *refused, true);
    }
    return MHD_YES;
  }
  if (*upload_size != 0) {
    // No route takes a body: it is counted and dropped, so it costs no memory.
    exchange->body_bytes += *upload_size;
    *upload_size = 0;
    return MHD_YES;
  }
  Response response;
  if (exchange->body_bytes > server.settings.limits.max_body_bytes) {
    send_plain(response, 413, "Content Too Large");
    return answer(server, connection, response, true);
  }
  const Route* route = find_route(server, exchange->request, response);
  if (route == nullptr) return answer(server, connection, response, false);
  if (route->work == Work::kQuick) {
    return answer(server, connection, run_handler(*route, exchange->request), false);
  }

  // The reading thread goes back to its other connections; the worker resumes this one with
  // the answer, and the library calls again to send it.
  server.deadlines.answering(connection);
  MHD_suspend_connection(connection);
  auto respond = [connection, exchange, route] {
    exchange->answer = run_handler(*route, exchange->request);
    MHD_resume_connection(connection);
  };
  if (!server.workers.post(respond)) respond();  // the server is stopping
  return MHD_YES;
}

void* on_request_line(void*, const char* uri, MHD_Connection*) {
  auto* exchange = new Exchange;
  exchange->request.target = uri;
  return exchange;
}

void on_request_done(void* cls, MHD_Connection* connection, void** context,
                     MHD_RequestTerminationCode) {
  delete static_cast<Exchange*>(*context);
  *context = nullptr;
  static_cast<Server*>(cls)->deadlines.expect_request(connection);
}

void on_connection(void* cls, MHD_Connection* connection, void**,
                   MHD_ConnectionNotificationCode code) {
  Deadlines& deadlines = static_cast<Server*>(cls)->deadlines;
  if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    deadlines.closed(connection);
    return;
  }
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info != nullptr) {
    deadlines.expect_request(connection, static_cast<std::intptr_t>(info->connect_fd));
  }
}

void start(Server& server) {
  const ServerSettings& settings = server.settings;
  server.workers.start(settings.worker_threads);
  server.deadlines.start(settings.request_deadline);
  server.daemon = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, on_request,
      &server, MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(*server.listening),
      MHD_OPTION_THREAD_POOL_SIZE, settings.reading_threads, MHD_OPTION_CONNECTION_LIMIT,
      settings.connection_limit, MHD_OPTION_CONNECTION_TIMEOUT, settings.idle_timeout_seconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, CONNECTION_MEMORY_BYTES, MHD_OPTION_URI_LOG_CALLBACK,
      on_request_line, &server, MHD_OPTION_NOTIFY_COMPLETED, on_request_done, &server,
      MHD_OPTION_NOTIFY_CONNECTION, on_connection, &server, MHD_OPTION_END);
  if (server.daemon == nullptr) {
    server.deadlines.stop();
    server.workers.stop();
    throw Error("cannot serve the dashboard: the HTTP server did not start");
  }
}

void shut_down(Server& server) {
  // No new connections; the workers finish what they hold and resume their connections, so
  // that none is left suspended when the library stops.
  MHD_socket listening = MHD_quiesce_daemon(server.daemon);
  server.workers.stop();
  server.deadlines.stop();
  MHD_stop_daemon(server.daemon);
  server.daemon = nullptr;
  // The library's threads may still poll the listening socket until it has stopped; closed
  // earlier, its number could be reused by another file while they do.
  if (listening != MHD_INVALID_SOCKET) platform::close_socket(listening);
  server.listening.reset();
}

}  // namespace

void destroy_server(Server* server) {
  if (server == nullptr) return;
  if (server->listening) platform::close_socket(*server->listening);
  delete server;
}

ServerPtr make_server(std::vector<Route> routes, ServerSettings settings) {
  ServerPtr server(new Server);
  server->routes = std::move(routes);
  server->settings = settings;
  return server;
}

int bind_server(Server& server, int port) {
  try {
    server.listening = platform::listen_on(HOST, port, LISTEN_BACKLOG);
  } catch (const Error&) {
    throw Error("cannot serve the dashboard: cannot bind " + std::string(HOST) + ":" +
                std::to_string(port));
  }
  server.port = platform::local_port(*server.listening);
  return server.port;
}

void run_server(Server& server) {
  std::unique_lock<std::mutex> lock(server.run_mutex);
  if (server.stop_requested) return;
  if (!server.listening) throw Error("cannot serve the dashboard: the server is not bound");
  start(server);
  server.run_changed.wait(lock, [&server] { return server.stop_requested; });
  shut_down(server);
}

void stop_server(Server& server) {
  {
    std::lock_guard<std::mutex> lock(server.run_mutex);
    server.stop_requested = true;
  }
  server.run_changed.notify_all();
}

std::string json_answer_body(const Json& value) {
  return ascii_json(value, KeyOrder::kSorted) + '\n';
}

void send_json(Response& response, const Json& value, int status) {
  response.status = status;
  response.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
  response.body = json_answer_body(value);
}

void send_page(Response& response, std::string html) {
  response.status = 200;
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
  response.body = std::move(html);
}

void send_plain(Response& response, int status, const std::string& text) {
  response.status = status;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  response.body = text + "\n";
}

}  // namespace hushlog::ui::http
