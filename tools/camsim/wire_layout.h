#pragma once
// The simulated cameras' own table of the records they exchange on the discovery port: the
// discovery header, the discovery reply and the LAN set command. It is written from the cameras'
// protocol and shares nothing with the program's headers, so that an offset the program gets
// wrong shows up as a disagreement in the end-to-end tests instead of being agreed by both sides.
//
// Offsets count from the first byte of the datagram. Numbers are little-endian. Texts are padded
// with NUL bytes and have no terminator when they fill their field. The discovery records carry an
// IPv4 address as a little-endian number whose most significant byte is the first octet (so the
// last octet travels first); the LAN set command carries its addresses first octet first.
// Pure: no I/O.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "tools/camsim/camera_config.h"

namespace seekmark::camsim {

inline constexpr std::uint16_t kDiscoveryPort = 4416;
inline constexpr std::string_view kDiscoveryMagic = "AvCm";
inline constexpr std::string_view kLanSetMagic = "McVa";

// One field of a record: where it begins and how many bytes it has.
struct WireField {
    std::size_t offset;
    std::size_t size;
    constexpr std::size_t End() const { return offset + size; }
};

// Whether `fields`, in order, cover the record's `size` bytes without a gap or an overlap.
constexpr bool FieldsTile(std::initializer_list<WireField> fields, std::size_t size) {
    std::size_t next = 0;
    for (const WireField& field : fields) {
        if (field.offset != next || field.size == 0)
            return false;
        next = field.End();
    }
    return next == size;
}

// The header at the start of every discovery message, request and reply alike.
struct DiscoveryHeaderLayout {
    WireField Magic{0, 4};         // "AvCm" in a request
    WireField HeaderVersion{4, 2}; // text: "01" in a request; "02" for wireless-capable firmware
    WireField HeaderLength{6, 2};  // 20 in a request
    WireField HeaderMarker{8, 4};  // FF FF FF FF in a request
    WireField Command{12, 2};      // 0: discovery
    WireField NetworkType{14, 2};  // signed: 1 wired, 2 wireless, -1 undetermined
    WireField Reserved{16, 2};
    WireField BodyLength{18, 2}; // 0 in a request, which is sent as its first BodyLength + 8 bytes
    std::size_t Size = 20;
};
inline constexpr DiscoveryHeaderLayout kDiscoveryHeader{};
static_assert(FieldsTile({kDiscoveryHeader.Magic, kDiscoveryHeader.HeaderVersion,
                          kDiscoveryHeader.HeaderLength, kDiscoveryHeader.HeaderMarker,
                          kDiscoveryHeader.Command, kDiscoveryHeader.NetworkType,
                          kDiscoveryHeader.Reserved, kDiscoveryHeader.BodyLength},
                         kDiscoveryHeader.Size));

// The discovery reply: the header above, then the camera's identity and settings.
struct DiscoveryReplyLayout {
    WireField InfoVersion{20, 2}; // text; its first character gates the later fields
    WireField MacAddress{22, 6};  // first byte first
    WireField ShortTitle{28, 16};
    WireField ModelName{44, 32};
    WireField AddressFlags{76, 1}; // bit 0: fixed address (clear: DHCP)
    WireField IpAddress{77, 4};
    WireField HttpPort{81, 2};
    WireField SubnetMask{83, 4};
    WireField Gateway{87, 4};
    WireField Unused1{91, 52};
    WireField WirelessFeature{143, 1}; // 1: has a wireless interface
    WireField Unused2{144, 149};
    WireField PrimaryDns{293, 4}; // FF FF FF FF: none
    WireField SecondaryDns{297, 4};
    WireField AutoIpAddress{301, 4}; // the link-local address
    WireField Unused3{305, 1};
    WireField AuxText{306, 32};
    WireField LongTitle{338, 32};  // InfoVersion "3" and above
    WireField KovsEnabled{370, 1}; // InfoVersion "5" and above
    WireField KovsId{371, 10};     // InfoVersion "5" and above
    WireField ReservedText{381, 4};
    WireField HttpsEnabled{385, 4}; // "yes" when HTTPS is on
    WireField HttpsScheme{389, 8};  // "https" when the camera offers it
    WireField HttpsPort{397, 2};
    std::size_t Size = 399;
};
inline constexpr DiscoveryReplyLayout kDiscoveryReply{};
static_assert(FieldsTile(
    {kDiscoveryHeader.Magic,          kDiscoveryHeader.HeaderVersion, kDiscoveryHeader.HeaderLength,
     kDiscoveryHeader.HeaderMarker,   kDiscoveryHeader.Command,       kDiscoveryHeader.NetworkType,
     kDiscoveryHeader.Reserved,       kDiscoveryHeader.BodyLength,    kDiscoveryReply.InfoVersion,
     kDiscoveryReply.MacAddress,      kDiscoveryReply.ShortTitle,     kDiscoveryReply.ModelName,
     kDiscoveryReply.AddressFlags,    kDiscoveryReply.IpAddress,      kDiscoveryReply.HttpPort,
     kDiscoveryReply.SubnetMask,      kDiscoveryReply.Gateway,        kDiscoveryReply.Unused1,
     kDiscoveryReply.WirelessFeature, kDiscoveryReply.Unused2,        kDiscoveryReply.PrimaryDns,
     kDiscoveryReply.SecondaryDns,    kDiscoveryReply.AutoIpAddress,  kDiscoveryReply.Unused3,
     kDiscoveryReply.AuxText,         kDiscoveryReply.LongTitle,      kDiscoveryReply.KovsEnabled,
     kDiscoveryReply.KovsId,          kDiscoveryReply.ReservedText,   kDiscoveryReply.HttpsEnabled,
     kDiscoveryReply.HttpsScheme,     kDiscoveryReply.HttpsPort},
    kDiscoveryReply.Size));

// The LAN set command: a datagram of its own on the discovery port, without the discovery header,
// addressed to a camera by its MAC address.
struct LanSetLayout {
    WireField Magic{0, 4};      // "McVa"
    WireField TargetMac{4, 6};  // the camera's MAC address, first byte first
    WireField UserName{10, 32}; // the current credentials
    WireField Password{42, 16}; // a longer password is cut to the field
    WireField NewUserName{58, 32};
    WireField NewPassword{90, 16};    // percent-escaped
    WireField ChangePassword{106, 4}; // 1: take the new credentials
    WireField StaticAddress{110, 4};  // 0: DHCP; otherwise the fixed address below
    WireField IpAddress{114, 4};      // first octet first, as the four below
    WireField SubnetMask{118, 4};
    WireField Gateway{122, 4};
    WireField Dns1{126, 4};
    WireField Dns2{130, 4};
    std::size_t Size = 134;
};
inline constexpr LanSetLayout kLanSet{};
static_assert(FieldsTile({kLanSet.Magic, kLanSet.TargetMac, kLanSet.UserName, kLanSet.Password,
                          kLanSet.NewUserName, kLanSet.NewPassword, kLanSet.ChangePassword,
                          kLanSet.StaticAddress, kLanSet.IpAddress, kLanSet.SubnetMask,
                          kLanSet.Gateway, kLanSet.Dns1, kLanSet.Dns2},
                         kLanSet.Size));
inline constexpr std::size_t kLanSetPacketSize = kLanSet.Size;

// Field access on a record's bytes. The record must hold the whole field.

inline std::span<std::uint8_t> FieldBytes(std::span<std::uint8_t> record, WireField field) {
    return record.subspan(field.offset, field.size);
}
inline std::span<const std::uint8_t> FieldBytes(std::span<const std::uint8_t> record,
                                                WireField field) {
    return record.subspan(field.offset, field.size);
}

// The bytes, cut to the field; the rest of the field is zeroed.
inline void PutBytes(std::span<std::uint8_t> record, WireField field,
                     std::span<const std::uint8_t> bytes) {
    const auto out = FieldBytes(record, field);
    const std::size_t copied = std::min(out.size(), bytes.size());
    std::fill(std::copy_n(bytes.begin(), copied, out.begin()), out.end(), std::uint8_t{0});
}

// A text field: NUL-padded, and without a terminator when the text fills the field.
inline void PutText(std::span<std::uint8_t> record, WireField field, std::string_view text) {
    PutBytes(record, field,
             std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size()));
}

