#pragma once
// The wireless side of a camera with the wireless feature: its parameters, its site survey, and
// how a wireless update makes it join the wireless network. Pure but for JoinWireless, which
// moves the camera's address in its namespace.
//
// Parameters (answered to list requests of the groups Network.Wireless and Network.Interface; a
// config's param.<Name> overrides each):
//   Network.Wireless.ESSID, BSSID, Mode (managed), Channel (auto), SecurityMode (none),
//   W0.SecurityMode (AES), W0.Method, W0.Key, WEP.Authentication (open), WEP.ActiveKey (1),
//   WEP.GenerationMethod (ASCII), WEP.Key1..Key4;
//   Network.Interface.I1.Link.BootProto (dhcp), I1.Manual.IPAddress, I1.Manual.SubnetMask,
//   I1.Manual.DefaultRouter (the wired settings), I1.Active.MACAddress (the wireless MAC,
//   upper-case, ':'-separated); Network.InterfaceSelectMode (wired).
//
// The survey, "/cgi-bin/test.cgi?action=get_ap_info" in both CGI dialects, lists each network
// the camera sees in 8 lines, or 6 without the last two:
//   MAC:<bssid> SSID:<essid> MODE:<mode> CHANNEL:<channel> ENCRYPTION:<encryption>
//   SIGNAL:<signal> WPAMETHOD:<method> CIPHERMODE:<cipher>
// each on a line of its own, CR LF after every line, the networks one after the other.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/camsim/camera_config.h"
#include "tools/camsim/namespace_address.h"

namespace seekmark::camsim {

class CgiStore;

inline constexpr std::string_view kSurveyScript = "/cgi-bin/test.cgi";
inline constexpr std::string_view kSurveyAction = "action=get_ap_info";

// The wireless parameters of a fresh camera with the wireless feature, in listing order.
std::vector<std::pair<std::string, std::string>> WirelessDefaults(const CameraConfig& camera);

// The survey reply's body.
std::string SurveyReply(const CameraConfig& camera);

// Whether an update of `name` concerns the wireless link: Network.Wireless.* and
// Network.Interface* (the interface settings and the interface selection mode).
bool IsWirelessParameter(std::string_view name);

// What the camera does with its wireless parameters after an update. It joins only when all of
// these hold, checked in this order, and `refusal` names the first that does not:
// - Network.InterfaceSelectMode is "auto" and Network.Wireless.ESSID is not empty;
// - its survey lists a network of that ESSID (exactly, case included), and, when
//   Network.Wireless.BSSID is not empty, one with that BSSID (letters in either case); without a
//   BSSID the first network of the ESSID is the one joined;
// - Network.Wireless.SecurityMode matches that network's ENCRYPTION: "none" an encryption of
//   "Off" or "None", "wep" one of "WEP", "wpa-psk" one that begins with "WPA" (letters in either
//   case);
// - the key is the network's (network_key; a network without one takes any key): with "wep" the
//   WEP key ActiveKey names (Network.Wireless.WEP.Key<n>), with "wpa-psk" Network.Wireless.W0.Key,
//   compared exactly; "none" takes no key;
// - with BootProto other than "dhcp", the manual address, mask and router are usable.
// It then comes up with DHCP or (BootProto "none") the manual address, mask and router.
struct WirelessPlan {
    std::string refusal; // empty: the camera joins
    std::string essid;
    std::string bssid; // of the network joined, as its survey lists it
    std::string boot_proto;
    bool dhcp = true;
    Ipv4 ip = 0;
    Ipv4 mask = 0;
    Ipv4 gateway = 0;
};
WirelessPlan PlanWireless(const CameraConfig& camera, const CgiStore& store);

// The camera on the wireless network: it announces its wireless MAC and network type 2, and with
// a fixed address holds that address (moved in its namespace); with DHCP it keeps its address
// and reports DHCP on.
AddressMove JoinWireless(CameraConfig& camera, const WirelessPlan& plan);

// "02:53:4D:90:00:01": the form the camera reports its MAC address in.
std::string UpperMac(const Mac& mac);

} // namespace seekmark::camsim
