// Which system journal entries tell that something went wrong: the matching rules of the
// journal collector, one entry at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hushlog::journal_signals {

// The service manager's message for a unit that entered the failed state ("Failed with result
// ..."); its message for a failed start job comes as well when a start fails, and is not read.
inline constexpr const char* UNIT_FAILURE_RESULT_ID = "d9b373ed55a64feb8242e02dbe79a49c";
// The service manager's message for a unit in which the userspace out-of-memory killer ended
// processes. The kernel's own kills are read from its "Killed process" line.
inline constexpr const char* UNIT_OOMD_KILL_ID = "d989611b15e44c9dbf31e3c81256e4ed";
// The crash handler's message for a process that dumped core.
inline constexpr const char* COREDUMP_ID = "fc2e22bc6ee647b6b90729ab34a250b1";

// The fields of an entry that the rules read.
struct JournalFields {
  std::string transport;   // _TRANSPORT, set by the journal itself: "kernel" for the kernel
  std::string identifier;  // SYSLOG_IDENTIFIER
  std::string message_id;  // MESSAGE_ID
  std::string message;     // MESSAGE
  std::string unit;        // UNIT (the system's service manager)
  std::string user_unit;   // USER_UNIT (a user's service manager)
  std::string interface;   // INTERFACE (the network daemon's link messages)
  std::string coredump_comm;
  std::string coredump_exe;
};

// The journal's names of the JournalFields members, in member order.
const std::vector<std::string>& field_names();

// Returns the fields from `values`, given in the order of field_names().
JournalFields fields_from(std::vector<std::string> values);

// The filter terms ("FIELD=value") of every entry that any rule may match.
const std::vector<std::string>& filter_terms();

// The filter terms of every entry that a link rule may match.
const std::vector<std::string>& link_filter_terms();

enum class Kind {
  kServiceFailed,  // name: the unit
  kOutOfMemory,    // name: the process (or the unit) ended for lack of memory
  kAppCrash,       // name: the program
  kDiskError,      // name: the block device
  kLinkDown,       // name: the interface; the link lost its carrier or connection
  kLinkUp,         // name: the interface; the link is connected again
  kLinkOff,        // name: the interface; taken down on purpose (by the user, for sleep, ...)
};

// What one entry tells.
struct Signal {
  Kind kind;
  std::string name;
  // For kLinkDown: the message itself says the link was up before (a network daemon leaving
  // its connected state); the kernel's "Link is Down" says only that the link is down now.
  bool was_up = false;

  friend bool operator==(const Signal&, const Signal&) = default;
};

// Returns what the entry with `fields` tells, or no value for an entry that matches no rule.
std::optional<Signal> match_entry(const JournalFields& fields);

}  // namespace hushlog::journal_signals
