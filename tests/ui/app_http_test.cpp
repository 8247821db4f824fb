// The web application over real HTTP: a server bound to a free port in-process, a fake
// snapshot, fixture reports in a temporary packaged folder, and httplib's client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/file_time.h"
#include "tests/temp_dir.h"
#include "tests/ui/raw_connection.h"
#include "ui/app.h"
#include "ui/history_browser.h"
#include "ui/reader.h"

namespace hushlog::ui::app {
namespace {

namespace fs = std::filesystem;
using hushlog::testing::RawConnection;
using hushlog::testing::TempDir;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The exact body of the status route before any run: sorted keys, both times null, an empty
// message and a trailing newline.
constexpr const char* IDLE_STATUS =
    "{\"finished_ts\":null,\"message\":\"\",\"started_ts\":null,\"status\":\"idle\"}\n";

// A snapshot that the test lets finish, fail or count.
struct FakeSnapshot {
  // Counts calls of the snapshot function, so tests can show that refused or repeated requests
  // started no extra run.
  std::atomic<int> runs{0};
  // Makes a run throw an Error whose text the status later shows after a fixed prefix.
  std::atomic<bool> fail{false};
  // release is set once to open the gate; the shared future lets the run thread wait on it, and a
  // promise can be set only once, so each test opens its gate at most once.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Set before start(), so the run thread sees the value the test chose.
  bool gated = false;

  std::function<void()> function() {
    // Captures this, so the FakeSnapshot must outlive the app; as a member declared before app_ it
    // is destroyed after it.
    return [this] {
      // Counted before the gate, so a run still waiting already counts.
      ++runs;
      if (gated) gate.wait();
      // A throw here is what the job turns into the error status.
      if (fail) throw Error("Engine run failed. See Data/logs/snapshot.log for details.");
    };
  }
};

// A packaged folder with the shipped templates and static files, served on a free port.
class AppHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies the shipped templates and static files from the source tree, so the pages rendered
    // are the real ones.
    fs::path source = fs::path(HUSHLOG_SOURCE_DIR) / "ui";
    fs::create_directories(root_ / "ui");
    fs::copy(source / "templates", root_ / "ui" / "templates", fs::copy_options::recursive);
    fs::copy(source / "static", root_ / "ui" / "static", fs::copy_options::recursive);
    // All three roots point at the temporary folder, so files written by write() are the ones the
    // app reads.
    layout_.packaged = true;
    layout_.runtime_root = root_.path();
    layout_.resource_dir = root_.path();
    layout_.executable_dir = root_.path();
    // The listing's first candidate root is the working directory; the folder stands in for it
    // so that archives elsewhere on this machine do not show.
    fs::path working = root_.path();
    // file_sources builds the real data loaders over the layout; tests replace single members of
    // sources_ before start().
    sources_ = file_sources(layout_, [working] { return working; });
  }

  void TearDown() override {
    // Only a started app has a server thread; stopping first lets run_server return so the join
    // does not hang.
    if (app_) {
      stop_server(*app_);
      server_thread_.join();
    }
  }

  void start() {
    // Tests set snapshot_ and sources_ before this call.
    app_ = create_app(layout_, snapshot_.function(), sources_);
    // Port 0 lets the system pick a free port; the port returned is the one clients and Host
    // checks use.
    port_ = bind_server(*app_, 0);
    // run_server blocks, so it runs on its own thread until TearDown stops it.
    server_thread_ = std::thread([this] { run_server(*app_); });
  }

  httplib::Client client() {
    // A fresh client per call; the 10 s connect and 30 s read timeouts bound how long a stalled
    // server can hold up a test.
    httplib::Client c(HOST, port_);
    c.set_connection_timeout(seconds(10));
    c.set_read_timeout(seconds(30));
    return c;
  }

  httplib::Result get(const std::string& target, httplib::Headers headers = {}) {
    return client().Get(target.c_str(), headers);
  }

  std::string status_body() { return get("/snapshot/status")->body; }

