/*
 * Checks how the link-drop tracker turns journal messages into drop reports. follow() passes each
 * message, with its interface and boot label, to a LinkTracker and collects the DropNews it
 * appends. The tracker's callback supplies an interface's earlier messages. The first test runs
 * single reads with no history: a drop begins once, ends with its length when the link comes back,
 * and is left without a length across a boot change. The second test seeds histories, checks the
 * reports that follow from them, and checks which interfaces the tracker asks about.
 */
#include "hushlog/collectors/link_drops.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace hushlog::link_drops {

// Lets gtest print a DropNews in failure output, showing the interface, the start, "began" for an
// opening report and the length when one is set.
void PrintTo(const DropNews& news, std::ostream* out) {
  *out << "{" << news.interface << " from " << news.start_usec << (news.began ? " began" : "");
  // duration_usec is optional and set only on the report that closes a drop, so an opening report
  // prints no length.
  if (news.duration_usec) *out << " lasted " << *news.duration_usec;
  *out << "}";
}

namespace {

using journal_signals::Kind;

// One journal line as the cases spell it. The boolean is true in the cases where a daemon reports
// the link down, and false for the driver's own messages.
struct Message {
  std::string interface;
  std::string boot;
  Kind kind;
  bool was_up;
  std::int64_t usec;
};

constexpr Kind kDown = Kind::kLinkDown;
constexpr Kind kUp = Kind::kLinkUp;
constexpr Kind kOff = Kind::kLinkOff;

// before maps an interface to the messages preceding the read; asked, when given, records every
// interface the tracker queries, in order.
std::vector<DropNews> follow(const std::vector<Message>& messages,
                             std::map<std::string, std::vector<LinkMessage>> before = {},
                             std::vector<std::string>* asked = nullptr) {
  // Like the collector, the history answers for the boot in which the read began only.
  LinkTracker tracker([&](const std::string& interface) {
    if (asked != nullptr) asked->push_back(interface);
    // extract removes the entry, so a second query for the same interface, such as after a boot
    // change, gets an empty history instead of the same one again.
    auto found = before.extract(interface);
    return found ? found.mapped() : std::vector<LinkMessage>{};
  });
  std::vector<DropNews> news;
  // feed appends any reports for this message to news in place, so reports from all interfaces
  // come out in message order.
  for (const Message& m : messages)
    tracker.feed(m.interface, m.boot, {m.kind, m.was_up, m.usec}, news);
  return news;
}

// began is the report a drop gets when it starts, with no length; lasted is the closing report,
// carrying the same start plus the length in microseconds.
DropNews began(const char* interface, std::int64_t start) { return {interface, start, true, {}}; }
DropNews lasted(const char* interface, std::int64_t start, std::int64_t length) {
  return {interface, start, false, length};
}

TEST(LinkDrops, ADropBeginsOnceAndEndsWhenTheLinkComesBack) {
  struct Case {
    const char* what;
    std::vector<Message> messages;
    std::vector<DropNews> want;
  };
  // Worked case two: the link is up at 10, so the driver's down at 100 begins the drop. The
  // daemon's down at 101 adds nothing, the up at 160 closes it with 160 - 100 = 60, and the second
  // up at 163 adds nothing.
  const Case cases[] = {
      {"a network daemon's down and up",
       {{"wlan0", "a", kDown, true, 100}, {"wlan0", "a", kUp, false, 145}},
       {began("wlan0", 100), lasted("wlan0", 100, 45)}},
      {"the driver and the daemon report one drop",
       {{"eno1", "a", kUp, false, 10},
        {"eno1", "a", kDown, false, 100},
        {"eno1", "a", kDown, true, 101},
        {"eno1", "a", kUp, false, 160},
        {"eno1", "a", kUp, false, 163}},
       {began("eno1", 100), lasted("eno1", 100, 60)}},
      {"the driver's down of a link never seen up is a port opened without cable",
       {{"enp3s0", "a", kDown, false, 100}, {"enp3s0", "a", kUp, false, 104}},
       {}},
      {"a daemon's down after the driver's first down",
       {{"enp3s0", "a", kDown, false, 100},
        {"enp3s0", "a", kDown, true, 300},
        {"enp3s0", "a", kUp, false, 310}},
       {began("enp3s0", 300), lasted("enp3s0", 300, 10)}},
      {"taken down on purpose",
       {{"wlan0", "a", kUp, false, 10},
        {"wlan0", "a", kOff, false, 100},
        {"wlan0", "a", kDown, false, 101},
        {"wlan0", "a", kUp, false, 200}},
       {}},
      {"interfaces are followed apart",
       {{"eth0", "a", kDown, true, 100},
        {"wlan0", "a", kDown, true, 110},
        {"wlan0", "a", kUp, false, 120},
        {"eth0", "a", kUp, false, 400}},
       {began("eth0", 100), began("wlan0", 110), lasted("wlan0", 110, 10),
        lasted("eth0", 100, 300)}},
      {"a drop open when the machine restarted has no known length",
       {{"eth0", "a", kDown, true, 100},
        {"eth0", "b", kUp, false, 900},
        {"eth0", "b", kDown, false, 950}},
       {began("eth0", 100), began("eth0", 950)}},
  };
  // c.what names the failing case in the output, since all cases share one loop.
  for (const Case& c : cases) EXPECT_EQ(follow(c.messages), c.want) << c.what;
}

TEST(LinkDrops, TheStateBeforeTheReadComesFromTheInterfacesHistory) {
  std::vector<std::string> asked;
  // wlan0's history ends in an open drop from 50, so the up at 80 closes it with length 30. eno1
  // was last up, so its driver's down at 90 begins a drop. enp3s0 has nothing, so its driver's
  // down at 95 stays silent.
  std::map<std::string, std::vector<LinkMessage>> before = {
      {"wlan0", {{kUp, false, 5}, {kDown, true, 50}}},  // a drop still open
      {"eno1", {{kUp, false, 5}}},                      // up: the driver's down is a drop
      {"enp3s0", {}},                                   // nothing known
  };
  std::vector<DropNews> news = follow({{"wlan0", "a", kUp, false, 80},
                                       {"eno1", "a", kDown, false, 90},
                                       {"enp3s0", "a", kDown, false, 95},
                                       {"eth1", "a", kDown, true, 96},
                                       {"eth1", "a", kUp, false, 97},
                                       {"wlan0", "a", kDown, true, 100},
                                       {"wlan0", "b", kUp, false, 200}},
                                      before, &asked);
  // eth1 has no history, but its daemon's down at 96 still begins a drop and the up at 97 closes
  // it with length 1. wlan0's up under boot b is asked about again, gets the already emptied
  // history, and reports nothing.
  EXPECT_EQ(news,
            (std::vector<DropNews>{lasted("wlan0", 50, 30), began("eno1", 90), began("eth1", 96),
                                   lasted("eth1", 96, 1), began("wlan0", 100)}));
  // At most once per interface and boot (the collector answers only for the boot its read
  // began in), and not for a daemon's down, which begins a drop whatever came before.
  EXPECT_EQ(asked, (std::vector<std::string>{"wlan0", "eno1", "enp3s0", "wlan0"}));
}

}  // namespace
}  // namespace hushlog::link_drops
