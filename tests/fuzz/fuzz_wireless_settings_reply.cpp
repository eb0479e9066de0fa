// Any reply a camera may send to the wireless settings read: the form keeps to its lists and
// caps, and the stored WEP keys keep their terminators.
#include <cstdint>
#include <string_view>

#include "discovery/device_table.h"
#include "wireless/wireless_settings.h"

namespace {

// Any capped text must fit its cap and hold no line break.
void CheckText(const std::string& value, std::size_t cap) {
    if (value.size() > cap || value.find_first_of("\r\n") != std::string::npos)
        __builtin_trap();
}

// Besides 0..items-1, -1 is accepted; with 2 items, mode may be -1, 0 or 1.
void CheckIndex(int index, int items) {
    if (index < -1 || index >= items)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return -1;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);

    seekmark::WirelessForm form;
    // Seeded values show what the reply may change: cipherMode must stay "untouched", and ssid may
    // leave "before" only when the ESSID key appears.
    form.cipherMode = "untouched";
    form.ssid = "before";
    seekmark::DeviceRecord device{};
    seekmark::ApplyWirelessSettingsReply(reply, form, device);

    CheckIndex(form.mode, 2);
    CheckIndex(form.channel, seekmark::kChannelItems);
    CheckIndex(form.security, 3);
    CheckIndex(form.wpaMode, 2);
    CheckIndex(form.auth, 2);
    CheckIndex(form.defaultKey, seekmark::kDefaultKeyItems);
    CheckText(form.ssid, 32);
    CheckText(form.bssid, 32);
    CheckText(form.wpa, 64);
    CheckText(form.wpaMethod, 10);
    // Reading a reply must never mark the BSSID as typed.
    if (form.cipherMode != "untouched" || form.bssidTyped)
        __builtin_trap();
    if (reply.find("Network.Wireless.ESSID=") == std::string_view::npos && form.ssid != "before")
        __builtin_trap();
    // Byte 26 of each WEP key slot must stay NUL, so a 26-character key keeps its terminator.
    for (const char* slot : {device.WepKey1, device.WepKey2, device.WepKey3, device.WepKey4})
        if (slot[26] != '\0')
            __builtin_trap();
    // Indexes -1 and 0 lie outside the four slots and are probed too; no stored key may come back
    // longer than 26.
    for (int index = -1; index <= 4; ++index)
        if (seekmark::StoredWepKey(device, index).size() > 26)
            __builtin_trap();
    return 0;
}