  // Polls the job state until `status` shows or 30 s pass; returns the last body.
  std::string wait_for_status(const std::string& status) {
    // Returns the last body even when the deadline passes, so the caller's comparison shows the
    // state reached instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + seconds(30);
    std::string body;
    do {
      body = status_body();
      // Matches the compact "status":"x" form the server writes, with no spaces.
      if (body.find("\"status\":\"" + status + "\"") != std::string::npos) break;
      std::this_thread::sleep_for(milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return body;
  }

  void write(const fs::path& relative, const std::string& text) {
    // The path is relative to the temporary root, so a name like Data/reports/daily/x.md lands
    // where the app's listings look.
    fs::create_directories(root_.path() / relative.parent_path());
    root_.write(relative.string(), text);
  }

  TempDir root_;
  paths::Layout layout_;
  DataSources sources_;
  FakeSnapshot snapshot_;
  // Null until start(); TearDown uses that to tell whether a server runs.
  std::unique_ptr<App> app_;
  int port_ = 0;
  std::thread server_thread_;
};

// Every answer carries the security headers.
void expect_security_headers(const httplib::Result& res, const std::string& what) {
  // An ASSERT in a void helper ends only this helper, so the caller's loop keeps checking further
  // cases.
  ASSERT_TRUE(res) << what;
  std::string csp = res->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << what;
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << what;
  // The policy may hold no 'unsafe-inline', which is why the pages must carry no inline script.
  EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << what;
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << what;
  EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << what;
  EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer") << what;
}

TEST_F(AppHttp, StatusBeforeAnyRunIsIdle) {
  start();
  // Before any POST the status route answers with the idle body.
  auto res = get("/snapshot/status");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(res->body, IDLE_STATUS);
}

TEST_F(AppHttp, ARunGoesFromRunningToSuccessAndIgnoresARunRequestMeanwhile) {
  snapshot_.gated = true;
  start();
  // Shared so the lambda stays valid on the job's thread; the first reading gives the start time
  // and every later one the finish time.
  auto clock = std::make_shared<std::atomic<int>>(0);
  // job_of exposes the app's job so its clock can be replaced before the first run.
  job_of(*app_)->now = [clock] { return (*clock)++ == 0 ? 1715349839.9 : 1715349841.25; };

  auto run = client().Post("/snapshot/run");
  ASSERT_TRUE(run);
  // A run request answers 204 with no body at once; progress is read from the status route.
  EXPECT_EQ(run->status, 204);
  EXPECT_EQ(run->body, "");
  EXPECT_EQ(wait_for_status("running"),
            "{\"finished_ts\":null,\"message\":\"Generating a snapshot\\u2026\","
            "\"started_ts\":1715349839.9,\"status\":\"running\"}\n");

  // A POST during a run still answers 204 but leaves the state and started time unchanged.
  auto again = client().Post("/snapshot/run");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 204);
  EXPECT_EQ(status_body(),
            "{\"finished_ts\":null,\"message\":\"Generating a snapshot\\u2026\","
            "\"started_ts\":1715349839.9,\"status\":\"running\"}\n");

  // Opening the gate lets the single run return; the next clock reading becomes finished_ts.
  snapshot_.release.set_value();
  EXPECT_EQ(wait_for_status("success"),
            "{\"finished_ts\":1715349841.25,\"message\":\"Snapshot saved.\","
            "\"started_ts\":1715349839.9,\"status\":\"success\"}\n");
  // One call of the snapshot function despite two POSTs.
  EXPECT_EQ(snapshot_.runs.load(), 1);
}

TEST_F(AppHttp, TwoQuickRunRequestsGiveOneSnapshot) {
  snapshot_.gated = true;
  start();
  auto first = client().Post("/snapshot/run");
  // Sent back to back while the first run may still be starting.
  auto second = client().Post("/snapshot/run");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 204);
  EXPECT_EQ(second->status, 204);
  wait_for_status("running");
  // The second request's thread must meet the running job; nothing shows when it has tried
  // the lock and left, so it gets a moment that a real snapshot always gives it.
  std::this_thread::sleep_for(milliseconds(300));
  snapshot_.release.set_value();
  wait_for_status("success");
  EXPECT_EQ(snapshot_.runs.load(), 1);
}

