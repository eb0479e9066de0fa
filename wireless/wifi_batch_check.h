#pragma once
// The dry run of a Wi-Fi batch, as pure logic: what a plan's camera would be sent, or why it is
// refused. A batch refuses what the single-camera wireless pages refuse, with their messages word
// for word ("WEP Key format error", "Please set the \"Interface Mode\" to \"Auto\" mode.", the
// update builder's refusals...), and what only a batch can find: a camera not listed, one whose
// firmware has no Wi-Fi, one whose survey does not show the planned network or shows it with
// another security. The update of a Ready row is built by the same code as the form's Submit,
// from the camera's own settings as its reads returned them, changed only where the plan names a
// value.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "camhttp/camera_get.h"
#include "discovery/device_table.h"
#include "lan/batch_check.h"
#include "lan/batch_result.h"
#include "wireless/wifi_batch_result.h"
#include "wireless/wifi_plan.h"

namespace seekmark {

// The rows of `plan`, in plan order, each Ready (to be read) or refused before anything goes to
// the network. Reasons, one per row, the first that applies:
// - "camera not found" (status NotFound): no listed camera has the MAC;
// - "MAC address also planned on line N" / "address A also planned on line N" (a plan made in
//   code; a plan file with either is refused whole by the parser);
// - "no Wi-Fi: the camera reports \"Ethernet Only\"" (or "Firmware not supported", "N/A"): its
//   discovery reply says its firmware has no wireless settings, as the information panel shows;
// - "Please set the \"Interface Mode\" to \"Auto\" mode.": interface mode wired, which the form's
//   Submit refuses (the update always sets Auto);
// - "The data is invalid! (IP address)" (subnet mask, gateway): a fixed address of 0.0.0.0;
// - "The user name / password / SSID / key / BSSID / WPA method / cipher cannot be sent: it is not
//   UTF-8 text or holds a character above U+00FF";
// - "WEP Key format error" / "WPA Key format error": the planned key fails the form's check;
// - "address A is in use by camera M": another listed camera reports the planned fixed address.
std::vector<WifiBatchRow> CheckWifiPlan(const WifiPlan& plan, std::span<const ListedCamera> listed,
                                        const BatchLogin& login);

// What the dry run read from one camera, as the single-camera wireless pages read it: the site
// survey, then the Network.Wireless group, then the Network.Interface group, at the address that
// answered echo, stopping at the first read that did not end Ok.
struct WifiCameraReads {
    CameraGetOutcome outcome = CameraGetOutcome::Ok; // of the first read not Ok, else Ok
    std::string failedRead; // "the site survey", "the wireless settings", "the interface settings"
    // No address of the camera is on the host's links: nothing was asked (the dry run refuses the
    // row with kBeyondRouter before this check).
    bool beyondRouter = false;
    std::string survey; // reply texts (status line and headers, or the HTTPS body)
    bool surveyMayBeCut = false;
    std::string wireless;
    std::string interfaceSettings;
    DeviceRecord device{};          // the record read, UsePrimaryAddress naming the address used
    std::int32_t useDigestAuth = 1; // as the last read left it
};

// A Ready row's check against what its camera returned, for `entry`, the row's plan line. The row
// takes what the camera reports (SSID, security, interface mode, wireless MAC) and is refused,
// the first that applies:
// - "Password is incorrect"; "Connect fail (the site survey)" and so on for the read that failed;
// - "does not see the network \"S\"" or "does not see the access point B of \"S\"", with the
//   networks its survey lists;
// - "the network \"S\" is <ENCRYPTION> in its survey, not <security> as planned" (the form's
//   reading of a survey row: "Off" none, "WEP" WEP, anything else WPA);
// - "it reports no wireless MAC address, which the WLAN test looks for";
// - the update builder's refusal, word for word; "The wireless settings are too long for the
//   camera's request." when the plain transport cannot carry them.
// Otherwise it stays Ready with its update: the survey network picked as the form picks a row
// (the planned BSSID's, else the strongest signal's), the planned security, key, addresses and
// the optional method, cipher and WEP key index; everything else (authentication, WPA mode, the
// keys of the other security, the channel of an ad-hoc network, with DHCP the manual addresses)
// exactly as the camera reported it.
void CheckWifiReads(WifiBatchRow& row, const WifiPlanEntry& entry, const WifiCameraReads& reads);

// The last check of a Ready row with a fixed address that is not the camera's own: `answered`
// says whether a host answers for it (the form's address probe). Answered: refused "address A is
// in use"; nothing (the probe could not tell): Ready, its detail kAddressNotChecked.
void CheckWifiAddress(WifiBatchRow& row, std::optional<bool> answered);

// Whether a row's planned address needs the probe: Ready, fixed, not the camera's current one.
bool WifiAddressNeedsProbe(const WifiBatchRow& row);

} // namespace seekmark
