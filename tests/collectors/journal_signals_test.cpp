/*
 * Tests match_entry, which turns one journal entry's fields into at most one Signal. A Signal is a
 * kind, such as a failed service, an out-of-memory kill, a crash, a storage error or a link going
 * down, up or off, plus the unit, program, device or interface it names. Small builders fill
 * JournalFields as the kernel, the service manager or NetworkManager would log them. Each test
 * lists Cases that pair an entry with the signal expected or with none. Many cases are near misses
 * that must yield nothing: an echo of a finding by another component, another program writing the
 * same words, or a device or state change that is no fault.
 */
#include "hushlog/collectors/journal_signals.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace hushlog::journal_signals {

// gtest finds this PrintTo in Signal's namespace when a comparison of optional Signals fails; the
// kind is printed as its integer value.
void PrintTo(const Signal& signal, std::ostream* out) {
  *out << "{kind " << static_cast<int>(signal.kind) << ", '" << signal.name << "', was_up "
       << signal.was_up << "}";
}

namespace {

// Message id and interface default to empty, as for entries that carry neither field.
JournalFields entry(const char* transport, const char* identifier, const std::string& message,
                    const char* message_id = "", const char* interface = "") {
  JournalFields fields;
  fields.transport = transport;
  fields.identifier = identifier;
  fields.message_id = message_id;
  fields.message = message;
  fields.interface = interface;
  return fields;
}

// Transport and identifier both "kernel"; other tests change only the transport to show that it is
// checked.
JournalFields kernel(const std::string& message) { return entry("kernel", "kernel", message); }

// A service manager entry over the native journal transport, carrying a message id.
JournalFields manager(const char* message_id, const std::string& message) {
  return entry("journal", "systemd", message, message_id);
}

JournalFields network_manager(const std::string& message) {
  return entry("syslog", "NetworkManager", message);
}

// NetworkManager's state-change line, where `change` reads "from -> to". For example, device
// "wlan0", change "activated -> unavailable" and reason "carrier-changed" describe a lost link.
std::string nm_change(const std::string& device, const std::string& change,
                      const std::string& reason) {
  return "<info>  [1714600000.1234] device (" + device + "): state change: " + change +
         " (reason '" + reason + "', sys-iface-state: 'managed')";
}

// A label shown on failure, the entry, and the expected signal, or nullopt when the entry must
// yield none.
struct Case {
  const char* what;
  JournalFields fields;
  std::optional<Signal> want;
};

// Each case is checked on its own, so one failing case does not hide the others.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(match_entry(c.fields), c.want) << c.what;
}

// A failure needs UNIT_FAILURE_RESULT_ID. The unit comes from the UNIT or USER_UNIT field, or from
// the text before the colon. Only .service units count, and the start-job line under another id is
// left out, so a failure is not counted twice.
TEST(JournalSignals, FailedServicesComeFromTheFailureResultMessage) {
  JournalFields user =
      manager(UNIT_FAILURE_RESULT_ID, "sync.service: Failed with result 'signal'.");
  user.user_unit = "sync.service";
  // The message is just "x", so the name can only come from the unit field.
  JournalFields system = manager(UNIT_FAILURE_RESULT_ID, "x");
  system.unit = "backup.service";
  expect_cases({
      {"system unit field", system, Signal{Kind::kServiceFailed, "backup.service"}},
      {"user unit field", user, Signal{Kind::kServiceFailed, "sync.service"}},
      {"unit read from the message",
       manager(UNIT_FAILURE_RESULT_ID, "cups.service: Failed with result 'exit-code'."),
       Signal{Kind::kServiceFailed, "cups.service"}},
      {"a failed mount is no service",
       manager(UNIT_FAILURE_RESULT_ID, "home.mount: Failed with result 'exit-code'."),
       std::nullopt},
      {"the failed start job repeats the failure",
       manager("be02cf6855d2428ba40df7e9d022f03d", "Failed to start backup.service."),
       std::nullopt},
      {"the same text without the message id", manager("", "cups.service: Failed with result."),
       std::nullopt},
  });
}

