/*
 * Checks a WEP or WPA key by length and, for the hexadecimal lengths, by its digits, picking the
 * check from the security index. Turns a failed check into its message.
 */
#include "wireless/key_validation.h"

#include <algorithm>

#include "wireless/wireless_settings.h"

namespace seekmark {

namespace {

bool IsHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

bool AllHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsHexDigit);
}

// For example, "12345abcde" (10 hexadecimal digits) passes and "12345abcdg" fails; 5 or 13
// characters pass whatever they hold.
bool ValidWepKey(std::string_view key) {
    switch (key.size()) {
    case 5:
    case 13:
        return true;
    case 10:
    case 26:
        return AllHex(key);
    default:
        return false;
    }
}

bool ValidWpaKey(std::string_view key) {
    // 64 characters must all be hexadecimal; 7 or 65 characters always fail.
    if (key.size() == 64)
        return AllHex(key);
    return key.size() >= 8 && key.size() <= 63;
}

} // namespace

KeyCheck ValidateWirelessKey(int security, std::string_view wepKey, std::string_view wpaKey) {
    // A negative index means no selection, and it passes.
    if (security < 0 || security == kSecurityNone)
        return KeyCheck::Ok;
    if (security == kSecurityWep)
        return ValidWepKey(wepKey) ? KeyCheck::Ok : KeyCheck::WepFormatError;
    // Every index other than none or WEP is checked as WPA.
    return ValidWpaKey(wpaKey) ? KeyCheck::Ok : KeyCheck::WpaFormatError;
}

std::string_view KeyCheckMessage(KeyCheck check) {
    switch (check) {
    case KeyCheck::WepFormatError:
        return kWepKeyFormatError;
    case KeyCheck::WpaFormatError:
        return kWpaKeyFormatError;
    case KeyCheck::Ok:
        break;
    }
    return {};
}

} // namespace seekmark
