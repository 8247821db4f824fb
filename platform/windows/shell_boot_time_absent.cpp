#include "platform/boot_time.h"

namespace platform {

// Built without the shell automation object: the boot time it would give is unknown.
std::optional<LocalDateTime> last_boot_time_local() { return std::nullopt; }

}  // namespace platform
