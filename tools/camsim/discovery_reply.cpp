#include "tools/camsim/discovery_reply.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "discovery/wire.h"

namespace seekmark::camsim {

namespace {

// Fixed-width text: NUL-padded, and without a terminator when the text fills the field.
template <std::size_t N> void PutText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

void PutAddress(std::uint8_t (&field)[4], Ipv4 address) {
    WriteLe32(field, address);
}

} // namespace

std::vector<std::uint8_t> BuildDiscoveryReply(const CameraConfig& camera) {
    DiscoveryReply reply;
    std::memset(&reply, 0, sizeof reply);

    auto& header = reply.Header;
    std::memcpy(header.Magic, "AvCm", 4);
    PutText(header.HeaderVersion, camera.header_version);
    WriteLe16(header.HeaderLength, sizeof(DiscoveryHeader));
    std::copy(camera.marker.begin(), camera.marker.end(), header.HeaderMarker);
    WriteLe16(header.Command, camera.command);
    WriteLe16(header.NetworkType, static_cast<std::uint16_t>(camera.AnnouncedNetworkType()));
    // Requests count what follows their first 8 bytes; the cameras count their replies alike.
    WriteLe16(header.BodyLength,
              camera.body_length.value_or(static_cast<std::uint16_t>(sizeof reply - 8)));

    PutText(reply.InfoVersion, camera.info_version);
    const Mac mac = camera.AnnouncedMac();
    std::copy(mac.begin(), mac.end(), reply.MacAddress);
    PutText(reply.ShortTitle, camera.short_title);
    PutText(reply.ModelName, camera.model);
    reply.AddressFlags = camera.dhcp ? 0 : 1;
    PutAddress(reply.IpAddress, camera.ip);
    WriteLe16(reply.HttpPort, camera.http_port);
    PutAddress(reply.SubnetMask, camera.mask);
    PutAddress(reply.Gateway, camera.gateway);
    reply.WirelessFeature = camera.wireless ? 1 : 0;
    PutAddress(reply.PrimaryDns, camera.dns1);
    PutAddress(reply.SecondaryDns, camera.dns2);
    PutAddress(reply.AutoIpAddress, camera.autoip);
    PutText(reply.AuxText, camera.aux_text);

    const int generation = camera.InfoGeneration();
    if (!camera.gate_fields || generation >= 3)
        PutText(reply.LongTitle, camera.long_title);
    if (!camera.gate_fields || generation >= 5) {
        reply.KovsEnabled = camera.kovs_enabled ? 1 : 0;
        PutText(reply.KovsId, camera.kovs_id);
    }
    PutText(reply.HttpsEnabled, std::string(camera.https_enabled ? "yes" : ""));
    PutText(reply.HttpsScheme, camera.EffectiveHttpsScheme());
    WriteLe16(reply.HttpsPort, camera.EffectiveHttpsPort());

    std::vector<std::uint8_t> bytes(sizeof reply);
    std::memcpy(bytes.data(), &reply, sizeof reply);
    return bytes;
}

std::vector<std::vector<std::uint8_t>> DiscoveryAnswers(const CameraConfig& camera) {
    if (camera.silent)
        return {};
    auto reply = BuildDiscoveryReply(camera);
    if (camera.wrong_magic)
        std::memcpy(reply.data(), "MCvA", 4);
    if (camera.short_length && *camera.short_length < reply.size())
        reply.resize(*camera.short_length);
    return std::vector<std::vector<std::uint8_t>>(camera.duplicate, reply);
}

bool IsDiscoveryRequest(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 4 || std::memcmp(datagram.data(), "AvCm", 4) != 0)
        return false;
    if (datagram.size() < sizeof(DiscoveryHeader))
        return true;
    DiscoveryHeader header;
    std::memcpy(&header, datagram.data(), sizeof header);
    return ReadLe16(header.Command) == 0 && ReadLe16(header.BodyLength) == 0;
}

} // namespace seekmark::camsim