// Kernel kill lines name the process in parentheses, spaces included. systemd-oomd kills, under
// UNIT_OOMD_KILL_ID, name the unit instead. The older kernels' choice line, the reaper line and
// the service manager's echo surround a kill and must not count again.
TEST(JournalSignals, OutOfMemoryKillsComeFromTheKernelAndTheUserspaceKiller) {
  JournalFields oomd = manager(UNIT_OOMD_KILL_ID, "x");
  oomd.user_unit = "app-firefox-4242.scope";
  // Kernel text with a non-kernel transport, as if an ordinary program had logged it; no signal
  // may come of it.
  JournalFields spoofed = kernel("Out of memory: Killed process 1234 (stress) total-vm:1kB");
  spoofed.transport = "journal";
  expect_cases({
      {"global",
       kernel("Out of memory: Killed process 1234 (stress) total-vm:8245236kB, "
              "anon-rss:7920064kB, file-rss:4kB, shmem-rss:0kB, UID:1000 pgtables:15616kB "
              "oom_score_adj:0"),
       Signal{Kind::kOutOfMemory, "stress"}},
      {"cgroup", kernel("Memory cgroup out of memory: Killed process 77 (java) total-vm:1kB"),
       Signal{Kind::kOutOfMemory, "java"}},
      {"older kernels' own line", kernel("Killed process 9 (Web Content) total-vm:2kB"),
       Signal{Kind::kOutOfMemory, "Web Content"}},
      {"userspace killer", oomd, Signal{Kind::kOutOfMemory, "app-firefox-4242.scope"}},
      {"older kernels' choice before the kill",
       kernel("Out of memory: Kill process 1234 (stress) score 900 or sacrifice child"),
       std::nullopt},
      {"the reaper after the kill",
       kernel("oom_reaper: reaped process 1234 (stress), now anon-rss:0kB"), std::nullopt},
      {"a program writing the kernel's words", spoofed, std::nullopt},
      {"the service manager's echo of a kernel kill",
       manager("fe6faa94e7774663a0da52717891d8ef",
               "x.service: A process of this unit has been killed by the OOM killer."),
       std::nullopt},
  });
}

// A crash needs COREDUMP_ID. The program name comes from COREDUMP_COMM, from the last path part of
// COREDUMP_EXE, or from the parenthesized name in the message.
TEST(JournalSignals, CrashesNameTheProgram) {
  JournalFields comm = manager(COREDUMP_ID, "Process 12 (gimp-2.10) of user 1000 dumped core.");
  comm.coredump_comm = "gimp-2.10";
  comm.coredump_exe = "/usr/bin/gimp-2.10";
  // With an empty message, the name can only come from the executable path.
  JournalFields exe = manager(COREDUMP_ID, "");
  exe.coredump_exe = "/usr/lib/firefox/firefox";
  expect_cases({
      {"command field", comm, Signal{Kind::kAppCrash, "gimp-2.10"}},
      {"executable field", exe, Signal{Kind::kAppCrash, "firefox"}},
      {"message only", manager(COREDUMP_ID, "Process 12 (bar) of user 1000 dumped core."),
       Signal{Kind::kAppCrash, "bar"}},
      {"no message id", manager("", "Process 12 (bar) of user 1000 dumped core."), std::nullopt},
  });
}

// The device follows "dev ", "(device " or "XFS (", and btrfs's "dm-0 state EA" yields only
// "dm-0". The optical drive, the floppy probe, the partition-level echo and mount messages must
// yield nothing.
TEST(JournalSignals, StorageErrorsNameTheDevice) {
  expect_cases({
      {"block layer",
       kernel("blk_update_request: I/O error, dev sda, sector 2048 op 0x0:(READ) flags 0x0"),
       Signal{Kind::kDiskError, "sda"}},
      {"newer block layer",
       kernel(
           "I/O error, dev nvme0n1, sector 0 op 0x1:(WRITE) flags 0x800 phys_seg 1 prio class 2"),
       Signal{Kind::kDiskError, "nvme0n1"}},
      {"medium", kernel("critical medium error, dev sdb, sector 10 op 0x0:(READ) flags 0x0"),
       Signal{Kind::kDiskError, "sdb"}},
      {"ext4",
       kernel("EXT4-fs error (device sda1): ext4_lookup:1601: inode #2: comm ls: deleted "
              "inode referenced: 12"),
       Signal{Kind::kDiskError, "sda1"}},
      {"btrfs",
       kernel("BTRFS error (device dm-0 state EA): bdev /dev/mapper/root errs: wr 0, rd 1"),
       Signal{Kind::kDiskError, "dm-0"}},
      {"xfs", kernel("XFS (sdc1): Metadata corruption detected at xfs_dinode_verify+0x1a0/0x5c0"),
       Signal{Kind::kDiskError, "sdc1"}},
      {"an optical drive without a disc", kernel("I/O error, dev sr0, sector 0 op 0x0:(READ)"),
       std::nullopt},
      {"a floppy probe", kernel("blk_update_request: I/O error, dev fd0, sector 0"), std::nullopt},
      {"the partition's echo of a block error",
       kernel("Buffer I/O error on dev sda1, logical block 0, async page read"), std::nullopt},
      {"a clean mount", kernel("EXT4-fs (sda1): mounted filesystem with ordered data mode."),
       std::nullopt},
      {"an xfs mount", kernel("XFS (sdc1): Mounting V5 Filesystem"), std::nullopt},
  });
}

