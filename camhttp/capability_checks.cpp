/*
 * Runs the capability checks through CameraGet. Each query lists one parameter group into a fixed
 * 1024-byte buffer and judges the reply only by substring search. CheckCameraLogin first picks an
 * address that answers echo requests and records it in the device's UsePrimaryAddress, which
 * CameraAddress reads for every later request. It then lists the Bonjour group to test the
 * password, and QueryStreamMode asks for the firmware and, when it is not 6, the Appearance3
 * group. Echo results come back through hostState.EchoReplied, read after each EchoProbe call.
 */
#include "camhttp/capability_checks.h"

#include <array>
#include <string>

#include "base/fixed_text.h"
#include "base/ipv4.h"
#include "camhttp/http_requests.h"
#include "hostnet/probes.h"

namespace seekmark {

// Reads EchoReplied after each probe but never clears it; ChooseCameraAddress resets it before its
// first probe.
bool AnswersEcho(HostNetwork& hostNetwork, HostNetState& hostState, Ipv4 address) {
    const std::string text = FormatIpv4(address);
    for (int attempt = 0; attempt < kLoginEchoAttempts; ++attempt) {
        EchoProbe(hostNetwork, hostState, text);
        if (hostState.EchoReplied == 1)
            return true;
    }
    return false;
}

namespace {

// Keeps the outcome and the reply bytes by value, so the result can be returned after the
// ReplyBuffer over its storage is gone; size is what that buffer stored.
struct QueryReply {
    CameraGetOutcome outcome;
    std::array<char, kCapabilityReplySize> storage{};
    std::size_t size = 0;
    std::string_view Text() const { return {storage.data(), size}; }
};

// A reply longer than 1024 bytes is cut, so a needle that lies beyond the first 1024 bytes is not
// found. The size is recorded whatever the outcome.
QueryReply ListGroup(CameraSession& session, std::string_view group, ExchangeProgress progress) {
    QueryReply result{CameraGetOutcome::Failed};
    ReplyBuffer reply(result.storage);
    result.outcome = CameraGet(session, ListPath(session.device, group), reply, progress);
    result.size = reply.Size();
    return result;
}

// kConnectOrHttps moves the bar on either transport; kConnectOnly only once a TCP connection is
// made.
constexpr ExchangeProgress kConnectOrHttps{true, true};
constexpr ExchangeProgress kConnectOnly{true, false};

} // namespace

CameraAddressChoice ChooseCameraAddress(const DeviceRecord& device, HostNetwork& hostNetwork,
                                        HostNetState& hostState, int primaryTries) {
    // Clears a reply left by an earlier probe, so that only this check's probes count.
    hostState.EchoReplied = 0;
    const std::string primary = FormatIpv4(device.IpAddress);
    for (int attempt = 0; attempt < primaryTries; ++attempt) {
        EchoProbe(hostNetwork, hostState, primary);
        if (hostState.EchoReplied == 1)
            return CameraAddressChoice::Primary;
    }
    // For example, with HeaderVersion "02", a primary address silent for three tries and
    // AutoIpAddress answering on its second try, the result is LinkLocal. With any other
    // HeaderVersion the result is None and AutoIpAddress is never probed.
    if (FieldEquals(device.HeaderVersion, "02") &&
        AnswersEcho(hostNetwork, hostState, device.AutoIpAddress))
        return CameraAddressChoice::LinkLocal;
    return CameraAddressChoice::None;
}

int CheckCameraLogin(CameraSession& session, HostNetwork& hostNetwork, HostNetState& hostState) {
    DeviceRecord& device = session.device;
    switch (ChooseCameraAddress(device, hostNetwork, hostState)) {
    case CameraAddressChoice::Primary:
        device.UsePrimaryAddress = 1;
        break;
    case CameraAddressChoice::LinkLocal:
        device.UsePrimaryAddress = 0;
        break;
    case CameraAddressChoice::None:
        // Returns before any HTTP request is made.
        return kStreamUnreachable;
    }

    // The Bonjour listing only tests the password: its text is ignored and the progress bar does
    // not move.
    switch (ListGroup(session, kBonjourGroup, {}).outcome) {
    case CameraGetOutcome::Failed:
        return kStreamUnreachable;
    case CameraGetOutcome::Unauthorized:
        return kStreamUnauthorized;
    case CameraGetOutcome::Ok:
        break;
    }
    return QueryStreamMode(session);
}

int QueryFirmwareVersion(CameraSession& session) {
    const QueryReply reply = ListGroup(session, kFirmwareGroup, kConnectOrHttps);
    if (reply.outcome != CameraGetOutcome::Ok)
        return -1;
    // A substring match, so any value that begins with 6 counts as firmware 6.
    return ReplyContains(reply.Text(), "Properties.Firmware.Version=6") ? 6 : 1;
}

int QueryStreamMode(CameraSession& session) {
    const int firmware = QueryFirmwareVersion(session);
    if (firmware == -1)
        return kStreamUnreachable;
    // Firmware 6 needs no second exchange.
    if (firmware == 6)
        return kStreamProfiles;
    const QueryReply reply = ListGroup(session, kAppearance3Group, kConnectOnly);
    if (reply.outcome != CameraGetOutcome::Ok)
        return kStreamUnreachable;
    // For example, a reply holding "Image.I0.Appearance3.Enabled=no" gives kStreamMpeg4 (2);
    // "=yes", or no such line in the first 1024 bytes, gives kStreamMpQvga (1).
    return ReplyContains(reply.Text(), "Image.I0.Appearance3.Enabled=no") ? kStreamMpeg4
                                                                          : kStreamMpQvga;
}

int QueryProfileEnabled(CameraSession& session, int profile) {
    const QueryReply reply = ListGroup(session, ProfileEnabledGroup(profile), kConnectOrHttps);
    if (reply.outcome != CameraGetOutcome::Ok)
        return -1;
    // "yes" anywhere in the kept bytes counts, not just in the value of the Enabled line.
    return ReplyContains(reply.Text(), "yes") ? 1 : 0;
}

} // namespace seekmark
