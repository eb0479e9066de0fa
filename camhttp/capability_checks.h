#pragma once
// The capability checks run on a camera before its LAN settings are submitted and before its
// live view starts: can it be reached and does it take the password, which firmware generation
// it runs, and which stream it offers.

#include "camhttp/camera_get.h"
#include "hostnet/hostnet_state.h"
#include "platform/host_network.h"

namespace seekmark {

// The results of CheckCameraLogin and QueryStreamMode (`StreamMode`).
inline constexpr int kStreamUnreachable = -1; // unreachable, or an exchange failed
inline constexpr int kStreamUnauthorized = 0; // the password was refused
inline constexpr int kStreamMpQvga = 1;       // firmware other than 6, Appearance3 not "no"
inline constexpr int kStreamMpeg4 = 2;        // firmware other than 6, Appearance3 "no"
inline constexpr int kStreamProfiles = 6;     // firmware 6: numbered stream profiles

// Echo requests sent to each of the camera's addresses before it counts as unreachable.
inline constexpr int kLoginEchoAttempts = 3;

// Up to kLoginEchoAttempts echo requests to `address`, stopping at the first reply; whether one
// came.
bool AnswersEcho(HostNetwork& hostNetwork, HostNetState& hostState, Ipv4 address);

// Which of a camera's addresses answers echo requests, asked in this order: IpAddress (up to
// `primaryTries` requests), then, for the firmware that has a link-local address (HeaderVersion
// "02"), AutoIpAddress (up to kLoginEchoAttempts). Every flow that opens a conversation with a
// camera chooses its address here.
enum class CameraAddressChoice {
    Primary,   // IpAddress answered
    LinkLocal, // only AutoIpAddress answered
    None,      // neither answered (a camera without a link-local address: IpAddress did not)
};
CameraAddressChoice ChooseCameraAddress(const DeviceRecord& device, HostNetwork& hostNetwork,
                                        HostNetState& hostState,
                                        int primaryTries = kLoginEchoAttempts);

// Finds an address of the camera that answers echo requests (ChooseCameraAddress) and records
// it in UsePrimaryAddress. Then lists
// Network.Bonjour.Enabled: Failed gives -1, Unauthorized 0, otherwise the result of
// QueryStreamMode. An unreachable camera gets no HTTP request at all.
int CheckCameraLogin(CameraSession& session, HostNetwork& hostNetwork, HostNetState& hostState);

// -1 failed or unauthorized; 6 when the reply carries "Properties.Firmware.Version=6" (so any
// 6.x); 1 otherwise. Moves the progress bar once connected or once HTTPS returned.
int QueryFirmwareVersion(CameraSession& session);

// QueryFirmwareVersion's -1 or 6 as they are; otherwise 2 when Image.I0.Appearance3.Enabled is
// reported "no", 1 when not, -1 when that exchange fails or is refused.
int QueryStreamMode(CameraSession& session);

// -1 failed or unauthorized; 1 when the reply to the list of Image.I0.Appearance<n>.Enabled holds
// "yes" anywhere; 0 otherwise.
int QueryProfileEnabled(CameraSession& session, int profile);

} // namespace seekmark