// A little-endian number over the field's whole width.
inline void PutLittleEndian(std::span<std::uint8_t> record, WireField field, std::uint32_t value) {
    const auto out = FieldBytes(record, field);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(i < 4 ? value >> (8 * i) : 0);
}

inline std::uint32_t GetLittleEndian(std::span<const std::uint8_t> record, WireField field) {
    const auto in = FieldBytes(record, field);
    std::uint32_t value = 0;
    for (std::size_t i = std::min<std::size_t>(in.size(), 4); i-- > 0;)
        value = (value << 8) | in[i];
    return value;
}

// A discovery record's address: a little-endian number, the first octet its most significant byte.
inline void PutDiscoveryAddress(std::span<std::uint8_t> record, WireField field, Ipv4 address) {
    PutLittleEndian(record, field, address);
}

// A LAN set command's address: first octet first.
inline Ipv4 GetFirstOctetFirst(std::span<const std::uint8_t> record, WireField field) {
    Ipv4 address = 0;
    for (const std::uint8_t byte : FieldBytes(record, field))
        address = (address << 8) | byte;
    return address;
}

// Whether the field holds exactly the bytes of `text` (a magic).
inline bool FieldEquals(std::span<const std::uint8_t> record, WireField field,
                        std::string_view text) {
    const auto in = FieldBytes(record, field);
    return in.size() == text.size() &&
           std::equal(in.begin(), in.end(), text.begin(), [](std::uint8_t byte, char ch) {
               return byte == static_cast<std::uint8_t>(ch);
           });
}

// A text field: up to its first NUL, or the whole field when it has none.
inline std::string GetText(std::span<const std::uint8_t> record, WireField field) {
    const auto in = FieldBytes(record, field);
    const auto end = std::find(in.begin(), in.end(), std::uint8_t{0});
    return std::string(in.begin(), end);
}

} // namespace seekmark::camsim
