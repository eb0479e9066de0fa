// The information panel's rules for each kind of camera.

#include <gtest/gtest.h>

#include <cstring>

#include "base/fixed_text.h"
#include "discovery/device_information.h"
#include "discovery/list_compare.h"

namespace seekmark {
namespace {

// Copies exactly two bytes of headerVersion, so no terminator reaches the record. It narrows
// `wireless` to one byte and gives every camera the same model text for the check below. Every
// other field stays zero from the value-initialisation.
DeviceRecord Camera(int networkType, const char* headerVersion, int wireless, int staticIp) {
    DeviceRecord d{};
    d.NetworkType = networkType;
    std::memcpy(d.HeaderVersion, headerVersion, 2);
    d.WirelessFeature = static_cast<std::uint8_t>(wireless);
    d.StaticIp = staticIp;
    SetFieldText(d.ModelName, "M-1");
    return d;
}

// Each row gives a record and the texts the panel must show; a null text means the optional must
// stay empty. For example, network type -1 turns every text to "N/A" and switches off live view,
// LAN and wireless alike.
TEST(DescribeDevice, PanelTextsAndActionsPerKindOfCamera) {
    struct Case {
        const char* name;
        DeviceRecord device;
        const char* network; // nullptr: left as it was
        const char* dhcp;
        const char* wifi;
        const char* connection;
        bool live, lan, wireless;
    };
    const Case cases[] = {
        {"wired, wireless-capable", Camera(1, "02", 1, 0), "Wired", "ON", "Enabled", nullptr, true,
         true, true},
        {"attached by WLAN", Camera(2, "02", 1, 1), "Wireless", "OFF", "Enabled", nullptr, true,
         false, true},
        {"ethernet only", Camera(1, "02", 0, 1), "Wired", "OFF", "Ethernet Only", nullptr, true,
         true, false},
        {"old firmware", Camera(1, "01", 1, 0), "Wired", "ON", "Firmware not supported", nullptr,
         true, true, false},
        {"undetermined attachment", Camera(-1, "02", 1, 0), "N/A", "N/A", "N/A", "N/A", false,
         false, false},
        {"other network type", Camera(7, "02", 1, 0), nullptr, "ON", "Enabled", nullptr, true,
         false, true},
        {"other wireless value", Camera(1, "02", 5, 0), "Wired", "ON", nullptr, nullptr, true, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceInformation info = DescribeDevice(c.device);
        EXPECT_EQ(info.model, "M-1");
        // A null `want` means the field must hold no value. The streamed *got is evaluated only
        // when the expectation fails, that is when a value is present, so it never dereferences an
        // empty optional.
        auto expectText = [](const std::optional<std::string>& got, const char* want) {
            if (want)
                EXPECT_EQ(got, std::optional<std::string>(want));
            else
                EXPECT_FALSE(got.has_value()) << *got;
        };
        expectText(info.network, c.network);
        expectText(info.dhcp, c.dhcp);
        expectText(info.wifi, c.wifi);
        expectText(info.connection, c.connection);
        EXPECT_EQ(info.liveView, c.live);
        EXPECT_EQ(info.lan, c.lan);
        EXPECT_EQ(info.wireless, c.wireless);
    }
}

// The id fills all ten bytes with no NUL, so the expected "ABCDEFGHIJ" shows it is read by length.
// While KovsEnabled is zero the panel shows "N/A" whatever the id holds.
TEST(DescribeDevice, KovsIdOnlyWhenEnabled) {
    DeviceRecord d = Camera(1, "02", 1, 0);
    std::memcpy(d.KovsId, "ABCDEFGHIJ", 10); // all ten used: no terminator
    EXPECT_EQ(DescribeDevice(d).kovs, "N/A");
    d.KovsEnabled = 1;
    EXPECT_EQ(DescribeDevice(d).kovs, "ABCDEFGHIJ");
}

TEST(ListCompare, ColumnsCompareAsTheirKindOfValue) {
    struct Case {
        int column;
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {0, "alpha", "Bravo", -1},
        {0, "CAM", "cam", 0},
        {0, "cam", "cam2", -1},
        {0, "[x]", "a", 1}, // '[' sorts after 'A'..'Z'
        {1, "10.0.0.5", "169.254.3.4", -1},
        {1, "169.254.3.4", "192.168.0.2", -1},
        {1, "9.0.0.1", "10.0.0.1", -1},
        {1, "255.0.0.1", "1.0.0.1", 1}, // unsigned
        {2, "80", "554", -1},
        {2, "554", "8080", -1},
        {2, "8080", "8080", 0},
        {3, "0A-00-00-00-00-01", "0a-00-00-00-00-02", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.a << " " << c.b);
        const int r = CompareListTexts(c.column, c.a, c.b);
        // (r > 0) - (r < 0) reduces any result to -1, 0 or 1, so only the sign is checked. The
        // call with `true` must give the opposite sign, and zero stays zero.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        const int flipped = CompareListTexts(c.column, c.a, c.b, true);
        EXPECT_EQ((flipped > 0) - (flipped < 0), -c.sign);
    }
}

} // namespace
} // namespace seekmark
