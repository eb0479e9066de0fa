#pragma once
// The wireless form as plain data: what the camera's current settings put into it, what picking
// a survey row changes, and which controls each security mode and network type shows.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/device_table.h"
#include "wireless/survey_parser.h"

namespace seekmark {

// The item indexes of the form's choice lists; -1 is a list without a selection, as every list
// is until the camera's settings are read.
inline constexpr int kModeInfrastructure = 0; // cbMode: "Infrastructure", "Adhoc"
inline constexpr int kModeAdhoc = 1;
inline constexpr int kChannelAuto = 0; // cbChannel: "AUTO", then channels 1 to 14 at their number
inline constexpr int kChannelItems = 15;
inline constexpr int kSecurityNone = 0; // cbSecurity: "None", "WEP", "WPA_PSK/WPA2_PSK"
inline constexpr int kSecurityWep = 1;
inline constexpr int kSecurityWpa = 2;
inline constexpr int kWpaModeAes = 0; // cbWPAMode: "AES CCMP", "TKIP"
inline constexpr int kWpaModeTkip = 1;
inline constexpr int kAuthOpen = 0; // cbAuth: "Open System", "Shared Key"
inline constexpr int kAuthShared = 1;
inline constexpr int kDefaultKeyItems = 4; // cbDefaultKey: "1" to "4"

// What the wireless form holds. The window copies its widgets in and out of this.
struct WirelessForm {
    std::string ssid, bssid;                      // edSSID, edBSSID
    int mode = -1, channel = -1, security = -1;   // cbMode, cbChannel, cbSecurity
    int wpaMode = -1, auth = -1, defaultKey = -1; // cbWPAMode, cbAuth, cbDefaultKey
    std::string key, wpa;                         // edKey (the default key's), edWPA
    std::string wpaMethod, cipherMode;            // hidden edWPAMETHOD, edCIPHERMODE
    bool bssidTyped = false; // edBSSID was edited by the user, not filled from a survey or camera
    // The camera's stored keys exactly as its reply held them, however long: the key fields and
    // the device table hold them cut to what they show, and an unedited key field sends back
    // these bytes, never the cut ones. Nothing where the reply named no such key.
    std::array<std::optional<std::string>, kDefaultKeyItems> wepKeysAsRead;
    std::optional<std::string> wpaAsRead;
};

// Reads the reply to "list&group=Network.Wireless" into the form and the camera's four stored
// WEP keys. Reading starts at the first "Network" (at the start if there is none). On each line,
// "Network.Wireless.ESSID=" sets the SSID; then the first other known key the line contains
// decides what it sets; values are cut to the length each key allows and compared exactly,
// case included. A WEP key longer than 26 characters is stored cut to 26, the most its slot
// holds; the keys as the reply held them go to wepKeysAsRead and wpaAsRead, uncut. A channel or
// active-key value that is not a decimal number of the list's range leaves that list as it was.
// Fields no line mentions keep their contents; the caller empties the SSID and BSSID before the
// survey is read.
void ApplyWirelessSettingsReply(std::string_view reply, WirelessForm& form, DeviceRecord& device);

// The WEP key of the default key index as the camera stored it: key 2, 3 or 4 for items 1 to 3,
// key 1 for item 0 or no selection. edKey shows it after a survey and when the default key
// changes.
std::string StoredWepKey(const DeviceRecord& device, int defaultKeyIndex);

// Which of the security mode's controls are shown. The WEP and WPA sets share two rows, so at
// most one is visible.
struct SecurityControls {
    bool wep = false;          // lbAuth, cbAuth, lbWEB, cbDefaultKey, edKey
    bool wpa = false;          // lbWPAMode, cbWPAMode, lbWPA, edWPA
    bool hint = false;         // lbHint
    std::string_view hintText; // lbHint's text when shown
};
inline constexpr std::string_view kWepKeyHint = "(HEX: 10 or 26 Digits; ASCII: 5 or 13 Digits)";
inline constexpr std::string_view kWpaKeyHint = "(ASCII: 8~63 Digits; HEX: 64 Digits)";

// The controls for a cbSecurity index: None hides both sets and the hint, WEP shows the WEP set,
// any other index the WPA set. Without a selection nothing changes (no value).
std::optional<SecurityControls> SecurityControlsFor(int security);

// The network type rule: Infrastructure sets the channel to "AUTO" and locks it; any other type,
// or none, keeps the channel. Returns whether cbChannel is enabled.
bool ApplyNetworkTypeRule(WirelessForm& form);

// Picking a survey row: BSSID, SSID, the network type (exactly "Infrastructure" or Adhoc), the
// security mode (exactly "Off" None, exactly "WEP" WEP, else WPA), and the hidden method and
// cipher mode, emptied for rows without them; then the network type rule. Channel, keys,
// authentication and WPA mode are not taken from the row.
void ApplySurveyRow(const SurveyRow& row, WirelessForm& form);

} // namespace seekmark
