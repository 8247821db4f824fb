// Network link drops: follows each interface's down and up messages through a boot and tells
// when a drop began and how long it lasted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hushlog/collectors/journal_signals.h"

namespace hushlog::link_drops {

// One link message of an interface: kind kLinkDown, kLinkUp or kLinkOff.
struct LinkMessage {
  journal_signals::Kind kind;
  bool was_up = false;  // for kLinkDown, as in journal_signals::Signal
  std::int64_t usec = 0;
};

// What a link message revealed about a drop of `interface` that began at `start_usec`.
struct DropNews {
  std::string interface;
  std::int64_t start_usec = 0;
  bool began = false;                         // the drop begins here: count it once
  std::optional<std::int64_t> duration_usec;  // the link came back: the drop's length

  friend bool operator==(const DropNews&, const DropNews&) = default;
};

// Follows the interfaces of one read of the journal, in journal order.
class LinkTracker {
 public:
  // Returns the messages of an interface in the current boot before the current read, oldest
  // first, from its last up or off message on (or all of them when it has none): what the
  // tracker needs to know the interface's state when the read began. Asked at most once per
  // interface and boot, at its first message, and only when that message's meaning depends on
  // it: an up (it may end a drop that began earlier) or the kernel's down (it is a drop only
  // after the link was up). Returns nothing when there is nothing before.
  using History = std::function<std::vector<LinkMessage>(const std::string& interface)>;

  explicit LinkTracker(History history);

  // Takes the message of `interface` in boot `boot_id`, appending what it reveals to `news`.
  // A new boot starts every interface afresh: a drop open at its end has no known length.
  void feed(const std::string& interface, const std::string& boot_id, const LinkMessage& message,
            std::vector<DropNews>& news);

 private:
  enum class State { kUnknown, kUp, kQuiet, kDropped };
  struct Link {
    State state = State::kUnknown;
    std::int64_t start_usec = 0;
  };
  struct Followed {
    Link link;
    bool seen = false;  // a message of this boot was taken: the state is the read's own
  };

  static void step(const std::string& interface, Link& link, const LinkMessage& message,
                   std::vector<DropNews>* news);

  History history_;
  std::string boot_id_;
  std::map<std::string, Followed> links_;
};

}  // namespace hushlog::link_drops
