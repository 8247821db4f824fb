// The dashboard web application: routes, pages, JSON answers and the snapshot job.
#pragma once

#include <functional>
#include <memory>

#include "ui/paths.h"

namespace hushlog::ui::app {

// The only address the dashboard listens on.
inline constexpr const char* HOST = "127.0.0.1";

// The application: its server, templates, static folder and snapshot job state.
struct App;

// Sets up the application for `layout`, with `generate_snapshot` as the job that
// POST /snapshot/run starts. Throws Error when the resource folder cannot be found.
std::unique_ptr<App> create_app(const paths::Layout& layout,
                                std::function<void()> generate_snapshot);

}  // namespace hushlog::ui::app