TEST_F(AppHttp, AFailedRunShowsItsMessageAndANewRunStartsAfresh) {
  // Set before the POST, since the run reads it when it ends.
  snapshot_.fail = true;
  start();
  ASSERT_EQ(client().Post("/snapshot/run")->status, 204);
  std::string failed = wait_for_status("error");
  // The message is the thrown text after the fixed 'Snapshot failed. ' prefix.
  EXPECT_NE(failed.find("\"message\":\"Snapshot failed. Engine run failed. See "
                        "Data/logs/snapshot.log for details.\""),
            std::string::npos)
      << failed;
  // No 'null' anywhere in the error body shows that both started_ts and finished_ts are numbers.
  EXPECT_EQ(failed.find("null"), std::string::npos) << "both times are set: " << failed;

  // Cleared before the second POST so that run succeeds; runs then counts both.
  snapshot_.fail = false;
  ASSERT_EQ(client().Post("/snapshot/run")->status, 204);
  EXPECT_NE(wait_for_status("success").find("\"message\":\"Snapshot saved.\""), std::string::npos);
  EXPECT_EQ(snapshot_.runs.load(), 2);
}

TEST_F(AppHttp, AnswersUnknownPathsAndOtherMethods) {
  start();
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* allow;
  };
  // An unknown path answers 404 for any method, and '/history/' with a trailing slash counts as
  // unknown. A known path with another method answers 405 with an Allow header naming what it
  // takes: POST for the run route, GET, HEAD for every other listed route.
  const Case cases[] = {
      {"GET", "/nope", 404, ""},
      {"GET", "/history/", 404, ""},
      {"POST", "/nope", 404, ""},
      {"GET", "/snapshot/run", 405, "POST"},
      {"PUT", "/snapshot/run", 405, "POST"},
      {"POST", "/", 405, "GET, HEAD"},
      {"DELETE", "/history", 405, "GET, HEAD"},
      {"POST", "/snapshot/status", 405, "GET, HEAD"},
      {"PATCH", "/settings", 405, "GET, HEAD"},
      {"OPTIONS", "/goto", 405, "GET, HEAD"},
      {"POST", "/history/meta", 405, "GET, HEAD"},
      {"POST", "/static/style.css", 405, "GET, HEAD"},
  };
  for (const Case& c : cases) {
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    // send lets the test use methods and paths that Get and Post do not offer.
    auto res = client().send(req);
    ASSERT_TRUE(res) << c.method << " " << c.path;
    EXPECT_EQ(res->status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(res->get_header_value("Allow"), c.allow) << c.method << " " << c.path;
    expect_security_headers(res, std::string(c.method) + " " + c.path);
  }
  // None of these requests may reach the snapshot function.
  EXPECT_EQ(snapshot_.runs.load(), 0);
}

TEST_F(AppHttp, RejectsForeignHostsAndCrossOriginPosts) {
  start();
  std::string port = std::to_string(port_);
  struct Case {
    const char* method;
    std::string host;
    std::string origin;  // empty: none sent
    int status;
  };
  const Case cases[] = {
      {"GET", "127.0.0.1:" + port, "", 200},
      {"GET", "localhost:" + port, "", 200},
      {"GET", "LOCALHOST:" + port, "", 200},
      {"GET", "evil.example:" + port, "", 403},
      {"GET", "127.0.0.1", "", 403},
      {"GET", "127.0.0.1:1", "", 403},
      {"GET", "127.0.0.1:" + port + ".evil.example", "", 403},
      {"POST", "127.0.0.1:" + port, "http://evil.example", 403},
      {"POST", "127.0.0.1:" + port, "null", 403},
      {"POST", "127.0.0.1:" + port, "https://127.0.0.1:" + port, 403},
      {"POST", "127.0.0.1:" + port, "http://127.0.0.1:1", 403},
      {"GET", "127.0.0.1:" + port, "http://evil.example", 200},  // a read, not a change
  };
  for (const Case& c : cases) {
    httplib::Request req;
    req.method = c.method;
    // Every POST goes to the run route, so a wrongly accepted one would show in runs.
    req.path = c.method == std::string("POST") ? "/snapshot/run" : "/snapshot/status";
    req.headers.emplace("Host", c.host);
    if (!c.origin.empty()) req.headers.emplace("Origin", c.origin);
    auto res = client().send(req);
    ASSERT_TRUE(res) << c.host << " " << c.origin;
    EXPECT_EQ(res->status, c.status) << c.method << " Host " << c.host << " Origin " << c.origin;
    expect_security_headers(res, c.host);
  }
  EXPECT_EQ(snapshot_.runs.load(), 0) << "no refused POST started a snapshot";

  // Both loopback spellings pass as Origin on a POST and start a run.
  for (std::string origin : {"http://127.0.0.1:" + port, "http://localhost:" + port}) {
    httplib::Headers headers = {{"Origin", origin}};
    auto res = client().Post("/snapshot/run", headers, "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204) << origin;
  }
}

TEST_F(AppHttp, ARequestWithoutContentLengthIsAnsweredAtOnce) {
  start();
  // HTTP/1.1 gives a request without Content-Length (as curl -X POST sends it) no body; the
  // library would wait for one until its read timeout. httplib's client adds the length to a
  // POST but not to a DELETE.
  httplib::Request req;
  req.method = "DELETE";
  req.path = "/snapshot/run";
  // The answer must come well under the 30 s read timeout; 3 s leaves room for a slow machine.
  auto started = std::chrono::steady_clock::now();
  auto res = client().send(req);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 405);
  EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(3));
}

