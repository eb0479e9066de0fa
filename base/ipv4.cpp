/*
 * Converts between four forms: Ipv4, whose bytes in memory are the octets in order; the host
 * value, first octet most significant; dotted text; and the wire value. Every conversion goes
 * through byte copies, so results do not depend on the machine's byte order.
 */
#include "base/ipv4.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace seekmark {

namespace {
Ipv4 FromOctets(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    Ipv4 address;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}
} // namespace

Ipv4 Ipv4FromHostValue(std::uint32_t value) {
    // 0xC0A80001 gives bytes C0 A8 00 01 in memory, which FormatIpv4 prints as 192.168.0.1.
    return FromOctets(static_cast<std::uint8_t>(value >> 24),
                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value));
}

Ipv4 Ipv4FromWire(std::uint32_t wireValue) {
    // The wire value already has the first octet most significant, so it converts the way a host
    // value does.
    return Ipv4FromHostValue(wireValue);
}

std::uint32_t Ipv4ToHostValue(Ipv4 address) {
    std::uint8_t b[4];
    std::memcpy(b, &address, sizeof b);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

std::string FormatIpv4(Ipv4 address) {
    std::uint8_t b[4];
    std::memcpy(b, &address, sizeof b);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

std::optional<Ipv4> ParseIpv4(std::string_view text) {
    std::uint8_t octets[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != '.')
                return std::nullopt;
            ++p;
        }
        unsigned value = 0;
        const char* start = p;
        // from_chars reads no sign or leading blank, so "+1" or " 1" fails here.
        auto [next, ec] = std::from_chars(p, end, value);
        // Like inet_pton: at most three digits, no leading zero (it would read as octal elsewhere).
        if (ec != std::errc{} || next == start || next - start > 3 || value > 255 ||
            (*start == '0' && next - start > 1))
            return std::nullopt;
        octets[i] = static_cast<std::uint8_t>(value);
        p = next;
    }
    // Anything after the fourth number rejects the text, such as a fifth octet or a trailing dot.
    if (p != end)
        return std::nullopt;
    return FromOctets(octets[0], octets[1], octets[2], octets[3]);
}

} // namespace seekmark
