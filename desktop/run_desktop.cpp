#include "desktop/run_desktop.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <thread>

#include "hushlog/arg_parser.h"
#include "platform/stop_signal.h"
#include "platform/web_window.h"
#include "ui/app.h"
#include "ui/paths.h"
#include "ui/snapshot.h"

namespace hushlog::desktop {

namespace {

constexpr const char* PROGRAM = "hushlog-desktop";

const std::vector<arg_parser::OptionSpec>& options() {
  static const std::vector<arg_parser::OptionSpec> specs = {
      {"no-window", false, "serve the dashboard without opening a window, until interrupted"},
      {"port", true, "serve on this port of 127.0.0.1 instead of a free one"},
  };
  return specs;
}

std::optional<int> parse_port(const std::string& text) {
  int port = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

std::string address_of(int port) {
  return "http://" + std::string(ui::app::HOST) + ":" + std::to_string(port);
}

// Serves until a stop signal; returns the exit status.
int serve_without_window(ui::app::App& app, int port) {
  int bound = ui::app::bind_server(app, port);
  std::cout << address_of(bound) << std::endl;
  // The server thread is not joined: the process ends when serving is no longer wanted.
  std::thread([&app] { ui::app::run_server(app); }).detach();
  platform::wait_for_stop_signal();
  ui::app::stop_server(app);
  return 0;
}

}  // namespace

int run_desktop(const std::vector<std::string>& args) {
  arg_parser::ParsedArgs parsed = arg_parser::parse(options(), args);
  if (parsed.outcome == arg_parser::ParsedArgs::Outcome::kHelp) {
    std::cout << arg_parser::help(PROGRAM, options());
    return 0;
  }
  std::optional<int> port;
  if (parsed.outcome == arg_parser::ParsedArgs::Outcome::kRun && parsed.values.count("port")) {
    port = parse_port(parsed.values.at("port"));
    if (!port) {
      parsed.outcome = arg_parser::ParsedArgs::Outcome::kError;
      parsed.error = "argument --port: invalid port: '" + parsed.values.at("port") + "'";
    }
  }
  if (parsed.outcome == arg_parser::ParsedArgs::Outcome::kError) {
    std::cerr << arg_parser::usage(PROGRAM, options()) << PROGRAM << ": error: " << parsed.error
              << "\n";
    return 2;
  }

  // Before any thread starts, so that every later thread leaves the stop signals to this one.
  platform::prepare_stop_signals();
  try {
    const ui::paths::Layout& layout = ui::paths::process_layout();
    ui::paths::Layout snapshot_layout = layout;
    std::unique_ptr<ui::app::App> app = ui::app::create_app(
        layout, [snapshot_layout] { ui::snapshot::generate_snapshot(snapshot_layout); });

    if (parsed.flags.count("no-window")) {
      // Binding port 0 directly leaves no gap in which another program could take the port.
      int status = serve_without_window(*app, port.value_or(0));
      // The application is left for the process exit: a snapshot thread may still use it.
      app.release();
      return status;
    }

    // ---- Window mode ----
    // The application lives until the process ends: the server thread and a snapshot use it.
    ui::app::App* served = app.release();
    // Bound before the window opens, and the window's address built from the bound port: with
    // port 0 the system picks the port, and a listening socket queues the window's first
    // request until the server thread accepts it.
    int window_port = port.value_or(0);
    try {
      window_port = ui::app::bind_server(*served, window_port);
      std::thread([served] { ui::app::run_server(*served); }).detach();
    } catch (const std::exception& error) {
      std::cerr << PROGRAM << ": " << error.what() << "\n";
      // A port that was asked for and is taken: nothing retries, and the window shows the web
      // view's page for an address that does not answer.
      if (window_port == 0) return 1;
    }
    try {
      platform::run_web_window({"Hushlog", address_of(window_port), 1180, 760});
    } catch (const platform::NoDisplayError& error) {
      std::cerr << PROGRAM << ": " << error.what()
                << "; start it with --no-window to serve the dashboard without a window\n";
      return 1;
    }
    // Ends at once: the server thread and a running snapshot are not waited for.
    std::fflush(nullptr);
    std::_Exit(0);
  } catch (const std::exception& error) {
    std::cerr << PROGRAM << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace hushlog::desktop
