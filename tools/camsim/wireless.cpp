/*
 * Builds the wireless parameter defaults and the site-survey reply for a simulated camera, decides
 * from the stored CGI parameters whether that camera would join a surveyed network, and applies
 * the join. PlanWireless reads the store through Value and runs its checks in a fixed order:
 * select mode, ESSID, FindNetwork, SecurityMatches, KeyRefusal, then the manual address. It stops
 * at the first failure and leaves the reason in refusal. JoinWireless then changes the
 * CameraConfig from a plan, without reading its refusal.
 */
#include "tools/camsim/wireless.h"

#include <cstdio>

#include "tools/camsim/cgi_store.h"

namespace seekmark::camsim {

namespace {

// An absent parameter reads as an empty string, so every check below treats absent and empty
// alike.
std::string Value(const CgiStore& store, std::string_view name) {
    const std::string* value = store.Find(name);
    return value != nullptr ? *value : std::string();
}

// Lowers only ASCII A to Z and leaves every other byte as it is, so "WPA2-PSK" becomes "wpa2-psk".
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return lower;
}

// Whether a network of `encryption` (as the survey lists it) takes `security_mode`.
bool SecurityMatches(std::string_view security_mode, std::string_view encryption) {
    // Only the survey's encryption is lowered; security_mode must already be lower-case, so "WEP"
    // matches nothing. For example, "WPA2-PSK" lowers to "wpa2-psk", which starts with "wpa" and
    // so takes "wpa-psk".
    const std::string e = Lower(encryption);
    if (security_mode == "none")
        return e == "off" || e == "none";
    if (security_mode == "wep")
        return e == "wep";
    if (security_mode == "wpa-psk")
        return e.starts_with("wpa");
    return false;
}

// The network of the survey the camera would join, or why there is none.
const SurveyNetwork* FindNetwork(const CameraConfig& camera, const std::string& essid,
                                 const std::string& bssid, std::string& refusal) {
    // Holds the first network whose ESSID matched but whose BSSID differed; it serves only to
    // choose between the two refusal texts.
    const SurveyNetwork* first = nullptr;
    for (const SurveyNetwork& network : camera.survey) {
        if (network.essid != essid)
            continue;
        // The ESSID must match exactly while the BSSID ignores case; an empty BSSID takes the
        // first ESSID match in survey order.
        if (bssid.empty() || Lower(network.bssid) == Lower(bssid))
            return &network;
        if (first == nullptr)
            first = &network;
    }
    // The refusal is written only on failure; on success the caller's string is left as it was.
    refusal = first == nullptr ? "the network \"" + essid + "\" is not in its survey"
                               : "no access point " + bssid + " of \"" + essid + "\" in its survey";
    return nullptr;
}

// Why the key of `store` does not open the network it names, or empty when it does.
std::string KeyRefusal(const CameraConfig& camera, const CgiStore& store,
                       const std::string& security_mode) {
    // The key is looked up by ESSID; when it is null the network takes any key, and "none" needs
    // no key.
    const std::string* key = camera.NetworkKey(Value(store, "Network.Wireless.ESSID"));
    if (key == nullptr || security_mode == "none")
        return {};
    if (security_mode == "wep") {
        const std::string active = Value(store, "Network.Wireless.WEP.ActiveKey");
        // ActiveKey must be a single digit from 1 to 4: "2" selects Network.Wireless.WEP.Key2,
        // while "02" or "5" is refused.
        if (active.size() != 1 || active[0] < '1' || active[0] > '4')
            return "Network.Wireless.WEP.ActiveKey is \"" + active + "\", not 1 to 4";
        if (Value(store, "Network.Wireless.WEP.Key" + active) != *key)
            return "wrong key: Network.Wireless.WEP.Key" + active + " is not the network's";
        return {};
    }
    // SecurityMatches has already passed, so the mode here is "wpa-psk"; W0.Key is compared
    // exactly.
    if (Value(store, "Network.Wireless.W0.Key") != *key)
        return "wrong key: Network.Wireless.W0.Key is not the network's";
    return {};
}

} // namespace

