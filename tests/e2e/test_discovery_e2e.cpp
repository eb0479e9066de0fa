// The discovery request on the wire and the replies of simulated cameras turned into device
// records, on a test network whose host has no default route.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <string>

#include "base/fixed_text.h"
#include "discovery/device_table.h"
#include "discovery/discovery_socket.h"
#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;

// What Discover hands back. It holds the tables filled from the replies, the address the socket
// set-up passed to showLocalAddress, and how often the bind hook ran. The first test expects one
// bind.
struct Found {
    DeviceTables tables;
    std::string shownAddress;
    int binds = 0;
};

// Opens the discovery socket as the search does, sends the request, and stores replies until
// `expected` cameras are in or three seconds have passed.
Found Discover(const testnet::TestNet& net, int expected) {
    // The whole search runs on a thread in the host namespace, so the socket binds, sends and
    // receives there. Found comes back to the caller by value.
    return net.RunInHost([expected] {
        Found found;
        std::array<std::uint8_t, kDiscoveryBufferSize> buffer{};
        UdpSocket socket;
        DiscoverySocketHooks hooks;
        // The local address is supplied instead of looked up. The test then checks that the same
        // text reaches showLocalAddress unchanged.
        hooks.getLocalAddress = [] { return std::string("10.77.0.1"); };
        hooks.showLocalAddress = [&found](const std::string& a) { found.shownAddress = a; };
        // Counts each bind and binds port 0, so the kernel chooses the local port. A count above
        // one would mean the set-up opened more than one socket.
        hooks.bind = [&found](UdpSocket& s) {
            ++found.binds;
            return s.Bind(0);
        };
        // Opening must come before sending. The same buffer serves the request and is then reused
        // for every reply.
        OpenDiscoverySocket(socket, buffer, hooks);
        socket.SetReceiveBufferSize(64000);
        SendDiscoveryRequests(socket, buffer);

        // The loop ends at whichever comes first: `expected` stored records or three seconds. Each
        // wait is capped at 200 ms, so the deadline is looked at no less often than that.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (found.tables.DeviceCount < expected && std::chrono::steady_clock::now() < deadline) {
            if (socket.WaitReadable(200) != WaitResult::Ready)
                continue;
            // Cleared before each receive so a shorter datagram leaves zeros past its end, not
            // bytes of an earlier reply. The Short camera's missing fields rely on this.
            buffer.fill(0);
            if (socket.Receive(buffer) < 0)
                continue;
            // The count grows only when StoreReply accepts the reply. A repeated camera therefore
            // does not add a second record.
            if (StoreReply(found.tables, buffer))
                ++found.tables.DeviceCount;
        }
        return found;
    });
}

// Scans only the first DeviceCount entries and returns the first whose title matches exactly, or
// nullptr when none does.
const DeviceRecord* ByTitle(const DeviceTables& t, std::string_view title) {
    for (int k = 0; k < t.DeviceCount; ++k)
        if (DeviceTitleOf(t.SearchDeviceTable[k]) == title)
            return &t.SearchDeviceTable[k];
    return nullptr;
}

using DiscoveryOnTheWire = testnet::NetworkTest;

