#pragma once
// What the information panel shows for a camera and which actions it allows. A field left
// empty keeps what the panel showed before.

#include <optional>
#include <string>

#include "discovery/device_table.h"

namespace seekmark {

struct DeviceInformation {
    std::string model;
    std::optional<std::string> network;    // "Wired", "Wireless", "N/A"
    std::optional<std::string> dhcp;       // "ON", "OFF", "N/A"
    std::optional<std::string> wifi;       // "Enabled", "Ethernet Only", ...
    std::optional<std::string> connection; // "N/A" for an undetermined attachment
    std::optional<std::string> kovs;       // the KOVS id or "N/A"
    bool liveView = true;
    bool lan = true;
    bool wireless = true;
};

DeviceInformation DescribeDevice(const DeviceRecord& device);

} // namespace seekmark
