#pragma once
// The camera's own address inside its network namespace. A camera whose LAN settings change, or
// that joins the wireless network with a fixed address, takes its new address at once: the old
// one leaves its interface and the new one, with the mask's prefix, takes its place, so that the
// camera is reached where it says it is.
//
// Only ever inside a namespace of its own: a named network namespace (made by `ip netns add`,
// mounted under /run/netns, as the test network's camera namespaces are), and never the one of
// process 1. Anywhere else nothing is changed, and the journal says why. Addresses are changed
// over rtnetlink, without running any command.

#include <optional>
#include <string>

#include "tools/camsim/camera_config.h"
#include "tools/camsim/journal.h"

namespace seekmark::camsim {

// What a move did, for the journal.
struct AddressMove {
    bool moved = false;    // the namespace holds the new address on the old one's interface
    std::string interface; // the interface that held the old address
    std::string removed;   // "a.b.c.d/len" taken away, empty when none was
    std::string added;     // "a.b.c.d/len" put in its place, empty when none was
    std::string note;      // why nothing (or not everything) was done
    // {"moved":..,"interface":..,"removed":..,"added":..,"note":..}
    std::string Json() const;
};

// The prefix length of a contiguous mask (255.255.255.0 gives 24); nothing for any other mask.
std::optional<unsigned> MaskPrefix(Ipv4 mask);

// Replaces `old_address` on the interface that holds it by `new_address` with the prefix of
// `new_mask`. `keep` (the link-local address) stays on the interface even when it is the old
// address. When the namespace does not hold the old address (a camera of a burst, whose address
// exists only in its answers), nothing changes.
AddressMove MoveAddress(Ipv4 old_address, Ipv4 new_address, Ipv4 new_mask, Ipv4 keep);

} // namespace seekmark::camsim
