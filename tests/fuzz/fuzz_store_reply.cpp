// Any datagram a hostile or broken camera may send to the search socket.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "discovery/device_table.h"

namespace {
seekmark::DeviceTables& Tables() {
    static seekmark::DeviceTables tables;
    return tables;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The receiver never takes more than its 1024-byte buffer, zero-filled before each receive.
    if (size > seekmark::kDiscoveryBufferSize)
        return -1;
    std::array<std::uint8_t, seekmark::kDiscoveryBufferSize> buffer{};
    if (size > 0)
        std::memcpy(buffer.data(), data, size);

    auto& t = Tables();
    if (t.DeviceCount >= seekmark::kMaxDevices)
        t.DeviceCount = 0;
    if (const auto k = seekmark::StoreReply(t, buffer)) {
        if (*k != t.DeviceCount)
            __builtin_trap();
        ++t.DeviceCount;
        const auto& d = t.SearchDeviceTable[*k];
        if (seekmark::DeviceTitleOf(d).size() > sizeof d.DeviceTitle)
            __builtin_trap();
        std::vector<std::string> rows;
        for (int i = 0; i < t.DeviceCount; ++i)
            rows.push_back(seekmark::FormatMac(t.SearchDeviceTable[i].MacAddress));
        seekmark::SyncDeviceTable(t, rows);
        if (std::memcmp(t.DeviceTable[*k].MacAddress, d.MacAddress, 6) != 0)
            __builtin_trap();
    }
    return 0;
}
