#include "wireless/wireless_update.h"

#include <algorithm>
#include <string_view>

#include "base/message_text.h"
#include "base/percent_escape.h"

namespace seekmark {

namespace {

bool HasControl(std::string_view text) {
    return HasControlByte(text);
}

// Names the characters of an item sent unescaped that would end or split it in the path, or add
// items to it: '&', '=', '#', '?', a blank and any control byte.
std::string UnsafeCharacters(std::string_view value) {
    return NameCharacters(value, "&=#? ");
}

// The network the settings are for, as the messages name it: its SSID in quotes. The SSID holds
// the camera's Latin-1 bytes; the message is UTF-8.
std::string NetworkName(std::string_view ssid) {
    if (ssid.empty())
        return "the network without an SSID";
    std::string name = "the network \"";
    for (const char ch : ssid) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            name += ch;
        } else {
            name += static_cast<char>(0xC0 | (byte >> 6));
            name += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return name + "\"";
}

// One item whose value comes from a field the user or the camera filled.
struct ValueItem {
    std::string_view field; // as the user knows it, for messages
    std::string prefix;     // "&Name="
    std::string value;      // as sent (escaped where the item asks for it)
    bool escaped;
};

std::string ValueTooLong(const ValueItem& item) {
    return "The " + std::string(item.field) + " is too long to be sent to the camera: at most " +
           std::to_string(kUpdateItemLimit - item.prefix.size()) + " characters" +
           (item.escaped ? " once escaped (each blank, *, #, %, <, >, &, +, ; and non-ASCII "
                           "character counts as 3)."
                         : ".");
}

WirelessUpdateBuild Refused(std::string message) {
    WirelessUpdateBuild build;
    build.refusal = std::move(message);
    return build;
}

} // namespace

WirelessUpdateBuild BuildWirelessUpdateParameters(const WirelessUpdateInput& input) {
    const WirelessForm& form = input.form;
    if (form.mode < 0)
        return Refused("Please choose the network type.");
    if (form.channel < 0)
        return Refused("Please choose a channel.");
    if (form.security < 0)
        return Refused("Please choose a security mode.");

    // The escaped items' raw texts: the escaping never makes a control byte, and leaves none out.
    const std::pair<std::string_view, const std::string*> escapedTexts[] = {
        {"SSID", &form.ssid}, {"WEP key", &form.key}, {"WPA key", &form.wpa}};
    for (const auto& [field, text] : escapedTexts)
        if (HasControl(*text))
            return Refused("The " + std::string(field) +
                           " holds a control character, which cannot be sent to the camera.");
    // The items sent as they are, whether the user typed them or they came from the survey or the
    // camera's settings: one that would split the request or add items to it is refused, never
    // escaped (the camera would not read it back) and never sent.
    const std::pair<std::string_view, const std::string*> plainTexts[] = {
        {"BSSID", &form.bssid},
        {"WPA method", &form.wpaMethod},
        {"cipher mode", &form.cipherMode},
        {"IP address", &input.ipText},
        {"subnet mask", &input.maskText},
        {"gateway", &input.gatewayText}};
    for (const auto& [field, text] : plainTexts) {
        const std::string found = UnsafeCharacters(*text);
        if (found.empty())
            continue;
        std::string message = "The " + std::string(field) + " of " + NetworkName(form.ssid) +
                              " holds characters that cannot be sent to the camera (" + found +
                              "), so nothing was sent.";
        if (text == &form.bssid)
            message += " Type the BSSID without &, =, #, ?, blanks and control characters.";
        return Refused(std::move(message));
    }

    const int keyNumber =
        form.defaultKey >= 0 && form.defaultKey < kDefaultKeyItems ? form.defaultKey + 1 : 1;
    const ValueItem ssid{"SSID", "&Network.Wireless.ESSID=", PercentEscape(form.ssid), true};
    const ValueItem bssid{"BSSID", "&Network.Wireless.BSSID=", form.bssid, false};
    const ValueItem method{"WPA method", "&Network.Wireless.W0.Method=", form.wpaMethod, false};
    const ValueItem cipher{"cipher mode", "&Network.Wireless.W0.SecurityMode=", form.cipherMode,
                           false};
    const ValueItem wepKey{"WEP key", "&Network.Wireless.WEP.Key" + std::to_string(keyNumber) + "=",
                           PercentEscape(form.key), true};
    const ValueItem wpaKey{"WPA key", "&Network.Wireless.W0.Key=", PercentEscape(form.wpa, true),
                           true};
    const ValueItem ip{"IP address", "&Network.Interface.I1.Manual.IPAddress=", input.ipText,
                       false};
    const ValueItem mask{"subnet mask", "&Network.Interface.I1.Manual.SubnetMask=", input.maskText,
                         false};
    const ValueItem gateway{
        "gateway", "&Network.Interface.I1.Manual.DefaultRouter=", input.gatewayText, false};
    for (const ValueItem* item :
         {&ssid, &bssid, &method, &cipher, &wepKey, &wpaKey, &ip, &mask, &gateway})
        if (item->prefix.size() + item->value.size() > kUpdateItemLimit)
            return Refused(ValueTooLong(*item));

    std::string p;
    auto add = [&p](const ValueItem& item) { p.append(item.prefix).append(item.value); };
    add(ssid);
    add(bssid);
    p.append(form.mode == kModeInfrastructure ? "&Network.Wireless.Mode=managed"
                                              : "&Network.Wireless.Mode=ad-hoc");
    p.append(form.channel == kChannelAuto
                 ? "&Network.Wireless.Channel=auto"
                 : "&Network.Wireless.Channel=" + std::to_string(form.channel));
    p.append(form.security == kSecurityNone  ? "&Network.Wireless.SecurityMode=none"
             : form.security == kSecurityWep ? "&Network.Wireless.SecurityMode=wep"
                                             : "&Network.Wireless.SecurityMode=wpa-psk");
    p.append(form.wpaMode == kWpaModeTkip ? "&Network.Wireless.W0.SecurityMode=TKIP"
                                          : "&Network.Wireless.W0.SecurityMode=AES");
    if (!form.wpaMethod.empty())
        add(method);
    if (!form.cipherMode.empty())
        add(cipher);
    p.append(form.auth == kAuthOpen ? "&Network.Wireless.WEP.Authentication=open"
                                    : "&Network.Wireless.WEP.Authentication=shared");
    p.append("&Network.Wireless.WEP.ActiveKey=").append(std::to_string(keyNumber));
    add(wepKey);
    p.append(form.key.size() == 5 || form.key.size() == 13
                 ? "&Network.Wireless.WEP.GenerationMethod=ASCII"
                 : "&Network.Wireless.WEP.GenerationMethod=manual");
    add(wpaKey);
    p.append(input.dhcp ? "&Network.Interface.I1.Link.BootProto=dhcp"
                        : "&Network.Interface.I1.Link.BootProto=none");
    add(ip);
    add(mask);
    add(gateway);
    p.append("&Network.InterfaceSelectMode=auto");

    std::string path = UpdatePath(input.dialect, p);
    if (path.size() > kUpdatePathLimit)
        return Refused("The wireless settings are too long to be sent to the camera in one "
                       "request (at most " +
                       std::to_string(kUpdatePathLimit) +
                       " characters); shorten the SSID, BSSID or keys.");
    WirelessUpdateBuild build;
    build.parameters = std::move(p);
    build.path = std::move(path);
    return build;
}

} // namespace seekmark
