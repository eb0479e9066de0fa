#pragma once
// IPv4 addresses as the device records hold them: network byte order, first octet first in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seekmark {

// Network byte order: the in-memory bytes are the dotted octets, first to last.
using Ipv4 = std::uint32_t;

// The address a discovery reply carries (little-endian, first octet most significant) in the
// records' network order.
Ipv4 Ipv4FromWire(std::uint32_t wireValue);

// "a.b.c.d"; the value as the address controls hold it, first octet most significant.
std::uint32_t Ipv4ToHostValue(Ipv4 address);
Ipv4 Ipv4FromHostValue(std::uint32_t value);

std::string FormatIpv4(Ipv4 address);
// Strict dotted decimal: four numbers 0..255, nothing else.
std::optional<Ipv4> ParseIpv4(std::string_view text);

} // namespace seekmark
