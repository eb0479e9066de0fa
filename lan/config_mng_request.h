#pragma once
// The form post "POST /goform/ConfigMng" by which cameras with InfoVersion "10" take their LAN
// settings and password. It is sent on a fresh TCP connection to port 80; the first line of the
// answer is read (lan_operations.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/ipv4.h"

namespace seekmark {

// The camera reads the request into a buffer of this size: the whole text stays below it.
inline constexpr std::size_t kConfigMngRequestLimit = 512;

// What the LAN page holds when Submit is pressed. Addresses are in network order, as the device
// records hold them.
struct ConfigMngInput {
    std::string userName, password; // edUserName, edPass: the Authorization item
    bool staticIp = false;          // rbStatic (false: rbDHCP, and no addresses are sent)
    Ipv4 ip = 0, mask = 0, gateway = 0, dns1 = 0, dns2 = 0;
    std::int32_t networkType = 0;     // the camera's NetworkType; 2 adds "&NetStatus=1"
    bool changePassword = false;      // ckModify
    std::string newName, newPassword; // edNewName, edNewPassword1: usr and paswd when changing
};

// Why the request cannot carry these settings, as a message for the user, or nothing when it
// can. The usr and paswd values travel unescaped and the camera form-decodes the body, so a value
// holding '&', '+', '%', '=', ';', '#', a blank or a control byte would reach the camera as a
// different user name or password (or as extra items): such a value is refused, naming the
// characters. A request of kConfigMngRequestLimit bytes or more is refused too.
std::optional<std::string> ConfigMngRefusal(const ConfigMngInput& input);

// The request text: "POST /goform/ConfigMng HTTP/1.1", an empty header block, then the body
// "Authorization=<Base64 of user:password>", "&IPType=1" with IPAddr, Gateway, Netmask, DNS1 and
// DNS2 in dotted form (or "&IPType=0" alone), "&NetStatus=1" for a wireless-attached camera,
// "&usr=..&paswd=.." (the new name and password when changing, else the current ones) and
// "&Submit=Submit" with CR LF. Call it only for input ConfigMngRefusal accepts.
std::string BuildConfigMngRequest(const ConfigMngInput& input);

} // namespace seekmark
