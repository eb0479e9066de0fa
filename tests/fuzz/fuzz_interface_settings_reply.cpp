// Any reply a camera may send to the interface settings read.
#include <cstdint>
#include <string_view>

#include "base/ipv4.h"
#include "wireless/interface_settings.h"

namespace {

// A present address came from a line holding its key and the dotted text it reads as.
void CheckAddress(std::string_view reply, std::string_view key,
                  const std::optional<std::optional<std::uint32_t>>& address) {
    // An absent outer value asks nothing of the reply, but a present one needs its key somewhere
    // in the reply, even when the inner value is empty.
    if (!address)
        return;
    if (reply.find(key) == std::string_view::npos)
        __builtin_trap();
    if (*address) {
        const std::string dotted =
            std::string(key) + seekmark::FormatIpv4(seekmark::Ipv4FromHostValue(**address));
        if (reply.find(dotted) == std::string_view::npos)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Returning -1 tells libFuzzer to keep the input out of its corpus, so longer inputs are never
    // explored.
    if (size > 4096)
        return -1;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const seekmark::InterfaceSettings s = seekmark::ParseInterfaceSettings(reply);

    CheckAddress(reply, "Network.Interface.I1.Manual.IPAddress=", s.ip);
    CheckAddress(reply, "Network.Interface.I1.Manual.SubnetMask=", s.mask);
    CheckAddress(reply, "Network.Interface.I1.Manual.DefaultRouter=", s.gateway);
    // A MAC text must be at most 32 characters, hold no line break, and appear whole right after
    // its key.
    if (s.mac &&
        (s.mac->size() > 32 || s.mac->find_first_of("\r\n") != std::string::npos ||
         reply.find("Network.Interface.I1.Active.MACAddress=" + *s.mac) == std::string_view::npos))
        __builtin_trap();
    // Testing s.dhcp as it stands needs only the BootProto key in the reply.
    if (s.dhcp && reply.find("Network.Interface.I1.Link.BootProto=") == std::string_view::npos)
        __builtin_trap();
    if (s.wiredOnly && reply.find("Network.InterfaceSelectMode=") == std::string_view::npos)
        __builtin_trap();
    // Reading true needs the exact lowercase "dhcp" right after the key, so a reply with only
    // "BootProto=DHCP" that the parser took as true would trap.
    if (s.dhcp == true &&
        reply.find("Network.Interface.I1.Link.BootProto=dhcp") == std::string_view::npos)
        __builtin_trap();
    return 0;
}
