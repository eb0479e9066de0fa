#pragma once
// The one update request that carries the wireless form and the interface page to the camera.

#include <cstddef>
#include <optional>
#include <string>

#include "camhttp/http_requests.h"
#include "wireless/wireless_settings.h"

namespace seekmark {

// Each item is formatted into 256 bytes and the whole path into 1024, terminators included.
inline constexpr std::size_t kUpdateItemLimit = 255;
inline constexpr std::size_t kUpdatePathLimit = 1023;

// Everything "Submit" on the interface page sends.
struct WirelessUpdateInput {
    WirelessForm form;
    bool dhcp = false;                         // sbWDHCP selected (else Static IP)
    std::string ipText, maskText, gatewayText; // edWIP, edWMask, edWGateway: dotted texts
    CgiDialect dialect = CgiDialect::Param;    // DialectOf(the camera)
};

struct WirelessUpdateBuild {
    std::string parameters; // the items, each beginning with "&"
    std::string path;       // "/config.cgi?action=update" or "/param.cgi?action=update", then them
    // Set when the settings cannot be sent as they are: a message for the user; parameters and
    // path are empty then and nothing may be sent.
    std::optional<std::string> refusal;
};

// The items in the camera's order: ESSID (escaped), BSSID, Mode, Channel, SecurityMode,
// W0.SecurityMode, W0.Method and a second W0.SecurityMode with the cipher mode (each only when
// not empty), WEP Authentication, ActiveKey, the default key's Key<n> (escaped),
// GenerationMethod (ASCII for a key of 5 or 13 characters, else manual), W0.Key (escaped, '"'
// too), BootProto, the three manual addresses and InterfaceSelectMode=auto. Every item goes out
// whatever the security mode and boot protocol. A default key without a selection counts as key
// 1, as the key field shows it.
//
// Refused, never cut or re-encoded: a network type, channel or security mode without a selection;
// an escaped value (SSID, keys) holding a control character (it would break the request line); an
// item sent unescaped (BSSID, WPA method, cipher mode, the three addresses) holding '&', '=', '#',
// '?', a blank or a control character, wherever it came from (typed, the survey, the camera's
// settings), with a message naming the network by its SSID; an item longer than kUpdateItemLimit
// or a path longer than kUpdatePathLimit. The refusal is UTF-8 text.
WirelessUpdateBuild BuildWirelessUpdateParameters(const WirelessUpdateInput& input);

} // namespace seekmark
