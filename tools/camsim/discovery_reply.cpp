/*
 * Lays out the discovery reply a simulated camera sends and applies the camera's fault modes to
 * it. It also tells discovery requests apart from other datagrams on the port. BuildDiscoveryReply
 * fills a zeroed buffer field by field, using the layout tables kDiscoveryHeader and
 * kDiscoveryReply. DiscoveryAnswers copies and spoils that buffer as the config asks.
 * IsDiscoveryRequest reads only the header.
 */
#include "tools/camsim/discovery_reply.h"

#include <string>

#include "tools/camsim/wire_layout.h"

namespace seekmark::camsim {

std::vector<std::uint8_t> BuildDiscoveryReply(const CameraConfig& camera) {
    // The buffer is zero-filled, so any field not written below, such as a gated one, stays zero
    // in the reply.
    std::vector<std::uint8_t> bytes(kDiscoveryReply.Size, 0);
    const std::span<std::uint8_t> reply(bytes);
    const auto& header = kDiscoveryHeader;
    const auto& body = kDiscoveryReply;

    PutText(reply, header.Magic, kDiscoveryMagic);
    PutText(reply, header.HeaderVersion, camera.header_version);
    PutLittleEndian(reply, header.HeaderLength, static_cast<std::uint32_t>(header.Size));
    PutBytes(reply, header.HeaderMarker, camera.marker);
    PutLittleEndian(reply, header.Command, camera.command);
    PutLittleEndian(reply, header.NetworkType,
                    static_cast<std::uint16_t>(camera.AnnouncedNetworkType()));
    // Requests count what follows their first 8 bytes; the cameras count their replies alike.
    PutLittleEndian(reply, header.BodyLength,
                    camera.body_length.value_or(static_cast<std::uint16_t>(body.Size - 8)));

    PutText(reply, body.InfoVersion, camera.info_version);
    PutBytes(reply, body.MacAddress, camera.AnnouncedMac());
    PutText(reply, body.ShortTitle, camera.short_title);
    PutText(reply, body.ModelName, camera.model);
    // 0 when the camera uses DHCP, 1 for a static address.
    PutLittleEndian(reply, body.AddressFlags, camera.dhcp ? 0 : 1);
    PutDiscoveryAddress(reply, body.IpAddress, camera.ip);
    PutLittleEndian(reply, body.HttpPort, camera.http_port);
    PutDiscoveryAddress(reply, body.SubnetMask, camera.mask);
    PutDiscoveryAddress(reply, body.Gateway, camera.gateway);
    PutLittleEndian(reply, body.WirelessFeature, camera.wireless ? 1 : 0);
    PutDiscoveryAddress(reply, body.PrimaryDns, camera.dns1);
    PutDiscoveryAddress(reply, body.SecondaryDns, camera.dns2);
    PutDiscoveryAddress(reply, body.AutoIpAddress, camera.autoip);
    PutText(reply, body.AuxText, camera.aux_text);

    const int generation = camera.InfoGeneration();
    // With gating on, a camera below generation 3 leaves the long title and the Kovs fields zero.
    // Generation 3 or 4 fills only the long title, and generation 5 and above fills both. With
    // gating off all of them are written.
    if (!camera.gate_fields || generation >= 3)
        PutText(reply, body.LongTitle, camera.long_title);
    if (!camera.gate_fields || generation >= 5) {
        PutLittleEndian(reply, body.KovsEnabled, camera.kovs_enabled ? 1 : 0);
        PutText(reply, body.KovsId, camera.kovs_id);
    }
    PutText(reply, body.HttpsEnabled, camera.https_enabled ? "yes" : "");
    PutText(reply, body.HttpsScheme, camera.EffectiveHttpsScheme());
    PutLittleEndian(reply, body.HttpsPort, camera.EffectiveHttpsPort());
    return bytes;
}

std::vector<std::vector<std::uint8_t>> DiscoveryAnswers(const CameraConfig& camera) {
    if (camera.silent)
        return {};
    auto reply = BuildDiscoveryReply(camera);
    // The magic is spoiled before truncation and duplication, so every copy carries both faults. A
    // duplicate count of 0 yields no datagrams, as silent does.
    if (camera.wrong_magic)
        PutText(reply, kDiscoveryHeader.Magic, "MCvA");
    // short_length only shortens; a value at or above the reply size leaves the reply whole.
    if (camera.short_length && *camera.short_length < reply.size())
        reply.resize(*camera.short_length);
    return std::vector<std::vector<std::uint8_t>>(camera.duplicate, reply);
}

bool IsDiscoveryRequest(std::span<const std::uint8_t> datagram) {
    const auto magic = kDiscoveryHeader.Magic;
    if (datagram.size() < magic.End() || !FieldEquals(datagram, magic, kDiscoveryMagic))
        return false;
    // A datagram that holds the magic but is shorter than a full header counts as a request. A
    // full header must carry a zero command and a zero body length.
    if (datagram.size() < kDiscoveryHeader.Size)
        return true;
    return GetLittleEndian(datagram, kDiscoveryHeader.Command) == 0 &&
           GetLittleEndian(datagram, kDiscoveryHeader.BodyLength) == 0;
}

} // namespace seekmark::camsim
