// Real journal files for the journal collector's tests and benchmark: entries written as the
// journal's export text and turned into a journal file by systemd-journal-remote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hushlog/collectors/journal_signals.h"
#include "hushlog/text/days.h"
#include "platform/local_time.h"
#include "platform/process.h"

namespace hushlog::journal_testing {

inline constexpr const char* BOOT_A = "0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a";
inline constexpr const char* BOOT_B = "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b";

// The program that turns export text into a journal file, or an empty path when it is not
// installed (the systemd-journal-remote package).
inline std::filesystem::path journal_remote_program() {
  for (const char* candidate :
       {"/usr/lib/systemd/systemd-journal-remote", "/lib/systemd/systemd-journal-remote"}) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return {};
}

// One journal entry: its local time "YYYY-MM-DDTHH:MM:SS", its boot and its fields.
struct Entry {
  std::string when;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string boot = BOOT_A;
  int microsecond = 0;
};

// The POSIX microseconds of the local time `when` ("YYYY-MM-DDTHH:MM:SS").
inline std::int64_t usec_of(std::string_view when, int microsecond = 0) {
  platform::LocalDateTime t;
  t.date = *parse_day(when.substr(0, 10));
  t.hour = std::stoi(std::string(when.substr(11, 2)));
  t.minute = std::stoi(std::string(when.substr(14, 2)));
  t.second = std::stoi(std::string(when.substr(17, 2)));
  return static_cast<std::int64_t>(platform::posix_seconds_of(t)) * 1000000 + microsecond;
}

inline Entry kernel(std::string when, std::string message) {
  return {std::move(when),
          {{"_TRANSPORT", "kernel"}, {"SYSLOG_IDENTIFIER", "kernel"}, {"MESSAGE", message}}};
}

inline Entry service_failed(std::string when, std::string unit, bool user_manager = false) {
  return {std::move(when),
          {{"_TRANSPORT", "journal"},
           {"SYSLOG_IDENTIFIER", "systemd"},
           {"MESSAGE_ID", journal_signals::UNIT_FAILURE_RESULT_ID},
           {user_manager ? "USER_UNIT" : "UNIT", unit},
           {"MESSAGE", unit + ": Failed with result 'exit-code'."}}};
}

inline Entry coredump(std::string when, std::string comm, std::string exe) {
  return {std::move(when),
          {{"_TRANSPORT", "journal"},
           {"SYSLOG_IDENTIFIER", "systemd-coredump"},
           {"MESSAGE_ID", journal_signals::COREDUMP_ID},
           {"COREDUMP_COMM", comm},
           {"COREDUMP_EXE", exe},
           {"MESSAGE", "Process 4242 (" + comm + ") of user 1000 dumped core."}}};
}

inline Entry network_manager(std::string when, std::string message) {
  return {
      std::move(when),
      {{"_TRANSPORT", "syslog"}, {"SYSLOG_IDENTIFIER", "NetworkManager"}, {"MESSAGE", message}}};
}

// NetworkManager's line for `device` going from state `from` to `to`.
inline Entry nm_state(std::string when, const std::string& device, const std::string& from,
                      const std::string& to, const std::string& reason) {
  return network_manager(
      std::move(when), "<info>  [1714600000.1234] device (" + device + "): state change: " + from +
                           " -> " + to + " (reason '" + reason + "', sys-iface-state: 'managed')");
}

inline Entry networkd(std::string when, const std::string& interface, const std::string& what) {
  return {std::move(when),
          {{"_TRANSPORT", "journal"},
           {"SYSLOG_IDENTIFIER", "systemd-networkd"},
           {"INTERFACE", interface},
           {"MESSAGE", interface + ": " + what}}};
}

// An entry of an ordinary program that no rule reads.
inline Entry noise(std::string when, std::string identifier, std::string message) {
  return {std::move(when),
          {{"_TRANSPORT", "journal"}, {"SYSLOG_IDENTIFIER", identifier}, {"MESSAGE", message}}};
}

// Returns `entry` as logged in the boot `boot`.
inline Entry in_boot(Entry entry, const char* boot) {
  entry.boot = boot;
  return entry;
}

// Returns `entries` as the journal's export text.
inline std::string export_text(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries) {
    std::int64_t usec = usec_of(entry.when, entry.microsecond);
    text += "__REALTIME_TIMESTAMP=" + std::to_string(usec) + "\n";
    // Any value that grows with the time serves as the time since boot.
    text += "__MONOTONIC_TIMESTAMP=" + std::to_string(usec - 1500000000000000) + "\n";
    text += "_BOOT_ID=" + entry.boot + "\n";
    text += "_HOSTNAME=testhost\n";
    for (const auto& [name, value] : entry.fields) text += name + "=" + value + "\n";
    text += "\n";
  }
  return text;
}

// Appends the entries of the export text in `export_file` to the journal file `journal`,
// creating it when missing. Throws std::runtime_error when the program fails.
inline void append_export_file(const std::filesystem::path& journal,
                               const std::filesystem::path& export_file) {
  std::filesystem::path program = journal_remote_program();
  if (program.empty()) throw std::runtime_error("systemd-journal-remote is not installed");
  platform::ProcessResult run = platform::run_process(
      {program.string(), "--output=" + journal.string(), export_file.string()}, std::nullopt);
  if (run.exit_status != 0) {
    throw std::runtime_error("systemd-journal-remote failed: " + run.error_output);
  }
}

// Appends `entries` to the journal file `journal` (a name ending in ".journal"), creating it
// when missing; the export text goes to a scratch file beside it.
inline void append_entries(const std::filesystem::path& journal,
                           const std::vector<Entry>& entries) {
  std::filesystem::path scratch = journal;
  scratch += ".export";
  {
    std::ofstream out(scratch, std::ios::binary);
    out << export_text(entries);
  }
  append_export_file(journal, scratch);
  std::filesystem::remove(scratch);
}

}  // namespace hushlog::journal_testing
