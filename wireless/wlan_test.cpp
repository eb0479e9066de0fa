/*
 * Pulls the MAC and IP fields out of a received discovery datagram at their offsets in
 * DiscoveryReply, and compares MAC texts. ReadField zero-fills whatever lies past a short
 * datagram's end, so ReplyMacText and ReplyIpAddress accept a datagram of any length. SameMacText
 * then matches ReplyMacText's output against the address the settings reported.
 */
#include "wireless/wlan_test.h"

#include <algorithm>
#include <cstddef>

#include "discovery/wire.h"

namespace seekmark {

namespace {

// Copies the field at `offset` out of the datagram; what lies beyond its end stays zero.
template <std::size_t N>
void ReadField(std::span<const std::uint8_t> datagram, std::size_t offset, std::uint8_t (&out)[N]) {
    // For N = 6, offset 22 and a 24-byte datagram, out gets bytes 22 and 23, then four zeros.
    for (std::size_t i = 0; i < N; ++i)
        out[i] = offset + i < datagram.size() ? datagram[offset + i] : 0;
}

} // namespace

std::string ReplyMacText(std::span<const std::uint8_t> datagram) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::uint8_t mac[6];
    ReadField(datagram, offsetof(DiscoveryReply, MacAddress), mac);
    std::string text;
    for (const std::uint8_t byte : mac) {
        if (!text.empty())
            text += ':';
        // High nibble first, so byte 0x1A becomes "1A".
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

bool SameMacText(std::string_view replyMac, std::string_view reportedMac) {
    const auto trim = [](std::string_view text) {
        constexpr std::string_view kBlanks = " \t";
        const std::size_t first = text.find_first_not_of(kBlanks);
        if (first == std::string_view::npos)
            return std::string_view{};
        // For "  ab\t", first is 2 and the last non-blank is 3, so the substring is "ab".
        return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    };
    // ASCII only: a byte of another set is compared as it is.
    const auto fold = [](char ch) {
        // In ASCII, 32 is the gap between a lower-case letter and its upper-case form.
        return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    };
    const std::string_view a = trim(replyMac);
    const std::string_view b = trim(reportedMac);
    // The sizes are compared first because this std::equal reads b only as far as a's length.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

Ipv4 ReplyIpAddress(std::span<const std::uint8_t> datagram) {
    std::uint8_t ip[4];
    ReadField(datagram, offsetof(DiscoveryReply, IpAddress), ip);
    // The four bytes are read as a little-endian 32-bit value, and Ipv4FromWire turns that value
    // into an Ipv4.
    return Ipv4FromWire(ReadLe32(ip));
}

} // namespace seekmark
