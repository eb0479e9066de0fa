#pragma once
// The addresses the live view and the browser hand-off build for a camera, and how the browser
// hand-off picks the camera address that answers.

#include <optional>
#include <string>
#include <string_view>

#include "discovery/device_table.h"
#include "hostnet/hostnet_state.h"
#include "platform/host_network.h"

namespace seekmark {

// Shown whenever a camera is reached on its link-local address.
inline constexpr const char* kLinkLocalWarning =
    "This device is accessed using Auto IP address, which will only work while the application "
    "is running.\n Also make sure your default browser is configured to bypass any proxy for "
    "AutoIP address(169.254.*)";

// "rtsp://" + host + the stream family's path: mode 1 the small stream, mode 2 MPEG-4 at
// 1024x768, mode 6 the numbered profile. Empty for any other mode.
std::string RtspAddress(std::string_view host, int streamMode, int profile = 0);

// The host the live view connects to: the link-local address when the camera was last reached
// there (UsePrimaryAddress 0, with the warning), else the address the selected row shows, else the
// camera's own IpAddress.
struct LiveViewHost {
    std::string host;
    bool linkLocal; // the warning is due
};
LiveViewHost PickLiveViewHost(const DeviceRecord& device, std::optional<Ipv4> selectedRowAddress);

// "https://host:port" for a camera on HTTPS (its HTTPS port), else "http://host:port" (its HTTP
// port). The port is always written.
std::string WebPageAddress(const DeviceRecord& device, std::string_view host);

// Which of the camera's addresses the browser is sent to: IpAddress when it answers an echo
// (up to six tries); otherwise, for the wireless and link-local firmware ("02"), AutoIpAddress
// when that answers (up to three tries); otherwise IpAddress all the same. Records the choice in
// UsePrimaryAddress.
struct BrowserTarget {
    Ipv4 address;
    bool linkLocal; // the warning is due
};
BrowserTarget PickBrowserTarget(DeviceRecord& device, HostNetwork& network, HostNetState& state);

} // namespace seekmark