// Three cameras: one on each of the host's two segments and one outside both. Discover waits for
// all three.
TEST_F(DiscoveryOnTheWire, RequestLeavesEveryInterfaceAndRepliesBecomeRecords) {
    {
        testnet::TestNetOptions options;
        options.second_segment = true;
        testnet::TestNet net(options);
        // The title fills 32 characters, so finding the record by the full text shows the title is
        // read back whole.
        const int alpha = net.AddCamera(testnet::CameraOptions()
                                            .Address("10.77.0.10/24")
                                            .LinkLocal("169.254.10.10")
                                            .Mac("02:53:4d:00:00:0a")
                                            .Set("title", "Alpha gate camera, long title 32")
                                            .Set("info_version", "5A")
                                            .Set("header_version", "02")
                                            .Set("network_type", "1")
                                            .Set("wireless", "1")
                                            .Set("kovs_enabled", "1")
                                            .Set("kovs_id", "KV00000001")
                                            .Set("https_enabled", "1")
                                            .Set("https_scheme", "https")
                                            .Set("https_port", "8443")
                                            .Set("dns1", "10.77.0.2")
                                            .Set("dhcp", "0"));
        const int bravo = net.AddCamera(testnet::CameraOptions()
                                            .Segment(1)
                                            .Address("10.78.0.20/24")
                                            .Mac("02:53:4d:00:00:14")
                                            .Set("title", "Bravo")
                                            .Set("info_version", "2x")
                                            .Set("header_version", "01")
                                            .Set("http_port", "8080")
                                            .Set("dhcp", "1"));
        // Outside every subnet of the host: it is heard only because it answers by broadcast.
        const int charlie = net.AddCamera(testnet::CameraOptions()
                                              .Address("192.168.5.30/24")
                                              .LinkLocal("169.254.30.30")
                                              .Mac("02:53:4d:00:00:1e")
                                              .Set("title", "charlie")
                                              .Set("info_version", "3C")
                                              .Set("network_type", "-1"));
        for (int c : {alpha, bravo, charlie})
            net.StartCamsim(c);

        const Found found = Discover(net, 3);
        // One bind means a single socket carried the request out of both interfaces.
        EXPECT_EQ(found.binds, 1);
        EXPECT_EQ(found.shownAddress, "10.77.0.1");
        ASSERT_EQ(found.tables.DeviceCount, 3);

        const DeviceRecord* a = ByTitle(found.tables, "Alpha gate camera, long title 32");
        const DeviceRecord* b = ByTitle(found.tables, "Bravo");
        const DeviceRecord* c = ByTitle(found.tables, "charlie");
        ASSERT_TRUE(a && b && c);
        // The MAC comes back in upper case with dashes, although it was set with lower case and
        // colons.
        EXPECT_EQ(FormatMac(a->MacAddress), "02-53-4D-00-00-0A");
        EXPECT_EQ(FormatIpv4(a->IpAddress), "10.77.0.10");
        EXPECT_EQ(FormatIpv4(a->SubnetMask), "255.255.255.0");
        EXPECT_EQ(FormatIpv4(a->AutoIpAddress), "169.254.10.10");
        // dhcp "0" here gives StaticIp 1, and Bravo's dhcp "1" gives StaticIp 0.
        EXPECT_EQ(a->StaticIp, 1);
        EXPECT_EQ(a->NetworkType, 1);
        EXPECT_EQ(a->WirelessFeature, 1);
        EXPECT_EQ(a->KovsEnabled, 1);
        EXPECT_EQ(FieldText(a->KovsId), "KV00000001");
        EXPECT_TRUE(UsesHttps(*a));
        EXPECT_EQ(a->HttpsPort, 8443);

        EXPECT_EQ(FormatIpv4(b->IpAddress), "10.78.0.20");
        EXPECT_EQ(b->HttpPort, 8080);
        EXPECT_EQ(b->StaticIp, 0);
        // HeaderVersion is compared as exactly two characters, with no terminator assumed.
        EXPECT_EQ(std::string(b->HeaderVersion, 2), "01");
        EXPECT_EQ(b->KovsEnabled, 0);
        EXPECT_FALSE(UsesHttps(*b));

        EXPECT_EQ(FormatIpv4(c->IpAddress), "192.168.5.30");
        EXPECT_EQ(c->NetworkType, -1);

        // Each camera heard exactly the 8-byte request, three times, on its own segment.
        for (int cam : {alpha, bravo, charlie}) {
            SCOPED_TRACE(cam);
            // Waits up to two seconds for three journal lines of the discovery kind. Each one must
            // carry the same 8-byte datagram, shown in hex.
            const auto requests = net.WaitForJournal(cam, "\"kind\":\"discovery\"", 3, 2s);
            ASSERT_EQ(requests.size(), 3u);
            for (const std::string& line : requests) {
                EXPECT_EQ(testnet::JsonField(line, "hex"), "4176436d30311400");
                EXPECT_EQ(testnet::JsonField(line, "length"), "8");
            }
        }
    }
}

// Cameras that repeat a reply, send a cut-short one or send one with the wrong magic. Each must
// still end up as exactly one record.
TEST_F(DiscoveryOnTheWire, RepeatedAndMalformedRepliesLeaveOneRecordPerCamera) {
    testnet::TestNet net;
    const int twice = net.AddCamera(testnet::CameraOptions()
                                        .Address("10.77.0.11/24")
                                        .Set("title", "Twice")
                                        .Set("duplicate", "2"));
    const int shortReply = net.AddCamera(testnet::CameraOptions()
                                             .Address("10.77.0.12/24")
                                             .Set("title", "Short")
                                             .Set("info_version", "2A")
                                             .Set("short", "100"));
    const int odd = net.AddCamera(testnet::CameraOptions()
                                      .Address("10.77.0.13/24")
                                      .Set("title", "Odd")
                                      .Set("info_version", "2A")
                                      .Set("wrong_magic", "1"));
    for (int c : {twice, shortReply, odd})
        net.StartCamsim(c);

    // Three requests and duplicates: well over three datagrams, three cameras.
    const Found found = Discover(net, 4);
    ASSERT_EQ(found.tables.DeviceCount, 3);
    const DeviceRecord* s = ByTitle(found.tables, "Short");
    ASSERT_NE(s, nullptr) << "a short reply still names its camera";
    // The Short camera's reply lacks the bytes for these fields, so they read as zero from the
    // cleared buffer.
    EXPECT_EQ(FormatIpv4(s->AutoIpAddress), "0.0.0.0");
    EXPECT_FALSE(UsesHttps(*s));
    // A reply with the wrong magic is stored like any other.
    EXPECT_NE(ByTitle(found.tables, "Odd"), nullptr) << "the magic of a reply is not examined";
    EXPECT_NE(ByTitle(found.tables, "Twice"), nullptr);
}

} // namespace
} // namespace seekmark
