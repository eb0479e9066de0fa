#pragma once
// The demo's simulated cameras, shared by the demo driver and the end-to-end test that tries the
// demo's wireless flow, so that what a newcomer meets is what the test checked.
//
// Three cameras have the wireless feature, and each sees a few wireless networks, as a camera in
// an office would: open, WEP and WPA/WPA2 networks, in infrastructure and ad-hoc mode. "Front
// Door" reports them in the 8-line survey form (with each network's WPA method and cipher),
// "Garage", an older firmware, in the 6-line form. "Front Door" and "Garage" come up on Wi-Fi a
// few seconds after their wireless settings are sent, so the WLAN test finds them there and a
// Wi-Fi batch can put both on the office network at once; "Warehouse" takes the settings but never
// joins, which shows the test's failure.

#include <utility>
#include <vector>

#include "tests/e2e/testnet.h"

namespace seekmark::demo {

// The password of every demo camera's "admin" user; the window starts with it filled in.
inline constexpr const char* kDemoPassword = "sorel";

struct DemoCamera {
    const char* title;
    const char* address; // empty: link-local only
    const char* linkLocal;
    std::vector<std::pair<const char*, const char*>> settings;
};

inline const std::vector<DemoCamera>& DemoCameras() {
    static const std::vector<DemoCamera> cameras = {
        {"Front Door",
         "10.77.0.21/24",
         "169.254.77.21",
         {{"model", "TC-5120W"},
          {"firmware", "6.0.1"},
          {"info_version", "5A"},
          {"header_version", "02"},
          {"network_type", "1"},
          {"wireless", "1"},
          {"dhcp", "0"},
          {"kovs_enabled", "1"},
          {"kovs_id", "KV21000001"},
          {"https_enabled", "1"},
          {"https_scheme", "https"},
          {"https_port", "8443"},
          {"survey_lines", "8"},
          {"survey_network",
           "00:1D:7E:4A:21:10|Tarrow-Office|Infrastructure|6|WPA2-PSK|92|WPA2PSK|AES"},
          {"survey_network", "00:1D:7E:4A:21:11|Tarrow-Guest|Infrastructure|6|Off|88||"},
          {"survey_network", "C8:3A:35:10:7B:02|Workshop|Infrastructure|11|WEP|61||"},
          {"survey_network", "A0:F3:C1:55:09:E4|Neighbour|Infrastructure|1|WPA-PSK|34|WPAPSK|TKIP"},
          {"survey_network", "02:1A:2B:3C:4D:5E|Printer-Direct|Ad-Hoc|11|Off|47||"},
          {"wireless_mac", "02:53:4D:A0:00:21"},
          {"wireless_up_delay_ms", "5000"}}},
        {"Garage",
         "10.77.0.22/24",
         "169.254.77.22",
         {{"model", "TC-3100W"},
          {"firmware", "5.2.1"},
          {"appearance3", "yes"},
          {"info_version", "3B"},
          {"header_version", "02"},
          {"network_type", "2"},
          {"wireless", "1"},
          {"survey_lines", "6"},
          {"survey_network", "00:1D:7E:4A:21:10|Tarrow-Office|Infrastructure|6|WPA2-PSK|58"},
          {"survey_network", "C8:3A:35:10:7B:02|Workshop|Infrastructure|11|WEP|84"},
          {"survey_network", "00:1D:7E:4A:21:11|Tarrow-Guest|Infrastructure|6|Off|55"},
          {"param.Network.Wireless.ESSID", "Workshop"},
          {"param.Network.Wireless.BSSID", "C8:3A:35:10:7B:02"},
          {"param.Network.Wireless.SecurityMode", "wep"},
          {"param.Network.Wireless.WEP.Key1", "GarageKey2024"}}},
        {"backyard",
         "10.77.0.23/24",
         "",
         {{"model", "TC-1010"},
          {"firmware", "5.2.1"},
          {"appearance3", "no"},
          {"info_version", "2A"},
          {"header_version", "01"},
          {"network_type", "1"},
          {"http_port", "8080"}}},
        {"Lobby",
         "10.77.0.24/24",
         "169.254.77.24",
         {{"model", "TC-4200"},
          {"info_version", "4A"},
          {"header_version", "02"},
          {"network_type", "-1"},
          {"wireless", "0"}}},
        {"Warehouse",
         "",
         "169.254.77.25",
         {{"model", "TC-5120W"},
          {"info_version", "5B"},
          {"header_version", "02"},
          {"network_type", "1"},
          {"wireless", "1"},
          {"survey_lines", "8"},
          {"survey_network",
           "3C:84:6A:0E:52:90|Warehouse-AP|Infrastructure|1|WPA2-PSK|41|WPA2PSK|AES"},
          {"survey_network", "3C:84:6A:0E:52:91|Forklift|Ad-Hoc|3|WEP|22||"},
          {"wireless_never_up", "yes"}}},
        {"Office 2nd floor",
         "192.168.20.30/24",
         "169.254.77.30",
         {{"model", "TC-2210"},
          {"info_version", "10"},
          {"header_version", "02"},
          {"network_type", "1"},
          {"wireless", "0"}}},
    };
    return cameras;
}

// The simulated camera's options for one demo camera, as the demo starts it.
inline testnet::CameraOptions DemoCameraOptions(const DemoCamera& camera) {
    testnet::CameraOptions options;
    if (*camera.address)
        options.Address(camera.address);
    if (*camera.linkLocal)
        options.LinkLocal(camera.linkLocal);
    options.Set("title", camera.title);
    options.Set("password", kDemoPassword);
    for (const auto& [key, value] : camera.settings)
        options.Set(key, value);
    return options;
}

} // namespace seekmark::demo
