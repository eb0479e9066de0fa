/*
 * Builds a camera's stream and web page addresses and chooses which of its addresses to use.
 * RtspAddress and WebPageAddress only format strings. PickBrowserTarget probes the camera through
 * ChooseCameraAddress and stores its choice in UsePrimaryAddress, which PickLiveViewHost later
 * reads.
 */
#include "liveview/live_view_addresses.h"

#include "camhttp/capability_checks.h"

namespace seekmark {

std::string RtspAddress(std::string_view host, int streamMode, int profile) {
    std::string suffix;
    switch (streamMode) {
    case 1:
        suffix = ":554/mpqvga";
        break;
    case 2:
        suffix = ":554/mpeg4/media.amp?resolution=1024x768";
        break;
    case 6:
        if (profile < 1 || profile > 9)
            return {};
        suffix = ":554/media.amp?streamprofile=profile" + std::to_string(profile);
        break;
    default:
        return {};
    }
    return "rtsp://" + std::string(host) + suffix;
}

LiveViewHost PickLiveViewHost(const DeviceRecord& device, std::optional<Ipv4> selectedRowAddress) {
    if (!device.UsePrimaryAddress)
        return {FormatIpv4(device.AutoIpAddress), true};
    return {FormatIpv4(selectedRowAddress.value_or(device.IpAddress)), false};
}

std::string WebPageAddress(const DeviceRecord& device, std::string_view host) {
    const bool https = UsesHttps(device);
    return std::string(https ? "https://" : "http://") + std::string(host) + ":" +
           std::to_string(https ? device.HttpsPort : device.HttpPort);
}

BrowserTarget PickBrowserTarget(DeviceRecord& device, HostNetwork& network, HostNetState& state) {
    constexpr int kBrowserEchoAttempts = 6;
    // Set before probing, so only the LinkLocal outcome leaves it at 0.
    device.UsePrimaryAddress = 1;
    switch (ChooseCameraAddress(device, network, state, kBrowserEchoAttempts)) {
    case CameraAddressChoice::Primary:
        return {device.IpAddress, false};
    case CameraAddressChoice::LinkLocal:
        device.UsePrimaryAddress = 0;
        return {device.AutoIpAddress, true};
    case CameraAddressChoice::None:
        break;
    }
    // A camera that answers nothing still gets its page opened, at its own address: the
    // browser then tells what is wrong.
    return {device.IpAddress, false};
}

} // namespace seekmark
