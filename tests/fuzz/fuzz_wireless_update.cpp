// Any wireless form and interface page a user may fill in: an accepted update fits its item and
// path buffers, carries the texts as typed and has exactly its items; anything else is refused
// before it is sent.
//
// Input: a flags byte (bit 0 DHCP, bit 1 BSSID typed, bit 2 config dialect), six list indexes
// (mode, channel, security, WPA mode, authentication, default key), then SSID, BSSID, WEP key,
// WPA key, WPA method, cipher mode, IP address, mask and gateway texts separated by NULs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/percent_escape.h"
#include "camhttp/http_requests.h"
#include "wireless/wireless_update.h"

namespace {

using namespace seekmark;

constexpr std::size_t kHeader = 7;

std::vector<std::string> Texts(std::string_view rest, std::size_t count) {
    std::vector<std::string> texts;
    while (texts.size() + 1 < count) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos)
            break;
        texts.emplace_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    texts.emplace_back(rest);
    texts.resize(count);
    return texts;
}

// -1 (no selection) up to the list's last item.
int Index(std::uint8_t byte, int items) {
    return byte % (items + 1) - 1;
}

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Undoes the escaping; traps on an escape the camera could not read back.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            __builtin_trap();
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            __builtin_trap();
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool IsControl(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader || size > 4096)
        return -1;
    const auto texts =
        Texts(std::string_view(reinterpret_cast<const char*>(data + kHeader), size - kHeader), 9);

    WirelessUpdateInput in;
    in.dhcp = (data[0] & 1) != 0;
    in.form.bssidTyped = (data[0] & 2) != 0;
    in.dialect = (data[0] & 4) != 0 ? CgiDialect::Config : CgiDialect::Param;
    in.form.mode = Index(data[1], 2);
    in.form.channel = Index(data[2], kChannelItems);
    in.form.security = Index(data[3], 3);
    in.form.wpaMode = Index(data[4], 2);
    in.form.auth = Index(data[5], 2);
    in.form.defaultKey = Index(data[6], kDefaultKeyItems);
    in.form.ssid = texts[0];
    in.form.bssid = texts[1];
    in.form.key = texts[2];
    in.form.wpa = texts[3];
    in.form.wpaMethod = texts[4];
    in.form.cipherMode = texts[5];
    in.ipText = texts[6];
    in.maskText = texts[7];
    in.gatewayText = texts[8];

    const WirelessUpdateBuild build = BuildWirelessUpdateParameters(in);
    if (build.refusal) {
        if (build.refusal->empty() || !build.parameters.empty() || !build.path.empty())
            __builtin_trap();
        return 0;
    }

    if (build.path.size() > kUpdatePathLimit ||
        build.path != UpdatePath(in.dialect, build.parameters))
        __builtin_trap();
    if (std::any_of(build.path.begin(), build.path.end(), IsControl))
        __builtin_trap();
    if (in.form.mode < 0 || in.form.channel < 0 || in.form.security < 0)
        __builtin_trap();
    // The items sent unescaped hold nothing that would split the request or add items to it,
    // whether typed or taken from the survey or the camera; so every '&' begins an item.
    for (const std::string* plain : {&in.form.bssid, &in.form.wpaMethod, &in.form.cipherMode,
                                     &in.ipText, &in.maskText, &in.gatewayText})
        if (plain->find_first_of("&=#? ") != std::string::npos)
            __builtin_trap();
    const auto items =
        static_cast<std::size_t>(std::count(build.parameters.begin(), build.parameters.end(), '&'));
    if (items != 16 + (in.form.wpaMethod.empty() ? 0 : 1) + (in.form.cipherMode.empty() ? 0 : 1))
        __builtin_trap();

    // No item is longer than its buffer; a value holding "&Network." only makes pieces shorter.
    const std::string_view p = build.parameters;
    for (std::size_t at = 0; at < p.size();) {
        const std::size_t next = p.find("&Network.", at + 1);
        const std::size_t end = next == std::string_view::npos ? p.size() : next;
        if (end - at > kUpdateItemLimit)
            __builtin_trap();
        at = end;
    }

    // The first two items carry the SSID, read back whole, and the BSSID as it is.
    const std::string ssidItem = "&Network.Wireless.ESSID=" + PercentEscape(in.form.ssid);
    const std::string bssidItem =
        "&Network.Wireless.BSSID=" + in.form.bssid + "&Network.Wireless.Mode=";
    if (p.substr(0, ssidItem.size()) != ssidItem ||
        p.substr(ssidItem.size(), bssidItem.size()) != bssidItem)
        __builtin_trap();
    constexpr std::size_t ssidName = std::string_view("&Network.Wireless.ESSID=").size();
    const std::string_view escapedSsid = p.substr(ssidName, ssidItem.size() - ssidName);
    if (escapedSsid.find_first_of(" &+;#<>*") != std::string_view::npos ||
        Unescape(escapedSsid) != in.form.ssid)
        __builtin_trap();

    // The WPA key item: its escaped text holds no '"' and reads back as typed.
    constexpr std::string_view wpaName = "&Network.Wireless.W0.Key=";
    constexpr std::string_view nextName = "&Network.Interface.I1.Link.BootProto=";
    const std::string wpaItem = std::string(wpaName) + PercentEscape(in.form.wpa, true);
    const std::size_t wpaAt = p.find(wpaItem + std::string(nextName));
    if (wpaAt == std::string_view::npos)
        __builtin_trap();
    const std::string_view escapedWpa =
        p.substr(wpaAt + wpaName.size(), wpaItem.size() - wpaName.size());
    if (escapedWpa.find('"') != std::string_view::npos || Unescape(escapedWpa) != in.form.wpa)
        __builtin_trap();
    if (!p.ends_with("&Network.InterfaceSelectMode=auto"))
        __builtin_trap();
    return 0;
}
