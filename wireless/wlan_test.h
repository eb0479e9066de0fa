#pragma once
// Reading the replies the WLAN test receives: any datagram counts, and the camera is recognised by
// the MAC address of its wireless interface.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/ipv4.h"

namespace seekmark {

// The reply's MacAddress (bytes 22 to 27) as "00:1A:2B:3C:4D:5E": upper-case hex joined by ':',
// bytes a short datagram lacks read as zero.
std::string ReplyMacText(std::span<const std::uint8_t> datagram);

// Whether a reply's MAC text (ReplyMacText) names the MAC address the interface settings reported
// (edMAC2): the same text once blanks (spaces and tabs) around either are set aside, letters
// compared without regard to case. Cameras report it in either case.
bool SameMacText(std::string_view replyMac, std::string_view reportedMac);

// The reply's IpAddress (bytes 77 to 80, little-endian, first octet most significant) in network
// order, for "Test Successful!\nIP Address is ..."; missing bytes read as zero.
Ipv4 ReplyIpAddress(std::span<const std::uint8_t> datagram);

} // namespace seekmark