std::string UpperMac(const Mac& mac) {
    // Seventeen characters plus the terminating NUL fill the 18 bytes.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// The manual address fields start from the camera's current ip, mask and gateway, and the MAC from
// EffectiveWirelessMac.
std::vector<std::pair<std::string, std::string>> WirelessDefaults(const CameraConfig& camera) {
    return {
        {"Network.Wireless.ESSID", ""},
        {"Network.Wireless.BSSID", ""},
        {"Network.Wireless.Mode", "managed"},
        {"Network.Wireless.Channel", "auto"},
        {"Network.Wireless.SecurityMode", "none"},
        {"Network.Wireless.W0.SecurityMode", "AES"},
        {"Network.Wireless.W0.Method", ""},
        {"Network.Wireless.W0.Key", ""},
        {"Network.Wireless.WEP.Authentication", "open"},
        {"Network.Wireless.WEP.ActiveKey", "1"},
        {"Network.Wireless.WEP.GenerationMethod", "ASCII"},
        {"Network.Wireless.WEP.Key1", ""},
        {"Network.Wireless.WEP.Key2", ""},
        {"Network.Wireless.WEP.Key3", ""},
        {"Network.Wireless.WEP.Key4", ""},
        {"Network.Interface.I1.Link.BootProto", "dhcp"},
        {"Network.Interface.I1.Manual.IPAddress", FormatIpv4(camera.ip)},
        {"Network.Interface.I1.Manual.SubnetMask", FormatIpv4(camera.mask)},
        {"Network.Interface.I1.Manual.DefaultRouter", FormatIpv4(camera.gateway)},
        {"Network.Interface.I1.Active.MACAddress", UpperMac(camera.EffectiveWirelessMac())},
        {"Network.InterfaceSelectMode", "wired"},
    };
}

std::string SurveyReply(const CameraConfig& camera) {
    std::string body;
    for (const auto& network : camera.survey) {
        body += "MAC:" + network.bssid + "\r\n";
        body += "SSID:" + network.essid + "\r\n";
        body += "MODE:" + network.mode + "\r\n";
        body += "CHANNEL:" + network.channel + "\r\n";
        body += "ENCRYPTION:" + network.encryption + "\r\n";
        body += "SIGNAL:" + network.signal + "\r\n";
        // The two extra lines appear only when survey_lines is exactly 8; any other value gives 6
        // lines per network. An empty wpa_method still yields a bare "WPAMETHOD:" line.
        if (camera.survey_lines == 8) {
            body += "WPAMETHOD:" + network.wpa_method + "\r\n";
            body += "CIPHERMODE:" + network.cipher + "\r\n";
        }
    }
    return body;
}

bool IsWirelessParameter(std::string_view name) {
    // With no trailing dot, the second prefix also matches Network.InterfaceSelectMode.
    return name.starts_with("Network.Wireless.") || name.starts_with("Network.Interface");
}

WirelessPlan PlanWireless(const CameraConfig& camera, const CgiStore& store) {
    WirelessPlan plan;
    // The ESSID and BootProto are filled in before any check, so a refused plan still reports
    // them.
    plan.essid = Value(store, "Network.Wireless.ESSID");
    plan.boot_proto = Value(store, "Network.Interface.I1.Link.BootProto");
    const std::string mode = Value(store, "Network.InterfaceSelectMode");
    // Only "auto" passes; the default "wired" is refused.
    if (mode != "auto") {
        plan.refusal = "Network.InterfaceSelectMode is \"" + mode + "\", not \"auto\"";
        return plan;
    }
    if (plan.essid.empty()) {
        plan.refusal = "no Network.Wireless.ESSID to join";
        return plan;
    }
    const SurveyNetwork* network =
        FindNetwork(camera, plan.essid, Value(store, "Network.Wireless.BSSID"), plan.refusal);
    if (network == nullptr)
        return plan;
    // The BSSID is taken from the survey entry, so its letter case follows the survey, not the
    // request.
    plan.bssid = network->bssid;
    const std::string security = Value(store, "Network.Wireless.SecurityMode");
    if (!SecurityMatches(security, network->encryption)) {
        plan.refusal = "Network.Wireless.SecurityMode \"" + security +
                       "\" does not match the network's encryption \"" + network->encryption + "\"";
        return plan;
    }
    plan.refusal = KeyRefusal(camera, store, security);
    if (!plan.refusal.empty())
        return plan;
    // Any BootProto other than "dhcp", including an empty one, goes on to the manual checks.
    plan.dhcp = plan.boot_proto == "dhcp";
    if (plan.dhcp)
        return plan;
    const auto ip = ParseIpv4(Value(store, "Network.Interface.I1.Manual.IPAddress"));
    const auto mask = ParseIpv4(Value(store, "Network.Interface.I1.Manual.SubnetMask"));
    const auto gateway = ParseIpv4(Value(store, "Network.Interface.I1.Manual.DefaultRouter"));
    if (!ip || *ip == 0 || *ip == 0xFFFFFFFFu || (*ip >> 24) == 127 || (*ip >> 24) >= 224) {
        plan.refusal = "Network.Interface.I1.Manual.IPAddress is not a camera's address";
        return plan;
    }
    if (!mask || !MaskPrefix(*mask) || *mask == 0) {
        plan.refusal = "Network.Interface.I1.Manual.SubnetMask is not a mask";
        return plan;
    }
    // The gateway only has to parse; 0 is accepted.
    if (!gateway) {
        plan.refusal = "Network.Interface.I1.Manual.DefaultRouter is not an address";
        return plan;
    }
    // These fields are set only after every check passes; a refused plan keeps them at 0.
    plan.ip = *ip;
    plan.mask = *mask;
    plan.gateway = *gateway;
    return plan;
}

AddressMove JoinWireless(CameraConfig& camera, const WirelessPlan& plan) {
    AddressMove move;
    if (plan.dhcp) {
        camera.dhcp = true;
        // With DHCP the address fields stay untouched and move keeps its default value.
        move.note = "DHCP: no server answers here, the current address stays";
    } else {
        // MoveAddress receives the old camera.ip, so it must run before the assignments below
        // overwrite it.
        move = MoveAddress(camera.ip, plan.ip, plan.mask, camera.autoip);
        camera.dhcp = false;
        camera.ip = plan.ip;
        camera.mask = plan.mask;
        camera.gateway = plan.gateway;
    }
    camera.on_wireless = true;
    return move;
}

} // namespace seekmark::camsim
