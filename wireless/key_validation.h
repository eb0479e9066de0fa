#pragma once
// The key check " >>" makes before the interface settings are read.

#include <string_view>

namespace seekmark {

enum class KeyCheck { Ok, WepFormatError, WpaFormatError };

inline constexpr std::string_view kWepKeyFormatError = "WEP Key format error";
inline constexpr std::string_view kWpaKeyFormatError = "WPA Key format error";

// Checks the key of the chosen security mode (a cbSecurity index) as the field holds it, also
// when that is the stored key read from the camera. WEP: 5 or 13 characters of any kind, or 10
// or 26 hexadecimal digits. WPA: 8 to 63 characters of any kind, or 64 hexadecimal digits.
// None, or no selection, checks nothing.
KeyCheck ValidateWirelessKey(int security, std::string_view wepKey, std::string_view wpaKey);

// The message for a failed check ("WEP Key format error" or "WPA Key format error"); empty for Ok.
std::string_view KeyCheckMessage(KeyCheck check);

} // namespace seekmark
