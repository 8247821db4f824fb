#include "hushlog/collectors/journal_signals.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace hushlog::journal_signals {
namespace {

constexpr const char* kKernel = "kernel";
constexpr const char* kNetworkManager = "NetworkManager";
constexpr const char* kNetworkDaemon = "systemd-networkd";

// Why the network daemon leaves a connected state when nothing went wrong: the user asked,
// the machine goes to sleep, another connection takes over, the device or its profile went.
// Reasons beginning with "unmanaged" (the daemon lets go of the device) count as well.
constexpr std::array<std::string_view, 6> kDeliberateReasons = {
    "user-requested",     "sleeping", "new-activation",
    "connection-removed", "removed",  "now-unmanaged"};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The text from `from` up to the first of `stops` (or the end).
std::string_view until(std::string_view text, std::size_t from, std::string_view stops) {
  if (from > text.size()) return {};
  std::size_t end = text.find_first_of(stops, from);
  return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

std::string_view after_last_slash(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// An interface name as the kernel allows it, the loopback interface left out: it never drops.
bool is_interface(std::string_view name) {
  return !name.empty() && name.size() <= 15 && name != "lo" &&
         name.find_first_of(" /:,()") == std::string_view::npos;
}

// A block device worth a warning: optical and floppy drives report errors for a missing disc
// or a probe of a drive that is not there.
bool is_storage_device(std::string_view name) {
  if (name.empty() || name.find_first_of(" /()") != std::string_view::npos) return false;
  for (std::string_view probe : {"sr", "fd"}) {
    if (name.starts_with(probe) && name.size() > 2 &&
        std::isdigit(static_cast<unsigned char>(name[2]))) {
      return false;
    }
  }
  return true;
}

// "{unit}: ..." at the start of a service manager message, for an entry without a unit field.
std::string_view unit_of(const JournalFields& fields) {
  if (!fields.unit.empty()) return fields.unit;
  if (!fields.user_unit.empty()) return fields.user_unit;
  return until(fields.message, 0, ": ");
}

std::optional<Signal> service_failed(const JournalFields& fields) {
  std::string_view unit = unit_of(fields);
  if (!unit.ends_with(".service")) return std::nullopt;
  return Signal{Kind::kServiceFailed, std::string(unit)};
}

// "Killed process {pid} ({name})", in the kernel's "Out of memory:" and "Memory cgroup out of
// memory:" lines alike (older kernels print it on a line of its own).
std::optional<Signal> kernel_out_of_memory(std::string_view message) {
  constexpr std::string_view kKilled = "Killed process ";
  std::size_t at = message.find(kKilled);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t pid = at + kKilled.size();
  std::size_t digits = pid;
  while (digits < message.size() && std::isdigit(static_cast<unsigned char>(message[digits]))) {
    ++digits;
  }
  if (digits == pid || message.substr(digits, 2) != " (") return std::nullopt;
  std::size_t close = message.find(')', digits + 2);
  if (close == std::string_view::npos) return std::nullopt;
  return Signal{Kind::kOutOfMemory, std::string(message.substr(digits + 2, close - digits - 2))};
}

std::optional<Signal> app_crash(const JournalFields& fields) {
  std::string name = fields.coredump_comm;
  if (name.empty()) name = after_last_slash(fields.coredump_exe);
  if (name.empty()) {
    // "Process {pid} ({name}) of user {uid} dumped core."
    std::size_t open = fields.message.find(" (");
    if (fields.message.starts_with("Process ") && open != std::string::npos) {
      name = until(fields.message, open + 2, ")");
    }
  }
  return Signal{Kind::kAppCrash, name};
}

// The block layer's "I/O error, dev sda, sector ..." (and its "critical medium error, dev ..."
// kin), and the file systems' own error lines. "Buffer I/O error on dev" repeats a block-layer
// error for the partition and is left out.
std::optional<Signal> disk_error(std::string_view message) {
  std::string_view device;
  if (std::size_t at = message.find(" error, dev "); at != std::string_view::npos) {
    device = until(message, at + 12, ", ");
  } else if (std::size_t fs = message.find("-fs error (device "); fs != std::string_view::npos) {
    device = until(message, fs + 18, ") ");
  } else if (message.starts_with("BTRFS error (device ") ||
             message.starts_with("BTRFS critical (device ")) {
    device = until(message, message.find("(device ") + 8, ") ");
  } else if (message.starts_with("XFS (")) {
    std::string text = lower(message);
    if (text.find("error") != std::string::npos || text.find("corrupt") != std::string::npos) {
      device = until(message, 5, ")");
    }
  }
  if (!is_storage_device(device)) return std::nullopt;
  return Signal{Kind::kDiskError, std::string(device)};
}

// The interface named just before `at` in a driver's line: "e1000e 0000:00:1f.6 eno1: NIC
// Link is Down", "r8169 0000:03:00.0 enp3s0: Link is Down", "igb: eno1 NIC Link is Up".
std::string_view interface_before(std::string_view message, std::size_t at) {
  std::string_view head = message.substr(0, at);
  auto trim_end = [&] {
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  };
  trim_end();
  if (head.ends_with("NIC")) {
    head.remove_suffix(3);
    trim_end();
  }
  if (head.ends_with(':')) head.remove_suffix(1);
  std::size_t space = head.rfind(' ');
  return space == std::string_view::npos ? head : head.substr(space + 1);
}

std::optional<Signal> kernel_link(std::string_view message) {
  // Every phrase below has "ink " in it; most kernel lines do not, and need no lower-casing.
  if (message.find("ink ") == std::string_view::npos) return std::nullopt;
  std::string text = lower(message);
  Kind kind;
  std::size_t at = text.find("link is down");
  if (at != std::string::npos) {
    kind = Kind::kLinkDown;
  } else if ((at = text.find("link is up")) != std::string::npos) {
    kind = Kind::kLinkUp;
  } else if ((at = text.find(": link becomes ready")) != std::string::npos) {
    kind = Kind::kLinkUp;
    ++at;  // the interface ends at the colon
  } else if ((at = text.find(": link is not ready")) != std::string::npos) {
    kind = Kind::kLinkOff;  // opened without a carrier
    ++at;
  } else {
    return std::nullopt;
  }
  std::string_view name = interface_before(message, at);
  if (!is_interface(name)) return std::nullopt;
  return Signal{kind, std::string(name)};
}

// "device (wlan0): state change: activated -> unavailable (reason 'carrier-changed', ...)".
std::optional<Signal> manager_link(std::string_view message) {
  constexpr std::string_view kDevice = "device (";
  constexpr std::string_view kChange = "): state change: ";
  std::size_t at = message.find(kDevice);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view name = until(message, at + kDevice.size(), ")");
  std::size_t change = at + kDevice.size() + name.size();
  if (message.substr(change, kChange.size()) != kChange) return std::nullopt;
  std::string_view rest = message.substr(change + kChange.size());
  std::size_t arrow = rest.find(" -> ");
  if (arrow == std::string_view::npos) return std::nullopt;
  std::string_view from = rest.substr(0, arrow);
  std::string_view to = until(rest, arrow + 4, " ");
  if (!is_interface(name)) return std::nullopt;
  if (to == "activated") {
    if (from == "activated") return std::nullopt;
    return Signal{Kind::kLinkUp, std::string(name)};
  }
  // A device the daemon takes over has not been up yet: its driver's first "Link is Down"
  // is no drop.
  if (from == "unmanaged") return Signal{Kind::kLinkOff, std::string(name)};
  if (from != "activated") return std::nullopt;
  std::string_view reason;
  if (std::size_t r = rest.find("(reason '"); r != std::string_view::npos) {
    reason = until(rest, r + 9, "'");
  }
  bool deliberate = reason.starts_with("unmanaged") ||
                    std::find(kDeliberateReasons.begin(), kDeliberateReasons.end(), reason) !=
                        kDeliberateReasons.end();
  if (deliberate) return Signal{Kind::kLinkOff, std::string(name)};
  return Signal{Kind::kLinkDown, std::string(name), true};
}

// "eno1: Lost carrier" and "eno1: Gained carrier".
std::optional<Signal> network_daemon_link(const JournalFields& fields) {
  std::string_view message = fields.message;
  Kind kind;
  if (message.ends_with(": Lost carrier")) {
    kind = Kind::kLinkDown;
  } else if (message.ends_with(": Gained carrier")) {
    kind = Kind::kLinkUp;
  } else {
    return std::nullopt;
  }
  std::string_view name = fields.interface;
  if (name.empty()) name = until(message, 0, ":");
  if (!is_interface(name)) return std::nullopt;
  return Signal{kind, std::string(name), kind == Kind::kLinkDown};
}

}  // namespace

const std::vector<std::string>& field_names() {
  static const std::vector<std::string> names = {
      "_TRANSPORT", "SYSLOG_IDENTIFIER", "MESSAGE_ID",    "MESSAGE",      "UNIT",
      "USER_UNIT",  "INTERFACE",         "COREDUMP_COMM", "COREDUMP_EXE",
  };
  return names;
}

JournalFields fields_from(std::vector<std::string> values) {
  JournalFields f;
  std::string* members[] = {&f.transport, &f.identifier, &f.message_id,    &f.message,     &f.unit,
                            &f.user_unit, &f.interface,  &f.coredump_comm, &f.coredump_exe};
  for (std::size_t i = 0; i < values.size() && i < std::size(members); ++i) {
    *members[i] = std::move(values[i]);
  }
  return f;
}

const std::vector<std::string>& link_filter_terms() {
  static const std::vector<std::string> terms = {
      std::string("_TRANSPORT=") + kKernel,
      std::string("SYSLOG_IDENTIFIER=") + kNetworkManager,
      std::string("SYSLOG_IDENTIFIER=") + kNetworkDaemon,
  };
  return terms;
}

const std::vector<std::string>& filter_terms() {
  static const std::vector<std::string> terms = [] {
    std::vector<std::string> all;
    for (const char* id : {UNIT_FAILURE_RESULT_ID, UNIT_OOMD_KILL_ID, COREDUMP_ID}) {
      all.push_back(std::string("MESSAGE_ID=") + id);
    }
    // The kernel's lines hold its out-of-memory kills and storage errors as well.
    all.insert(all.end(), link_filter_terms().begin(), link_filter_terms().end());
    return all;
  }();
  return terms;
}

std::optional<Signal> match_entry(const JournalFields& fields) {
  if (fields.message_id == UNIT_FAILURE_RESULT_ID) return service_failed(fields);
  if (fields.message_id == UNIT_OOMD_KILL_ID) {
    std::string_view unit = unit_of(fields);
    if (unit.empty()) return std::nullopt;
    return Signal{Kind::kOutOfMemory, std::string(unit)};
  }
  if (fields.message_id == COREDUMP_ID) return app_crash(fields);
  if (fields.transport == kKernel) {
    if (auto oom = kernel_out_of_memory(fields.message)) return oom;
    if (auto disk = disk_error(fields.message)) return disk;
    return kernel_link(fields.message);
  }
  if (fields.identifier == kNetworkManager) return manager_link(fields.message);
  if (fields.identifier == kNetworkDaemon) return network_daemon_link(fields);
  return std::nullopt;
}

}  // namespace hushlog::journal_signals