TEST_F(AppHttp, PagesAreHtmlWithTheirNavigationMarked) {
  start();
  struct Case {
    const char* path;
    const char* current;
  };
  // Each page marks its own navigation link with aria-current.
  const Case cases[] = {{"/", "<a href=\"/\" aria-current=\"page\">Overview</a>"},
                        {"/history", "<a href=\"/history\" aria-current=\"page\">History</a>"},
                        {"/settings", "<a href=\"/settings\" aria-current=\"page\">Settings</a>"}};
  for (const Case& c : cases) {
    auto res = get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << c.path;
    EXPECT_NE(res->body.find(c.current), std::string::npos) << c.path;
    size_t marked = res->body.find(c.current);
    // Looks for a further aria-current after the end of the marked link.
    EXPECT_EQ(res->body.find("aria-current", marked + std::string(c.current).size()),
              std::string::npos)
        << c.path << ": only one page is marked";
    expect_security_headers(res, c.path);
  }
  auto home = get("/");
  // The home page carries the timeline section, loads its script from /static and starts in the
  // idle snapshot state.
  EXPECT_NE(home->body.find("<section id=\"timeline\" class=\"timeline\""), std::string::npos);
  EXPECT_NE(home->body.find("/static/timeline.js"), std::string::npos);
  EXPECT_NE(home->body.find("data-status=\"idle\""), std::string::npos);
  // Pairs with the policy check: with no 'unsafe-inline', scripts come only from files.
  EXPECT_EQ(home->body.find("<script>"), std::string::npos) << "no inline script";
}

