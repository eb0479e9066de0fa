/*
 * Reads the camera's reply listing its wireless settings into a WirelessForm, plus the four stored
 * WEP keys into a DeviceRecord. Each reply line is matched against the ESSID key and then against
 * the kKeys table, and Apply turns the matched value into a list index or text. The remaining
 * functions serve the window. StoredWepKey picks the stored key for a default-key item, and
 * SecurityControlsFor chooses which controls are shown. ApplySurveyRow fills the form from a
 * survey row and ends with ApplyNetworkTypeRule, which may overwrite the channel.
 */
#include "wireless/wireless_settings.h"

#include <charconv>
#include <cstddef>

#include "base/fixed_text.h"
#include "camhttp/http_requests.h"

namespace seekmark {

namespace {

// A value made of decimal digits only; anything else (blanks, signs, "auto", an empty value, a
// number too large) is no number.
std::optional<unsigned> DecimalNumber(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    // from_chars into an unsigned rejects a leading sign or blank, and next != end rejects
    // trailing text. So "6" gives 6, while "6a" and "-6" give nothing, and a value beyond unsigned
    // range fails with result_out_of_range.
    const auto [next, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || next != end)
        return std::nullopt;
    return value;
}

// Keep WepKey1 to WepKey4 consecutive and in this order: the reply reader tests keys by that range
// and indexes wepKeysAsRead by their distance from WepKey1.
enum class Key {
    Bssid,
    Mode,
    Channel,
    SecurityMode,
    WpaSecurityMode,
    Authentication,
    ActiveKey,
    WepKey1,
    WepKey2,
    WepKey3,
    WepKey4,
    WpaKey,
    WpaMethod,
};

// maxLength caps the value handed to Apply, so each comparison there sees at most that many
// characters of the reply.
struct KnownKey {
    std::string_view text;
    std::size_t maxLength;
    Key key;
};

// In the order they are tried on a line: the first one a line contains decides.
constexpr KnownKey kKeys[] = {
    {"Network.Wireless.BSSID=", 32, Key::Bssid},
    {"Network.Wireless.Mode=", 32, Key::Mode},
    {"Network.Wireless.Channel=", 32, Key::Channel},
    {"Network.Wireless.SecurityMode=", 32, Key::SecurityMode},
    {"Network.Wireless.W0.SecurityMode=", 34, Key::WpaSecurityMode},
    {"Network.Wireless.WEP.Authentication=", 32, Key::Authentication},
    {"Network.Wireless.WEP.ActiveKey=", 32, Key::ActiveKey},
    {"Network.Wireless.WEP.Key1=", 32, Key::WepKey1},
    {"Network.Wireless.WEP.Key2=", 32, Key::WepKey2},
    {"Network.Wireless.WEP.Key3=", 32, Key::WepKey3},
    {"Network.Wireless.WEP.Key4=", 32, Key::WepKey4},
    {"Network.Wireless.W0.Key=", 64, Key::WpaKey},
    {"Network.Wireless.W0.Method=", 10, Key::WpaMethod},
};

constexpr std::string_view kEssidKey = "Network.Wireless.ESSID=";
constexpr std::size_t kEssidLength = 32;

// The text after `key` where the line holds it, at most `maxLength` characters.
std::optional<std::string_view> ValueAfter(std::string_view line, std::string_view key,
                                           std::size_t maxLength) {
    // The key may stand anywhere in the line, not only at its start. Passing npos as maxLength
    // returns the whole rest, so "Network.Wireless.Channel=11" gives "11".
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    return line.substr(at + key.size(), maxLength);
}

// The slot keeps its terminator: 26 characters at most.
template <std::size_t N> void StoreKey(char (&slot)[N], std::string_view value) {
    SetFieldText(slot, value.substr(0, N - 1));
}

void Apply(Key key, std::string_view value, WirelessForm& form, DeviceRecord& device) {
    switch (key) {
    case Key::Bssid:
        // A BSSID read from the camera counts as filled, not typed by the user.
        form.bssid = value;
        form.bssidTyped = false;
        break;
    case Key::Mode:
        // Only exactly "ad-hoc" picks Adhoc; "managed" or any other text picks Infrastructure.
        form.mode = value == "ad-hoc" ? kModeAdhoc : kModeInfrastructure;
        break;
    case Key::Channel:
        // "auto" picks item 0, and a number below kChannelItems picks the item at that number:
        // "11" gives 11, "0" also gives AUTO. "15" or "11a" leave the channel as it was.
        if (value == "auto") {
            form.channel = kChannelAuto;
        } else if (const auto n = DecimalNumber(value); n && *n < unsigned{kChannelItems}) {
            form.channel = static_cast<int>(*n);
        }
        break;
    case Key::SecurityMode:
        // Only exact "none" and "wep" are matched; any other value, "wpa-psk" included, selects
        // WPA.
        form.security = value == "none"  ? kSecurityNone
                        : value == "wep" ? kSecurityWep
                                         : kSecurityWpa;
        break;
    case Key::WpaSecurityMode:
        form.wpaMode = value == "TKIP" ? kWpaModeTkip : kWpaModeAes;
        break;
    case Key::Authentication:
        form.auth = value == "open" ? kAuthOpen : kAuthShared;
        break;
    case Key::ActiveKey:
        // "1" to "4" map to items 0 to 3, so "3" gives 2; "0", "5" and non-numbers leave the list
        // as it was.
        if (const auto n = DecimalNumber(value); n && *n >= 1 && *n <= unsigned{kDefaultKeyItems})
            form.defaultKey = static_cast<int>(*n) - 1;
        break;
    case Key::WepKey1:
        // WEP keys are stored in the device record, not the form; the form keeps their uncut text
        // in wepKeysAsRead.
        StoreKey(device.WepKey1, value);
        break;
    case Key::WepKey2:
        StoreKey(device.WepKey2, value);
        break;
    case Key::WepKey3:
        StoreKey(device.WepKey3, value);
        break;
    case Key::WepKey4:
        StoreKey(device.WepKey4, value);
        break;
    case Key::WpaKey:
        form.wpa = value;
        break;
    case Key::WpaMethod:
        form.wpaMethod = value;
        break;
    }
}

} // namespace

// A line can set the SSID and also one other key. The break stops at the first table entry the
// line contains. The uncut value is looked up again with no length cap so that the exact reply
// bytes are kept.
void ApplyWirelessSettingsReply(std::string_view reply, WirelessForm& form, DeviceRecord& device) {
    const std::size_t start = reply.find("Network");
    if (start != std::string_view::npos)
        reply.remove_prefix(start);
    for (const std::string_view line : SplitReplyLines(reply)) {
        if (const auto ssid = ValueAfter(line, kEssidKey, kEssidLength))
            form.ssid = *ssid;
        for (const KnownKey& known : kKeys) {
            if (const auto value = ValueAfter(line, known.text, known.maxLength)) {
                Apply(known.key, *value, form, device);
                const auto whole = ValueAfter(line, known.text, std::string_view::npos);
                // whole always holds a value here because the same key was just found in this
                // line. For example, WepKey3 lands at index 2.
                if (known.key == Key::WpaKey)
                    form.wpaAsRead = std::string(*whole);
                else if (known.key >= Key::WepKey1 && known.key <= Key::WepKey4)
                    form.wepKeysAsRead[static_cast<std::size_t>(known.key) -
                                       static_cast<std::size_t>(Key::WepKey1)] =
                        std::string(*whole);
                break;
            }
        }
    }
}

// Items 1 to 3 select keys 2 to 4; item 0, -1 and any other out-of-range index fall back to key 1.
std::string StoredWepKey(const DeviceRecord& device, int defaultKeyIndex) {
    switch (defaultKeyIndex) {
    case 1:
        return std::string(FieldText(device.WepKey2));
    case 2:
        return std::string(FieldText(device.WepKey3));
    case 3:
        return std::string(FieldText(device.WepKey4));
    default:
        return std::string(FieldText(device.WepKey1));
    }
}

// -1 (or any negative) gives no value; 0 hides everything. 1 shows the WEP set with its hint, and
// 2 or any larger index shows the WPA set with its hint.
std::optional<SecurityControls> SecurityControlsFor(int security) {
    if (security < 0)
        return std::nullopt;
    if (security == kSecurityNone)
        return SecurityControls{};
    if (security == kSecurityWep)
        return SecurityControls{true, false, true, kWepKeyHint};
    return SecurityControls{false, true, true, kWpaKeyHint};
}

// Mode 0 sets the channel to item 0 and returns false; mode 1 or -1 leaves the channel and returns
// true.
bool ApplyNetworkTypeRule(WirelessForm& form) {
    if (form.mode != kModeInfrastructure)
        return true;
    form.channel = kChannelAuto;
    return false;
}

// The mode matches only exactly "Infrastructure", so any other text, empty included, gives Adhoc.
// The rule runs last, so an Infrastructure row forces the channel to AUTO, and its return value is
// dropped.
void ApplySurveyRow(const SurveyRow& row, WirelessForm& form) {
    form.bssid = row.bssid;
    form.bssidTyped = false;
    form.ssid = row.ssid;
    form.mode = row.mode == "Infrastructure" ? kModeInfrastructure : kModeAdhoc;
    form.security = row.encryption == "Off"   ? kSecurityNone
                    : row.encryption == "WEP" ? kSecurityWep
                                              : kSecurityWpa;
    form.wpaMethod = row.wpaMethod;
    form.cipherMode = row.cipherMode;
    ApplyNetworkTypeRule(form);
}

} // namespace seekmark
