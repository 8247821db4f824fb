/*
 * The last boot time comes from a system query run by run_query.
 */
#include "platform/boot_time.h"

namespace platform {

std::optional<BootTime> last_boot_time() { return boot_time_from_query(run_query); }

}  // namespace platform