TEST_F(AppHttp, ReportTextIsEscapedAndUnknownSelectionsAreNotRepeated) {
  // The daily report at the root carries markup in both its story and its actions; the page must
  // show it as escaped text.
  write("daily_report.md",
        "# Hushlog Daily Report \xE2\x80\x94 2024-05-10\n\n## Today\xE2\x80\x99s Story\n"
        "- A warning: <script>alert('x')</script> & more\n\n## Suggested Actions\n"
        "- Check <img src=x onerror=alert(1)>\n");
  start();
  // Both query values are percent-encoded markup that names no archive.
  auto res = get("/?day=%3Cb%3Ebold%3C%2Fb%3E&week=%22%3E%3Cscript%3E");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const std::string& html = res->body;
  // Apostrophes become &apos; and ampersands &amp;, besides < and >.
  EXPECT_NE(html.find("A warning: &lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt; &amp; more"),
            std::string::npos);
  EXPECT_NE(html.find("Check &lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  // Selections that name no archive are not repeated, not even escaped.
  EXPECT_EQ(html.find("bold"), std::string::npos);
  EXPECT_EQ(html.find("&quot;&gt;"), std::string::npos);
  // An unknown selection shows this fixed notice instead.
  EXPECT_NE(html.find("No archived report for that day or week."), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<b>bold"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("Worth a review"), std::string::npos) << "the status reads the story";
}

TEST_F(AppHttp, HistoryListsArchivesWithLinksAndMetaNamesTheNewest) {
  // Two dated daily archives plus one whose name needs escaping in both link and text.
  write("Data/reports/daily/2024-05-10.md", "# Hushlog Daily Report \xE2\x80\x94 2024-05-10\n");
  // A report whose only item is '- None' previews as 'No notable findings.'.
  write("Data/reports/daily/2024-05-09.md", "\n- None\n");
  // A name that must be escaped in a page; Windows forbids "<" and ">" in file names.
  write("Data/reports/daily/a&b'i'.md", "<u>preview</u>\n");
  start();
  auto history = get("/history");
  ASSERT_TRUE(history);
  EXPECT_EQ(history->status, 200);
  // Each archive links to the home page with its name as the day selection.
  EXPECT_NE(history->body.find("href=\"/?day=2024-05-10\""), std::string::npos);
  EXPECT_NE(history->body.find("# Hushlog Daily Report \xE2\x80\x94 2024-05-10"),
            std::string::npos);
  EXPECT_NE(history->body.find("No notable findings."), std::string::npos);
  // The name is escaped inside the href attribute as well.
  EXPECT_NE(history->body.find("href=\"/?day=a&amp;b&apos;i&apos;\""), std::string::npos);
  EXPECT_NE(history->body.find("&lt;u&gt;preview&lt;/u&gt;"), std::string::npos);
  EXPECT_EQ(history->body.find("<u>"), std::string::npos);

  fs::path daily = root_ / "Data/reports/daily";
  // After this only the two dated files remain, and latest_day names the later one.
  fs::remove(daily / "a&b'i'.md");
  auto meta = get("/history/meta");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->get_header_value("Content-Type"), "application/json");
  // The label is that of the newest modification time among the listed files.
  double ts = std::max(*platform::modification_time(daily / "2024-05-10.md"),
                       *platform::modification_time(daily / "2024-05-09.md"));
  // The label is formatted by the app's own _format_snapshot_label; with no weekly archive
  // latest_week is null.
  EXPECT_EQ(meta->body, "{\"last_snapshot_label\":\"" + *_format_snapshot_label(ts) +
                            "\",\"latest_day\":\"2024-05-10\",\"latest_week\":null}\n");
}

TEST_F(AppHttp, HistoryMetaWithoutArchivesIsAllNull) {
  start();
  // With no archives every key of the meta body is null.
  auto res = get("/history/meta");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{\"last_snapshot_label\":null,\"latest_day\":null,\"latest_week\":null}\n");
}

TEST_F(AppHttp, FailuresAreCaughtOrNotAsEachPageSays) {
  // The wrapped sources read these flags at each request; the rows change them only between
  // requests.
  bool listing_fails = true;
  bool reading_fails = false;
  // Kept so that, when reading does not fail, the page renders the reports the real loader finds.
  auto read = sources_.load_narratives;
  auto listing = [&]() -> history_browser::HistoryListing {
    if (listing_fails) throw Error("cannot examine 'Data/reports': permission denied");
    return {};
  };
  // All three listing sources fail the same way, so each page meets the same error.
  sources_.list_scan_history = listing;
  sources_.list_scan_names = [listing] {
    return std::make_shared<const history_browser::HistoryListing>(listing());
  };
  sources_.list_history_page = [listing] {
    return std::make_shared<const history_browser::HistoryPage>(
        history_browser::HistoryPage{listing(), {}, {}});
  };
  // Throws before reading when switched on, otherwise hands over to the real loader.
  sources_.load_narratives = [&, read](std::optional<std::string> d, std::optional<std::string> w) {
    if (reading_fails) throw Error("cannot read daily report 'daily_report.md': not UTF-8");
    return read(d, w);
  };
  start();
  struct Row {
    const char* path;
    bool reading_fails;
    int status;
  };
  // Whether a failure is caught depends on the route: overview and settings fall back to fixed
  // text, history answers 500, and the meta route turns any failure into nulls.
  const Row rows[] = {
      {"/", false, 200},              // listing fails: caught, the page still shows
      {"/history", false, 500},       // listing fails: not caught
      {"/settings", false, 200},      // listing fails: caught
      {"/history/meta", false, 200},  // anything fails: all null
      {"/", true, 500},               // loading the reports fails: not caught
  };
  for (const Row& row : rows) {
    reading_fails = row.reading_fails;
    auto res = get(row.path);
    ASSERT_TRUE(res) << row.path;
    EXPECT_EQ(res->status, row.status) << row.path;
    expect_security_headers(res, row.path);
    // A 500 page must not carry the thrown message.
    if (row.status == 500) {
      EXPECT_EQ(res->body.find("permission denied"), std::string::npos) << "no internals shown";
      EXPECT_EQ(res->body.find("not UTF-8"), std::string::npos);
    }
  }
  reading_fails = false;
  // The fallback texts that the caught listing failure leaves on each page.
  EXPECT_NE(get("/")->body.find("No snapshot taken yet"), std::string::npos);
  EXPECT_NE(get("/settings")->body.find("Not available"), std::string::npos);
  EXPECT_EQ(get("/history/meta")->body,
            "{\"last_snapshot_label\":null,\"latest_day\":null,\"latest_week\":null}\n");
}

TEST_F(AppHttp, AMissingOrInvalidTemplateFailsOnlyItsPage) {
  // One template is missing and another holds an unclosed section; start() still succeeds and each
  // fails only its own page when requested.
  fs::remove(root_ / "ui/templates/settings.html");
  root_.write("ui/templates/history.html", "{{#daily_scans}}unclosed");
  start();
  EXPECT_EQ(get("/settings")->status, 500);
  EXPECT_EQ(get("/history")->status, 500);
  EXPECT_EQ(get("/")->status, 200);
  EXPECT_EQ(get("/snapshot/status")->status, 200);
}

TEST_F(AppHttp, GotoRedirectsToTheHomePage) {
  start();
  // Day comes before week in the Location whatever the query order; a query whose values are all
  // empty gives '/', an empty day stays beside a non-empty week, and only the first of repeated
  // days is kept. The space comes back as '+', and a value starting with // stays inside the query
  // after '/?'.
  const std::pair<const char*, const char*> cases[] = {
      {"/goto?day=2024-05-10", "/?day=2024-05-10"},
      {"/goto?week=2024-05-12&day=2024-05-10", "/?day=2024-05-10&week=2024-05-12"},
      {"/goto", "/"},
      {"/goto?day=", "/"},
      {"/goto?day=&week=", "/"},
      {"/goto?day=&week=2024-05-12", "/?day=&week=2024-05-12"},
      {"/goto?day=1&day=2", "/?day=1"},
      // httplib's client decodes the Location it reads; GotoLocation checks the encoding.
      {"/goto?day=%3Cb%3E%20x", "/?day=<b>+x"},
      {"/goto?day=//evil.example", "/?day=//evil.example"},
  };
  for (auto [target, location] : cases) {
    auto res = get(target);
    ASSERT_TRUE(res) << target;
    EXPECT_EQ(res->status, 302) << target;
    EXPECT_EQ(res->get_header_value("Location"), location) << target;
  }
}

TEST_F(AppHttp, StaticFilesNeverLeaveTheStaticFolder) {
  // A file outside static and one in templates serve as targets no static path may reach.
  root_.write("secret.txt", "top secret");
  root_.write("ui/templates/inside.txt", "template folder");
  fs::create_directories(root_ / "ui/static/sub");
  root_.write("ui/static/sub/ok.txt", "fine");
  // Where no symbolic link can be made (Windows without the privilege, Wine) the link cases fall
  // away; the targets below then answer 404 as missing files.
  std::error_code no_links;
  // One link to a file outside, one to the root folder and one to a file inside static; each is
  // made only if the one before succeeded, so no_links tells whether all three exist.
  fs::create_symlink(root_ / "secret.txt", root_ / "ui/static/leak.txt", no_links);
  if (!no_links) fs::create_directory_symlink(root_.path(), root_ / "ui/static/up", no_links);
  if (!no_links) {
    fs::create_symlink(root_ / "ui/static/sub/ok.txt", root_ / "ui/static/alias.txt", no_links);
  }
  start();

  auto css = get("/static/style.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->status, 200);
  // Content types follow the extension, with a charset for text types.
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
  expect_security_headers(css, "style.css");
  EXPECT_EQ(get("/static/snapshot.js")->get_header_value("Content-Type"),
            "text/javascript; charset=utf-8");
  EXPECT_EQ(get("/static/sub/ok.txt")->body, "fine");
  if (!no_links) {
    EXPECT_EQ(get("/static/alias.txt")->body, "fine") << "a link that stays inside is served";
  }

  // Plain, percent-encoded, double-encoded and backslash traversals, links leading out,
  // absolute-looking paths, an encoded NUL, folders and a missing file each answer 404 and show
  // neither file's text.
  for (const char* target :
       {"/static/../secret.txt", "/static/../templates/inside.txt", "/static/%2e%2e/secret.txt",
        "/static/%2E%2E/templates/inside.txt", "/static/%2e%2e%2fsecret.txt",
        "/static/..%2Fsecret.txt", "/static/sub/../../secret.txt",
        "/static/sub%2F..%2F..%2Fsecret.txt", "/static/%252e%252e/secret.txt",
        "/static/..%5Csecret.txt", "/static/leak.txt", "/static/up/secret.txt",
        "/static//etc/passwd", "/static/%2Fetc%2Fpasswd", "/static/style.css%00.txt", "/static/",
        "/static/sub", "/static/missing.css"}) {
    auto res = get(target);
    ASSERT_TRUE(res) << target;
    EXPECT_EQ(res->status, 404) << target;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << target;
    EXPECT_EQ(res->body.find("template folder"), std::string::npos) << target;
  }
}

TEST_F(AppHttp, TimelineReadsDaysAndAnswersJson) {
  std::vector<int> asked;
  // Records each days value it gets and fails for 90, so the 500 body can be checked.
  sources_.build_timeline = [&](int days) -> Json {
    if (days == 90) throw Error("cannot read history database 'Data/hushlog.db': locked");
    asked.push_back(days);
    return Json{{"window_days", days}, {"today", "2024-05-10"}};
  };
  start();
  auto absent = get("/history/timeline");
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->status, 200);
  EXPECT_EQ(absent->get_header_value("Content-Type"), "application/json");
  // Without days the app asks for 30; the body is the returned Json written with sorted keys.
  EXPECT_EQ(absent->body, "{\"today\":\"2024-05-10\",\"window_days\":30}\n");
  EXPECT_EQ(get("/history/timeline?days=7")->status, 200);
  EXPECT_EQ(asked, (std::vector<int>{30, 7}));

  // days must be plain decimal digits from 7 to 90 with no sign or leading zero; every other value
  // answers 400 with the same JSON error.
  for (const char* bad : {"days=", "days=abc", "days=6", "days=91", "days=030", "days=-7"}) {
    auto res = get(std::string("/history/timeline?") + bad);
    ASSERT_TRUE(res) << bad;
    EXPECT_EQ(res->status, 400) << bad;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << bad;
    EXPECT_EQ(res->body, "{\"error\":\"days must be a whole number from 7 to 90\"}\n") << bad;
  }
  auto failed = get("/history/timeline?days=90");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  // A source failure answers 500 with the Error's text after a fixed prefix.
  EXPECT_EQ(failed->body,
            "{\"error\":\"cannot build the timeline: cannot read history database "
            "'Data/hushlog.db': locked\"}\n");
}

TEST_F(AppHttp, IdleKeepAliveConnectionsDoNotStarveOtherRequests) {
  start();
  // Browsers keep several connections open between requests; each holds a server thread
  // until its keep-alive ends.
  std::vector<std::unique_ptr<httplib::Client>> idle;
  // Sixteen clients each keep a connection open after one request; the next request must still be
  // answered within a second.
  for (int i = 0; i < 16; ++i) {
    auto c = std::make_unique<httplib::Client>(HOST, port_);
    c->set_keep_alive(true);
    ASSERT_TRUE(c->Get("/snapshot/status"));
    idle.push_back(std::move(c));
  }
  auto started = std::chrono::steady_clock::now();
  auto res = get("/snapshot/status");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, IDLE_STATUS);
  EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(1));
}

