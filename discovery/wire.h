#pragma once
// Bytes of the discovery protocol on UDP port 4416.
//
// Every field is a byte array, so the structures have no padding and can be laid over a received
// datagram as they are. Multi-byte numbers are little-endian; an IPv4 address is a little-endian
// 32-bit number whose most significant byte is the first octet, so its octets travel last first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace seekmark {

inline constexpr std::uint16_t kDiscoveryPort = 4416;
// Receivers read every datagram into a buffer of this size, zero-filled before each receive.
inline constexpr std::size_t kDiscoveryBufferSize = 1024;

struct DiscoveryHeader {
    char Magic[4];         // "AvCm" in a request; not examined in a reply
    char HeaderVersion[2]; // "01" in a request; "02" marks the wireless/link-local firmware
    std::uint8_t HeaderLength[2];
    std::uint8_t HeaderMarker[4];
    std::uint8_t Command[2];
    std::uint8_t NetworkType[2]; // signed: 1 wired, 2 wireless, -1 undetermined
    std::uint8_t Reserved[2];
    std::uint8_t BodyLength[2];
};
static_assert(sizeof(DiscoveryHeader) == 20);

// A discovery request is the bare header; what goes on the wire is its first BodyLength + 8 bytes.
struct DiscoveryRequest {
    DiscoveryHeader Header;
};
static_assert(sizeof(DiscoveryRequest) == 20);

struct DiscoveryReply {
    DiscoveryHeader Header;        // 0
    char InfoVersion[2];           // 20
    std::uint8_t MacAddress[6];    // 22
    char ShortTitle[16];           // 28
    char ModelName[32];            // 44
    std::uint8_t AddressFlags;     // 76  bit 0: fixed address
    std::uint8_t IpAddress[4];     // 77
    std::uint8_t HttpPort[2];      // 81
    std::uint8_t SubnetMask[4];    // 83
    std::uint8_t Gateway[4];       // 87
    std::uint8_t Unused1[52];      // 91
    std::uint8_t WirelessFeature;  // 143
    std::uint8_t Unused2[149];     // 144
    std::uint8_t PrimaryDns[4];    // 293
    std::uint8_t SecondaryDns[4];  // 297
    std::uint8_t AutoIpAddress[4]; // 301
    std::uint8_t Unused3;          // 305
    char AuxText[32];              // 306
    char LongTitle[32];            // 338  InfoVersion "3" and above
    std::uint8_t KovsEnabled;      // 370  InfoVersion "5" and above
    char KovsId[10];               // 371  InfoVersion "5" and above
    char ReservedText[4];          // 381
    char HttpsEnabled[4];          // 385  "yes"
    char HttpsScheme[8];           // 389  "https"
    std::uint8_t HttpsPort[2];     // 397
};
static_assert(sizeof(DiscoveryReply) == 399);
static_assert(offsetof(DiscoveryReply, InfoVersion) == 20);
static_assert(offsetof(DiscoveryReply, AddressFlags) == 76);
static_assert(offsetof(DiscoveryReply, WirelessFeature) == 143);
static_assert(offsetof(DiscoveryReply, PrimaryDns) == 293);
static_assert(offsetof(DiscoveryReply, AuxText) == 306);
static_assert(offsetof(DiscoveryReply, LongTitle) == 338);
static_assert(offsetof(DiscoveryReply, KovsId) == 371);
static_assert(offsetof(DiscoveryReply, HttpsPort) == 397);
static_assert(sizeof(DiscoveryReply) <= kDiscoveryBufferSize);

inline std::uint16_t ReadLe16(const std::uint8_t (&b)[2]) {
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t ReadLe32(const std::uint8_t (&b)[4]) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
inline void WriteLe16(std::uint8_t (&b)[2], std::uint16_t v) {
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteLe32(std::uint8_t (&b)[4], std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes the request header into the start of `buffer` (which the caller has zeroed):
// "AvCm", "01", length 20, marker FF FF FF FF, command 0, the rest 0.
void WriteDiscoveryRequest(std::span<std::uint8_t, kDiscoveryBufferSize> buffer);

// The number of request bytes the sender transmits: BodyLength + 8.
std::size_t DiscoveryRequestWireLength(std::span<const std::uint8_t, kDiscoveryBufferSize> buffer);

} // namespace seekmark
