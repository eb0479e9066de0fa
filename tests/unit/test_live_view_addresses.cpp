// The stream and web-page addresses of a camera, and which address the browser is sent to.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "base/fixed_text.h"
#include "liveview/live_view_addresses.h"
#include "tests/unit/test_hostnet_fake.h"

namespace seekmark {
namespace {

using testing_hostnet::Addr;
using testing_hostnet::FakeHostNetwork;

// Each row pairs a mode and profile with the expected address. For mode 6, profiles 1 and 9 give a
// path while 0 and 10 give an empty string. Mode 0 and a negative mode also give an empty string.
TEST(RtspAddress, OnePathPerStreamFamily) {
    struct Case {
        int mode;
        int profile;
        const char* address;
    };
    const Case cases[] = {
        {1, 0, "rtsp://10.0.0.5:554/mpqvga"},
        {2, 0, "rtsp://10.0.0.5:554/mpeg4/media.amp?resolution=1024x768"},
        {6, 9, "rtsp://10.0.0.5:554/media.amp?streamprofile=profile9"},
        {6, 1, "rtsp://10.0.0.5:554/media.amp?streamprofile=profile1"},
        {6, 0, ""},
        {6, 10, ""},
        {0, 0, ""},
        {-1, 0, ""},
    };
    for (const Case& c : cases) {
        // Tags a failing row as "mode/profile", e.g. "6/10", since the loop has no other row
        // identity.
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.profile);
        EXPECT_EQ(RtspAddress("10.0.0.5", c.mode, c.profile), c.address);
    }
}

// The record's address and link-local address stay fixed, and the rows vary only UsePrimaryAddress
// and the optional row address. With UsePrimaryAddress 1 the row address wins when present,
// otherwise the record's address does. With 0 the link-local address is picked and flagged, even
// when a row address exists.
TEST(LiveViewHost, LinkLocalWhenLastReachedThereElseTheRowElseTheRecord) {
    struct Case {
        const char* name;
        std::uint8_t usePrimary;
        std::optional<Ipv4> row;
        const char* host;
        bool linkLocal;
    };
    const Case cases[] = {
        {"row shown", 1, ParseIpv4("10.0.0.9"), "10.0.0.9", false},
        {"no row selected", 1, std::nullopt, "10.0.0.5", false},
        {"reached on link-local", 0, ParseIpv4("10.0.0.9"), "169.254.7.8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Value-initialised so every field a case leaves unset starts at zero.
        DeviceRecord device{};
        device.IpAddress = *ParseIpv4("10.0.0.5");
        device.AutoIpAddress = *ParseIpv4("169.254.7.8");
        device.UsePrimaryAddress = c.usePrimary;
        const LiveViewHost picked = PickLiveViewHost(device, c.row);
        EXPECT_EQ(picked.host, c.host);
        EXPECT_EQ(picked.linkLocal, c.linkLocal);
    }
}

// Sets only the four web-page fields; everything else stays zero from value-initialisation.
DeviceRecord Camera(const char* enabled, const char* scheme, std::uint16_t http,
                    std::uint16_t https) {
    DeviceRecord d{};
    SetFieldText(d.HttpsEnabled, enabled);
    SetFieldText(d.HttpsScheme, scheme);
    d.HttpPort = http;
    d.HttpsPort = https;
    return d;
}

// The rows expect https and the HTTPS port only when enabled is "yes" and the scheme is "https".
// Otherwise, including "no", empty text or an "http" scheme, the address uses http and the HTTP
// port. Port 40000 must come out as 40000.
TEST(WebPageAddress, SchemeAndPortAlwaysWritten) {
    struct Case {
        DeviceRecord device;
        const char* address;
    };
    const Case cases[] = {
        {Camera("yes", "https", 80, 8443), "https://192.168.1.10:8443"},
        {Camera("", "", 80, 8443), "http://192.168.1.10:80"},
        {Camera("yes", "http", 8080, 443), "http://192.168.1.10:8080"},
        {Camera("no", "https", 80, 443), "http://192.168.1.10:80"},
        {Camera("yes", "https", 80, 40000), "https://192.168.1.10:40000"}, // above 32767
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebPageAddress(c.device, "192.168.1.10"), c.address);
}

// Each row gives how the two addresses answer, then the expected target, warning flag, the
// UsePrimaryAddress value written back into the record, and the number of echo probes. With header
// version "01" and only the link-local address answering, the row expects the primary target, no
// warning and six probes, not the nine of "answers nowhere".
TEST(PickBrowserTarget, TheFirstAddressThatAnswersWins) {
    struct Case {
        const char* name;
        const char* headerVersion;
        bool primaryAnswers;
        bool linkLocalAnswers;
        const char* target;
        bool warning;
        int usePrimary;
        std::size_t probes;
    };
    const Case cases[] = {
        {"answers on its address", "02", true, true, "10.0.0.5", false, 1, 1},
        {"answers on its link-local address", "02", false, true, "169.254.9.9", true, 0, 7},
        {"answers nowhere", "02", false, false, "10.0.0.5", false, 1, 9},
        {"old firmware, silent", "01", false, true, "10.0.0.5", false, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRecord d{};
        d.IpAddress = Addr("10.0.0.5");
        d.AutoIpAddress = Addr("169.254.9.9");
        // Copies exactly two bytes with no terminator into HeaderVersion.
        std::memcpy(d.HeaderVersion, c.headerVersion, 2);
        FakeHostNetwork net;
        // Answers by destination: the record's primary address gets primaryAnswers, and any other
        // address gets linkLocalAnswers. A silent address reports zero replies and a nonzero
        // error.
        net.echoFor = [&](std::uint32_t to) {
            const bool answers = to == d.IpAddress ? c.primaryAnswers : c.linkLocalAnswers;
            return EchoResult{true, answers ? 1 : 0, answers ? 0 : 110};
        };
        HostNetState state;
        state.EchoReplied = 1;
        ::testing::internal::CaptureStdout(); // the probes' diagnostic lines
        // Output is captured just before this call and dropped just after, so only the returned
        // target and the call's effects on the record and the fake are checked.
        const BrowserTarget t = PickBrowserTarget(d, net, state);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(FormatIpv4(t.address), c.target);
        EXPECT_EQ(t.linkLocal, c.warning);
        // PickBrowserTarget writes the choice back into the record. Rows expect 0 only when the
        // camera answered on its link-local address.
        EXPECT_EQ(d.UsePrimaryAddress, c.usePrimary);
        // echoCalls holds one entry per probe the fake received.
        EXPECT_EQ(net.echoCalls.size(), c.probes);
    }
}

} // namespace
} // namespace seekmark