TEST_F(AppHttp, BindingATakenPortFails) {
  start();
  // A second app on the port the first holds must throw an Error rather than bind.
  auto other = create_app(
      layout_, [] {}, sources_);
  EXPECT_THROW(bind_server(*other, port_), Error);
}

// Appends 4096-byte chunks, 1000 in hex, until at least bytes are covered, then the closing zero
// chunk: 4096 gives one chunk, 1024 * 1024 gives 256.
std::string chunked_body(std::size_t bytes) {
  std::string body;
  const std::string chunk(4096, 'x');
  for (std::size_t sent = 0; sent < bytes; sent += chunk.size())
    body += "1000\r\n" + chunk + "\r\n";
  return body + "0\r\n\r\n";
}

TEST_F(AppHttp, RefusesRequestsItCannotReadWithoutDoubt) {
  start();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  std::string many_lines;
  // 150 header lines pass the line limit; 5000 go beyond what the connection holds, so that
  // refusal comes from the library without the dashboard's headers.
  for (int i = 0; i < 150; ++i) many_lines += "X-Filler-" + std::to_string(i) + ": y\r\n";
  std::string beyond_memory;
  for (int i = 0; i < 5000; ++i) beyond_memory += "X-Filler-" + std::to_string(i) + ": y\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
    bool own_answer;  // written by the dashboard, with its headers
  };
  // Ambiguous Host or Content-Length headers and bytes not allowed in Host give 400, an unknown
  // coding 501, oversized heads 431 and oversized bodies 413.
  const Case cases[] = {
      {"two Host headers", "GET /snapshot/status HTTP/1.1\r\n" + host + host + "\r\n", 400, true},
      {"a second, foreign Host",
       "GET /snapshot/status HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n", 400, true},
      {"a NUL in Host",
       "GET /snapshot/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
           std::string("\0.evil.example\r\n\r\n", 18),
       400, true},
      {"a control byte in Host",
       "GET /snapshot/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\x01\r\n\r\n",
       400, true},
      {"conflicting Content-Length",
       "POST /snapshot/run HTTP/1.1\r\n" + host +
           "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
       400, true},
      {"Content-Length with Transfer-Encoding",
       "POST /snapshot/run HTTP/1.1\r\n" + host +
           "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, true},
      {"an unknown transfer coding",
       "POST /snapshot/run HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\nabc", 501, true},
      {"too many header lines", "GET /snapshot/status HTTP/1.1\r\n" + host + many_lines + "\r\n",
       431, true},
      {"too many header bytes",
       "GET /snapshot/status HTTP/1.1\r\n" + host + "X-Big: " + std::string(20000, 'v') +
           "\r\n\r\n",
       431, true},
      {"a head beyond the connection's memory",
       "GET /snapshot/status HTTP/1.1\r\n" + host + beyond_memory + "\r\n", 431, false},
      {"a declared body too large",
       "POST /snapshot/run HTTP/1.1\r\n" + host + "Content-Length: 70000\r\n\r\n" +
           std::string(70000, 'x'),
       413, true},
      {"a chunked body too large",
       "POST /snapshot/run HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" +
           chunked_body(1024 * 1024),
       413, true},
  };
  for (const Case& c : cases) {
    // A raw connection, so the bytes reach the server exactly as written.
    RawConnection connection(HOST, port_);
    try {
      connection.send(c.request);
    } catch (const Error&) {
      // The server may close before it has read everything; its answer is still there.
    }
    std::string answer = connection.receive();
    // The first 12 characters hold the version and the three-digit status.
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status))
        << c.what << ": " << answer.substr(0, 200);
    if (c.own_answer) {
      EXPECT_NE(answer.find("Content-Security-Policy: default-src 'self'"), std::string::npos)
          << c.what;
      // The dashboard's own refusals carry its policy header and close the connection.
      EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.what;
    }
  }
  EXPECT_EQ(snapshot_.runs.load(), 0) << "no refused POST started a snapshot";
  // After all refusals the server still answers, and no run began.
  EXPECT_EQ(status_body(), IDLE_STATUS) << "the server still answers";

  // A small chunked body is read and dropped like any other.
  RawConnection small(HOST, port_);
  // One 4096-byte chunk is under the body limit, so the run request is accepted with 204.
  small.send("POST /snapshot/run HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" +
             chunked_body(4096));
  EXPECT_EQ(small.receive(milliseconds(500)).substr(0, 12), "HTTP/1.1 204");
}

