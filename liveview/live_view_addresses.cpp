#include "liveview/live_view_addresses.h"

#include "hostnet/probes.h"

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

namespace {
bool Answers(HostNetwork& network, HostNetState& state, Ipv4 address, int tries) {
    const std::string text = FormatIpv4(address);
    for (int i = 0; i < tries; ++i) {
        EchoProbe(network, state, text);
        if (state.EchoReplied)
            return true;
    }
    return false;
}
} // namespace

BrowserTarget PickBrowserTarget(DeviceRecord& device, HostNetwork& network, HostNetState& state) {
    state.EchoReplied = 0;
    device.UsePrimaryAddress = 1;
    if (Answers(network, state, device.IpAddress, 6))
        return {device.IpAddress, false};
    const bool linkLocalFirmware = device.HeaderVersion[0] == '0' && device.HeaderVersion[1] == '2';
    if (linkLocalFirmware && Answers(network, state, device.AutoIpAddress, 3)) {
        device.UsePrimaryAddress = 0;
        return {device.AutoIpAddress, true};
    }
    // A camera that answers nothing still gets its page opened, at its own address: the
    // browser then tells what is wrong.
    return {device.IpAddress, false};
}

} // namespace seekmark
