#pragma once
// What the Wi-Fi batch's unit tests share: wireless cameras as a search lists them, plan lines,
// and what such a camera's reads return (a survey of four networks, its own settings).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "base/ipv4.h"
#include "discovery/device_table.h"
#include "lan/batch_check.h"
#include "lan/batch_result.h"
#include "wireless/wifi_batch_check.h"
#include "wireless/wifi_batch_result.h"
#include "wireless/wifi_plan.h"

namespace seekmark::wifi_test {

inline Ipv4 Ip(const char* dotted) {
    return ParseIpv4(dotted).value();
}

inline MacBytes Mac(std::uint8_t last) {
    return MacBytes{0x02, 0x53, 0x4D, 0x00, 0x00, last};
}

// A camera with the wireless feature as a search lists it.
inline ListedCamera WirelessCamera(std::uint8_t last, const char* ip, const char* title = "Cam") {
    ListedCamera camera;
    DeviceRecord& d = camera.device;
    const MacBytes mac = Mac(last);
    std::copy(mac.begin(), mac.end(), d.MacAddress);
    SetFieldText(d.DeviceTitle, title);
    d.IpAddress = Ip(ip);
    d.SubnetMask = Ip("255.255.255.0");
    d.NetworkType = 1;
    std::memcpy(d.HeaderVersion, "02", 2);
    std::memcpy(d.InfoVersion, "5A", 2);
    d.WirelessFeature = 1;
    d.UsePrimaryAddress = 1;
    return camera;
}

inline WifiPlanEntry Entry(std::uint8_t last, const char* ssid = "Office",
                           WifiSecurity security = WifiSecurity::Wpa,
                           std::optional<std::string> key = "office-key") {
    WifiPlanEntry e;
    e.mac = Mac(last);
    e.ssid = ssid;
    e.security = security;
    e.key = security == WifiSecurity::None ? std::nullopt : key;
    e.line = last + 1;
    return e;
}

inline WifiPlanEntry Static(WifiPlanEntry e, const char* ip) {
    e.staticIp = true;
    e.ip = Ip(ip);
    e.mask = Ip("255.255.255.0");
    e.gateway = Ip("10.77.0.254");
    return e;
}

// The survey replies of the cameras: an office network on two access points, a WEP workshop and
// an open guest network; 8 lines a network.
inline const std::string kSurvey = "HTTP/1.1 200 OK\r\n\r\n"
                                   "MAC:00:1D:7E:4A:21:10\r\nSSID:Office\r\nMODE:Infrastructure\r\n"
                                   "CHANNEL:6\r\nENCRYPTION:WPA2-PSK\r\nSIGNAL:40\r\n"
                                   "WPAMETHOD:WPA2PSK\r\nCIPHERMODE:AES\r\n"
                                   "MAC:00:1D:7E:4A:21:12\r\nSSID:Office\r\nMODE:Infrastructure\r\n"
                                   "CHANNEL:11\r\nENCRYPTION:WPA2-PSK\r\nSIGNAL:92\r\n"
                                   "WPAMETHOD:WPA2PSK\r\nCIPHERMODE:TKIP\r\n"
                                   "MAC:C8:3A:35:10:7B:02\r\nSSID:Workshop\r\nMODE:Ad-Hoc\r\n"
                                   "CHANNEL:11\r\nENCRYPTION:WEP\r\nSIGNAL:61\r\n"
                                   "WPAMETHOD:\r\nCIPHERMODE:\r\n"
                                   "MAC:00:1D:7E:4A:21:11\r\nSSID:Guest\r\nMODE:Infrastructure\r\n"
                                   "CHANNEL:6\r\nENCRYPTION:Off\r\nSIGNAL:88\r\n"
                                   "WPAMETHOD:\r\nCIPHERMODE:\r\n";

// The camera's own wireless settings: an old network on WEP key 3 of four stored keys, one of
// them longer than the form's field holds; a WPA key; shared authentication.
inline const std::string kWireless =
    "HTTP/1.1 200 OK\r\n\r\n"
    "Network.Wireless.ESSID=Old Net\r\nNetwork.Wireless.BSSID=00:00:00:00:00:01\r\n"
    "Network.Wireless.Mode=ad-hoc\r\nNetwork.Wireless.Channel=3\r\n"
    "Network.Wireless.SecurityMode=wep\r\nNetwork.Wireless.W0.SecurityMode=TKIP\r\n"
    "Network.Wireless.W0.Method=\r\nNetwork.Wireless.W0.Key=old wpa key\r\n"
    "Network.Wireless.WEP.Authentication=shared\r\nNetwork.Wireless.WEP.ActiveKey=3\r\n"
    "Network.Wireless.WEP.Key1=abcde\r\nNetwork.Wireless.WEP.Key2=\r\n"
    "Network.Wireless.WEP.Key3=0123456789abcdef0123456789ab\r\nNetwork.Wireless.WEP.Key4=\r\n";

inline const std::string kInterface = "HTTP/1.1 200 OK\r\n\r\n"
                                      "Network.Interface.I1.Link.BootProto=dhcp\r\n"
                                      "Network.Interface.I1.Manual.IPAddress=10.77.0.125\r\n"
                                      "Network.Interface.I1.Manual.SubnetMask=255.255.255.0\r\n"
                                      "Network.Interface.I1.Manual.DefaultRouter=10.77.0.254\r\n"
                                      "Network.Interface.I1.Active.MACAddress=02:53:4d:a0:00:01\r\n"
                                      "Network.InterfaceSelectMode=wired\r\n";

inline WifiCameraReads Reads(const ListedCamera& camera, std::string interface = kInterface) {
    WifiCameraReads reads;
    reads.survey = kSurvey;
    reads.wireless = kWireless;
    reads.interfaceSettings = std::move(interface);
    reads.device = camera.device;
    return reads;
}

// The items of an update path, "Name=raw" each, in order.
inline std::vector<std::string> Items(const std::string& path) {
    std::vector<std::string> items;
    std::size_t at = path.find('&');
    while (at != std::string::npos) {
        const std::size_t next = path.find('&', at + 1);
        items.push_back(path.substr(at + 1, next == std::string::npos ? next : next - at - 1));
        at = next;
    }
    return items;
}

inline const BatchLogin kLogin{"admin", "sorel", {}};

// The row of `entry` checked against `reads` of `camera`.
inline WifiBatchRow Checked(const WifiPlanEntry& entry, const ListedCamera& camera,
                            const WifiCameraReads& reads) {
    const WifiPlan plan{{entry}};
    const std::vector<ListedCamera> listed = {camera};
    WifiBatchRow row = CheckWifiPlan(plan, listed, kLogin).at(0);
    CheckWifiReads(row, entry, reads);
    return row;
}

} // namespace seekmark::wifi_test