TEST_F(AppHttp, SlowAndIdleClientsDoNotDelayOthers) {
  start();
  const std::string request =
      "GET /snapshot/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
  // Each of these sends its head a byte at a time, or opens and says nothing.
  std::vector<std::unique_ptr<RawConnection>> slow;
  // Even-numbered connections get the request one byte per round; odd-numbered ones never send
  // anything.
  for (int i = 0; i < 64; ++i) slow.push_back(std::make_unique<RawConnection>(HOST, port_));
  // Ten rounds of one byte each; after every round a normal request must be answered within 500
  // ms.
  for (size_t byte = 0; byte < 10; ++byte) {
    for (size_t i = 0; i < slow.size(); i += 2) slow[i]->send(request.substr(byte, 1));
    auto started = std::chrono::steady_clock::now();
    auto res = get("/snapshot/status");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, IDLE_STATUS);
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(500)) << "byte " << byte;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

TEST(CreateApp, NeedsTheResourceFolder) {
  TempDir empty;
  // A packaged layout over an empty folder, so no templates exist and create_app throws an Error
  // at once.
  paths::Layout layout{true, empty.path(), empty.path(), empty.path()};
  EXPECT_THROW(create_app(layout, [] {}), Error);
}

}  // namespace
}  // namespace hushlog::ui::app
