#pragma once
// Which channel takes a camera's LAN settings: the set packet of the discovery protocol, or the
// form post to the camera's web server for the firmware that needs it.

#include "discovery/device_table.h"

namespace seekmark {

enum class LanChannel {
    SetPacket, // broadcast, names the camera by its MAC
    FormPost,  // HTTP to the camera's address, port 80
};

// Cameras whose InfoVersion is "10" (both characters) take the form post; every other the packet.
LanChannel LanChannelOf(const DeviceRecord& device);

} // namespace seekmark
