#include "hushlog/collectors/link_drops.h"

#include <utility>

namespace hushlog::link_drops {

using journal_signals::Kind;

LinkTracker::LinkTracker(History history) : history_(std::move(history)) {}

void LinkTracker::step(const std::string& interface, Link& link, const LinkMessage& message,
                       std::vector<DropNews>* news) {
  auto begin_drop = [&] {
    link = {State::kDropped, message.usec};
    if (news != nullptr) news->push_back({interface, message.usec, true, std::nullopt});
  };
  switch (message.kind) {
    case Kind::kLinkUp:
      if (link.state == State::kDropped && news != nullptr) {
        news->push_back({interface, link.start_usec, false, message.usec - link.start_usec});
      }
      link = {State::kUp, 0};
      break;
    case Kind::kLinkOff:
      link = {State::kQuiet, 0};
      break;
    case Kind::kLinkDown:
      // Several layers report one drop (the driver, then the network daemon): the first of
      // them begins it. The kernel's line alone cannot tell a drop from a port that never had
      // a cable, so it begins one only after the link was seen up.
      if (link.state == State::kDropped) break;
      if (message.was_up || link.state == State::kUp) {
        begin_drop();
      } else {
        link = {State::kQuiet, 0};
      }
      break;
    default:
      break;
  }
}

void LinkTracker::feed(const std::string& interface, const std::string& boot_id,
                       const LinkMessage& message, std::vector<DropNews>& news) {
  if (boot_id != boot_id_) {
    links_.clear();
    boot_id_ = boot_id;
  }
  Followed& followed = links_[interface];
  // A network daemon's down begins a drop whatever came before, so the history (a walk back
  // through the journal) is read only for the messages that need it.
  bool needs_history =
      message.kind == Kind::kLinkUp || (message.kind == Kind::kLinkDown && !message.was_up);
  if (!followed.seen && needs_history && history_) {
    for (const LinkMessage& before : history_(interface)) {
      step(interface, followed.link, before, nullptr);
    }
  }
  followed.seen = true;
  step(interface, followed.link, message, &news);
}

}  // namespace hushlog::link_drops
