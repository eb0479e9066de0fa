/*
 * Turns the reply to a Network.Interface list request into an InterfaceSettings value. The reply
 * is first cut at its first "Network", and the rest is split into lines. Each line is matched
 * against kKeys in order, and the first key it contains claims it. The value is up to 32
 * characters after that key and fills one field; a later line with the same key overwrites it.
 * Address values go through ParseIpv4 and Ipv4ToHostValue, so text that is not an address is
 * stored as "present but empty".
 */
#include "wireless/interface_settings.h"

#include <cstddef>

#include "base/ipv4.h"
#include "camhttp/http_requests.h"

namespace seekmark {

namespace {

// substr clamps at the end of the line, so a shorter value is taken whole.
constexpr std::size_t kValueLength = 32;

enum class Key { BootProto, IpAddress, SubnetMask, DefaultRouter, MacAddress, SelectMode };

struct KnownKey {
    std::string_view text;
    Key key;
};

// In the order they are tried on a line.
constexpr KnownKey kKeys[] = {
    {"Network.Interface.I1.Link.BootProto=", Key::BootProto},
    {"Network.Interface.I1.Manual.IPAddress=", Key::IpAddress},
    {"Network.Interface.I1.Manual.SubnetMask=", Key::SubnetMask},
    {"Network.Interface.I1.Manual.DefaultRouter=", Key::DefaultRouter},
    {"Network.Interface.I1.Active.MACAddress=", Key::MacAddress},
    {"Network.InterfaceSelectMode=", Key::SelectMode},
};

// No value for text that ParseIpv4 rejects; the page then clears that control.
std::optional<std::uint32_t> ControlValue(std::string_view text) {
    if (const auto address = ParseIpv4(text))
        return Ipv4ToHostValue(*address);
    return std::nullopt;
}

} // namespace

InterfaceSettings ParseInterfaceSettings(std::string_view reply) {
    InterfaceSettings settings;
    // Text before the first "Network" is dropped, such as anything that precedes the settings.
    // With no "Network", the whole reply is read.
    const std::size_t start = reply.find("Network");
    if (start != std::string_view::npos)
        reply.remove_prefix(start);
    for (const std::string_view line : SplitReplyLines(reply)) {
        for (const KnownKey& known : kKeys) {
            // The key may stand anywhere in the line, not only at its start.
            const std::size_t at = line.find(known.text);
            if (at == std::string_view::npos)
                continue;
            const std::string_view value = line.substr(at + known.text.size(), kValueLength);
            switch (known.key) {
            case Key::BootProto:
                // Exact and case-sensitive: "DHCP" or "static" both give false.
                settings.dhcp = value == "dhcp";
                break;
            case Key::IpAddress:
                // emplace sets the outer optional even when ControlValue gives nothing, marking
                // the key as present.
                settings.ip.emplace(ControlValue(value));
                break;
            case Key::SubnetMask:
                settings.mask.emplace(ControlValue(value));
                break;
            case Key::DefaultRouter:
                settings.gateway.emplace(ControlValue(value));
                break;
            case Key::MacAddress:
                settings.mac = std::string(value);
                break;
            case Key::SelectMode:
                settings.wiredOnly = value == "wired";
                break;
            }
            // Only the first matching key is used for a line.
            break;
        }
    }
    return settings;
}

} // namespace seekmark
