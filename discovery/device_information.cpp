/*
 * Maps a camera's record to the panel's texts and button states. NetworkType picks the network
 * label, and -1 ends early with every text "N/A" and all three actions off. Otherwise DHCP comes
 * from StaticIp, and the wifi label from WirelessFeature only when HeaderVersion is "02".
 */
#include "discovery/device_information.h"

#include "base/fixed_text.h"

namespace seekmark {

DeviceInformation DescribeDevice(const DeviceRecord& d) {
    DeviceInformation info;
    info.model = std::string(FieldText(d.ModelName));

    if (d.NetworkType == 1) {
        info.network = "Wired";
    } else if (d.NetworkType == 2) {
        info.network = "Wireless";
    } else if (d.NetworkType == -1) {
        // Nobody knows how the camera is attached: nothing can be done with it.
        info.network = info.dhcp = info.wifi = info.connection = "N/A";
        info.liveView = info.lan = info.wireless = false;
        return info;
    }

    info.kovs = d.KovsEnabled ? std::string(FieldText(d.KovsId)) : std::string("N/A");
    if (d.StaticIp == 1)
        info.dhcp = "OFF";
    else if (d.StaticIp == 0)
        info.dhcp = "ON";

    // Values of WirelessFeature other than 0 and 1 leave wifi unset, so the panel keeps its old
    // text; a wired camera (type 1) with WLAN keeps the LAN action, a wireless one (type 2) loses
    // it.
    if (d.HeaderVersion[0] == '0' && d.HeaderVersion[1] == '2') {
        if (d.WirelessFeature == 1) {
            info.wifi = "Enabled";
            info.wireless = true;
            // A camera attached by WLAN offers no wired settings.
            info.lan = d.NetworkType == 1;
        } else if (d.WirelessFeature == 0) {
            info.wifi = "Ethernet Only";
            info.wireless = false;
        }
    } else {
        info.wifi = "Firmware not supported";
        info.wireless = false;
    }
    return info;
}

} // namespace seekmark
