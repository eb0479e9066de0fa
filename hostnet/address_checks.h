#pragma once
// The address checks the LAN page, the wireless interface page and the batch's plan checks make
// before anything is sent: a value that may be sent, and when the address-in-use probe is worth a
// question.

#include <cstdint>

#include "base/ipv4.h"

namespace seekmark {

// An address control (or a plan's value, never blank) can be sent unless it is blank or reads
// 0.0.0.0 ("The data is invalid!").
inline bool IsUsableAddress(bool controlBlank, std::uint32_t controlValue) {
    return !controlBlank && controlValue != 0;
}

// Whether to ask "The IP address is in used, continue?": only when a host answered the probe for
// the entered address (a control value, first octet most significant) and that address is not the
// camera's current one, which the camera itself answers for.
inline bool AskAddressInUse(bool hostAnswered, std::uint32_t enteredValue, Ipv4 cameraIpAddress) {
    return hostAnswered && Ipv4FromHostValue(enteredValue) != cameraIpAddress;
}

} // namespace seekmark
