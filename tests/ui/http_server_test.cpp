// The server on its own: deadlines, workers and stopping, with small routes in place of the
// dashboard's.
#include "ui/http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/error.h"
#include "tests/ui/raw_connection.h"

namespace hushlog::ui::http {
namespace {

using hushlog::testing::RawConnection;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A server on a free port with a quick route, a slow one that waits for the test, and
// settings the test may change before start().
class ServerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The slow handler is released first so that stopping does not wait on a worker stuck in it.
    release();
    // `server_` is empty when a test never called `start`.
    if (server_) {
      stop_server(*server_);
      thread_.join();
    }
  }

  // Lets the slow route answer.
  void release() {
    // `exchange` makes only the first call fulfil the promise, since a promise can be fulfilled
    // only once.
    if (!released_.exchange(true)) release_.set_value();
  }

  void start() {
    std::vector<Route> routes = {
        {"/quick", "GET", [](const Request&, Response& res) { send_plain(res, 200, "quick"); },
         Work::kQuick},
        {"/slow", "GET",
         [this](const Request&, Response& res) {
           // Blocks this worker until the test calls `release`.
           gate_.wait();
           send_plain(res, 200, "slow");
         }},
    };
    server_ = make_server(std::move(routes), settings_);
    // Port 0 lets the system pick a free port, and `bind_server` returns the one chosen.
    port_ = bind_server(*server_, 0);
    thread_ = std::thread([this] { run_server(*server_); });
  }

  httplib::Result get(const std::string& path) {
    httplib::Client client(HOST, port_);
    client.set_read_timeout(seconds(10));
    return client.Get(path.c_str());
  }

  ServerSettings settings_;
  ServerPtr server_;
  int port_ = 0;
  std::thread thread_;
  std::promise<void> release_;
  // A shared future, so the handler can wait on it from any worker thread.
  std::shared_future<void> gate_ = release_.get_future().share();
  std::atomic<bool> released_{false};
};

TEST_F(ServerTest, EndsAConnectionThatDoesNotDeliverItsRequestInTime) {
  settings_.request_deadline = milliseconds(300);
  start();
  const std::string request =
      "GET /quick HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
  RawConnection dribbling(HOST, port_);
  RawConnection idle(HOST, port_);
  auto started = std::chrono::steady_clock::now();
  try {
    // One byte every 100 ms: the whole request takes far longer than the 300 ms deadline.
    for (char c : request) {
      dribbling.send(std::string(1, c));
      std::this_thread::sleep_for(milliseconds(100));
    }
  } catch (const Error&) {
    // The server has closed the connection.
  }
  EXPECT_EQ(dribbling.receive(milliseconds(2000)), "") << "closed without an answer";
  // The connection that never sent anything is closed too.
  EXPECT_EQ(idle.receive(milliseconds(2000)), "");
  // The cut must come before the slow sender could have finished its head.
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(request.size() * 100))
      << "cut before the head was complete";

  // A prompt request after the cuts still gets an answer.
  RawConnection prompt(HOST, port_);
  prompt.send(request);
  EXPECT_EQ(prompt.receive(milliseconds(500)).substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, ASlowHandlerHoldsOnlyItsWorker) {
  settings_.worker_threads = 2;
  start();
  auto slow = std::async(std::launch::async, [this] { return get("/slow"); });
  // Gives the slow request time to take a worker before the quick one is sent.
  std::this_thread::sleep_for(milliseconds(100));
  auto started = std::chrono::steady_clock::now();
  auto quick = get("/quick");
  ASSERT_TRUE(quick);
  // `send_plain` ends the body with a newline.
  EXPECT_EQ(quick->body, "quick\n");
  // With two workers the quick route is answered at once while the slow one waits.
  EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(1));
  release();
  auto answered = slow.get();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->body, "slow\n");
}

TEST_F(ServerTest, StopsBeforeItRunsAndWithAHandlerBusy) {
  ServerPtr never_run = make_server({});
  bind_server(*never_run, 0);
  stop_server(*never_run);
  // Stopping before running is kept, so run returns without serving.
  run_server(*never_run);  // returns at once

  // With a single worker, the slow handler occupies the whole pool while the server is stopped.
  settings_.worker_threads = 1;
  start();
  auto waiting = std::async(std::launch::async, [this] { return get("/slow"); });
  std::this_thread::sleep_for(milliseconds(100));
  // The handler is released 200 ms after stopping begins, so the stop has to cope with a busy
  // worker.
  std::thread releasing([this] {
    std::this_thread::sleep_for(milliseconds(200));
    release();
  });
  auto started = std::chrono::steady_clock::now();
  stop_server(*server_);
  thread_.join();
  server_.reset();
  // Stopping, joining and destroying finish well within five seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(5));
  releasing.join();
  waiting.get();  // answered or cut, but not left waiting
}

}  // namespace
}  // namespace hushlog::ui::http
