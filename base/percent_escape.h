#pragma once
// The escaping the camera expects for a password in the LAN set packet and for the SSID and keys
// of the wireless update.

#include <string>
#include <string_view>

namespace seekmark {

// Writes each blank, '*', '#', '%', '<', '>', '&', '+' and ';' and each byte of 0x80 or more as
// '%' and two upper-case hex digits ("%26" for '&'); with `escapeDoubleQuote` a '"' too ("%22"),
// as the WPA key needs. Every other byte, '=' and control bytes included, is copied: callers that
// put the result into a request line refuse control bytes themselves.
std::string PercentEscape(std::string_view text, bool escapeDoubleQuote = false);

} // namespace seekmark
