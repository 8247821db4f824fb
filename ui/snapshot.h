// The snapshot pipeline: collectors, both engine runs, the report archives and the snapshot log.
#pragma once

#include "ui/paths.h"

namespace hushlog::ui::snapshot {

// Runs one snapshot under the runtime root of `layout`. Throws Error (or the failing step's
// own error) when any step fails; what was written before stays.
void generate_snapshot(const paths::Layout& layout);

}  // namespace hushlog::ui::snapshot