// Kernel driver lines give the interface before the colon, whatever the case of "down".
// NETDEV_CHANGE "link becomes ready" is up, while NETDEV_UP "link is not ready" is an interface
// opened without carrier, so off. Losses from the daemons set was_up to true; the kernel's
// link-down cases leave it at its default.
TEST(JournalSignals, LinkMessagesOfTheKernelAndTheNetworkDaemons) {
  auto networkd = [](const char* message, const char* interface) {
    return entry("journal", "systemd-networkd", message, "", interface);
  };
  JournalFields lost = networkd("eno1: Lost carrier", "eno1");
  // The interface field is empty, so the name is taken from the message text.
  JournalFields gained = networkd("eno1: Gained carrier", "");
  // "Link UP" is the administrative state, not carrier, so it yields nothing.
  JournalFields admin = networkd("eno1: Link UP", "eno1");
  // For NetworkManager the reason decides: carrier-changed or failed from activated is a drop,
  // while sleeping, user-requested and unmanaged changes are off. Intermediate states, the
  // loopback device and other programs' copies of the line yield nothing.
  expect_cases({
      {"e1000e down", kernel("e1000e 0000:00:1f.6 eno1: NIC Link is Down"),
       Signal{Kind::kLinkDown, "eno1"}},
      {"e1000e up", kernel("e1000e 0000:00:1f.6 eno1: NIC Link is Up 1000 Mbps Full Duplex"),
       Signal{Kind::kLinkUp, "eno1"}},
      {"r8169 down", kernel("r8169 0000:03:00.0 enp3s0: Link is Down"),
       Signal{Kind::kLinkDown, "enp3s0"}},
      {"tg3 lower case", kernel("tg3 0000:02:00.0 eth0: Link is down."),
       Signal{Kind::kLinkDown, "eth0"}},
      {"older igb", kernel("igb: eno2 NIC Link is Up 1000 Mbps Full Duplex"),
       Signal{Kind::kLinkUp, "eno2"}},
      {"carrier after open", kernel("IPv6: ADDRCONF(NETDEV_CHANGE): wlan0: link becomes ready"),
       Signal{Kind::kLinkUp, "wlan0"}},
      {"opened without carrier", kernel("IPv6: ADDRCONF(NETDEV_UP): eth0: link is not ready"),
       Signal{Kind::kLinkOff, "eth0"}},
      {"a disk link", kernel("ata1: SATA link up 6.0 Gbps (SStatus 133 SControl 300)"),
       std::nullopt},
      {"carrier lost", lost, Signal{Kind::kLinkDown, "eno1", true}},
      {"carrier gained, name from the text", gained, Signal{Kind::kLinkUp, "eno1"}},
      {"administrative state", admin, std::nullopt},
      {"lost", network_manager(nm_change("wlan0", "activated -> unavailable", "carrier-changed")),
       Signal{Kind::kLinkDown, "wlan0", true}},
      {"failed", network_manager(nm_change("wlan0", "activated -> failed", "supplicant-timeout")),
       Signal{Kind::kLinkDown, "wlan0", true}},
      {"back", network_manager(nm_change("wlan0", "secondaries -> activated", "none")),
       Signal{Kind::kLinkUp, "wlan0"}},
      {"user", network_manager(nm_change("wlan0", "activated -> deactivating", "user-requested")),
       Signal{Kind::kLinkOff, "wlan0"}},
      {"sleep", network_manager(nm_change("wlan0", "activated -> unavailable", "sleeping")),
       Signal{Kind::kLinkOff, "wlan0"}},
      {"let go", network_manager(nm_change("eth0", "activated -> unmanaged", "unmanaged-quitting")),
       Signal{Kind::kLinkOff, "eth0"}},
      {"taken over", network_manager(nm_change("eth1", "unmanaged -> unavailable", "managed")),
       Signal{Kind::kLinkOff, "eth1"}},
      {"connecting", network_manager(nm_change("wlan0", "ip-config -> ip-check", "none")),
       std::nullopt},
      {"loopback", network_manager(nm_change("lo", "activated -> unavailable", "carrier-changed")),
       std::nullopt},
      {"another program's words",
       entry("syslog", "nm-applet",
             nm_change("wlan0", "activated -> unavailable", "carrier-changed")),
       std::nullopt},
  });
}

}  // namespace
}  // namespace hushlog::journal_signals
