// The namespace test network and camsim, exercised from the host namespace with plain sockets, so
// that the end-to-end tests of the program stand on ground that is itself checked.

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace {

using namespace seekmark::testnet;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The discovery request that Discover sends; each camera's journal must record these eight bytes
// as hex "4176436d30311400" with length 8.
constexpr std::uint8_t kRequest[] = {0x41, 0x76, 0x43, 0x6D, 0x30, 0x31, 0x14, 0x00};
// Every full reply must have exactly this length. All fixed offsets read below, up to 338 + 32 =
// 370, fall inside it, and the short fault mode is told apart by a length other than this.
constexpr std::size_t kReplySize = 399;

// One datagram collected by Discover. If no IP_PKTINFO control message came with it, to stays
// empty and ifindex stays 0, so the address checks in the tests fail.
struct Received {
    Bytes bytes;
    std::string from; // source address
    std::string to;   // destination address (255.255.255.255 for a broadcast)
    int ifindex = 0;  // interface it arrived on
};

// The buffer is zero-initialised, so if inet_ntop fails the result is an empty string rather than
// garbage.
std::string AddressText(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Sends one discovery request from the host namespace out of the host's interface on `segment`
// to 255.255.255.255:4416, the way a requester without a default route must (IP_PKTINFO naming
// the interface), and collects what comes back until the line has been quiet for a while.
std::vector<Received> Discover(const TestNet& net, int segment = 0,
                               std::uint16_t* source_port = nullptr) {
    // Resolved through net before the lambda runs, then captured. It names the interface that the
    // IP_PKTINFO control message below selects for the send.
    const int ifindex = net.HostInterfaceIndex(segment);
    // The whole socket exchange runs through RunInHost, so the socket belongs to the host
    // namespace. The replies the lambda returns are what RunInHost returns, and the last checks of
    // TheHostNamespaceIsWhereCodeAndCommandsRun show that exceptions thrown inside reach the
    // caller.
    return net.RunInHost([&] {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("socket failed");
        const int on = 1;
        // SO_BROADCAST permits sending to 255.255.255.255. IP_PKTINFO on the socket makes recvmsg
        // report each reply's destination address and arrival interface.
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // Binding a zeroed address takes any local address and an ephemeral port. getsockname
        // reads that port back, and the first test compares it with the "from" field in each
        // camera journal.
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("bind failed");
        socklen_t length = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        if (source_port != nullptr)
            *source_port = ntohs(local.sin_port);

        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(4416);
        // Limited broadcast to port 4416. The host has no default route, so the outgoing interface
        // must come from the control message, not from the routing table.
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        iovec iov{const_cast<std::uint8_t*>(kRequest), sizeof kRequest};
        // Sized for exactly one in_pktinfo message and aligned as CMSG_FIRSTHDR and CMSG_DATA
        // require. It is zeroed so the padding around the header is defined.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        // Only the interface index is set. The zero ipi_spec_dst from value-initialisation leaves
        // the choice of source address to the kernel.
        info.ipi_ifindex = ifindex;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        // A short send counts as a failure too. errno is copied into a string before close can
        // overwrite it.
        if (sendmsg(fd, &message, 0) != sizeof kRequest) {
            const std::string error = std::strerror(errno);
            close(fd);
            throw std::runtime_error("sendmsg failed: " + error);
        }

        std::vector<Received> replies;
        // Collection ends after 5 s in all or after 500 ms with nothing arriving, whichever comes
        // first. For example, three replies within 50 ms end the loop about 550 ms after sending.
        const auto give_up = std::chrono::steady_clock::now() + 5s;
        pollfd pfd{fd, POLLIN, 0};
        while (std::chrono::steady_clock::now() < give_up && poll(&pfd, 1, 500) > 0) {
            Received r;
            // 2048 bytes holds a full 399-byte reply. After recvmsg the vector is shrunk to the
            // real length n.
            r.bytes.resize(2048);
            sockaddr_in from{};
            iovec riov{r.bytes.data(), r.bytes.size()};
            // Left unzeroed because recvmsg sets msg_controllen to what it wrote, and the loop
            // below walks only those messages.
            alignas(cmsghdr) char rcontrol[CMSG_SPACE(sizeof(in_pktinfo))];
            msghdr rmessage{};
            rmessage.msg_name = &from;
            rmessage.msg_namelen = sizeof from;
            rmessage.msg_iov = &riov;
            rmessage.msg_iovlen = 1;
            rmessage.msg_control = rcontrol;
            rmessage.msg_controllen = sizeof rcontrol;
            const ssize_t n = recvmsg(fd, &rmessage, 0);
            // A receive error ends collection quietly and returns the replies gathered so far.
            if (n < 0)
                break;
            r.bytes.resize(static_cast<std::size_t>(n));
            r.from = AddressText(from.sin_addr);
            // Only the IP_PKTINFO message is read, giving the interface the reply arrived on and
            // the address it was sent to.
            for (cmsghdr* rc = CMSG_FIRSTHDR(&rmessage); rc != nullptr;
                 rc = CMSG_NXTHDR(&rmessage, rc)) {
                if (rc->cmsg_level == IPPROTO_IP && rc->cmsg_type == IP_PKTINFO) {
                    in_pktinfo got;
                    std::memcpy(&got, CMSG_DATA(rc), sizeof got);
                    r.ifindex = got.ipi_ifindex;
                    r.to = AddressText(got.ipi_addr);
                }
            }
            replies.push_back(std::move(r));
        }
        close(fd);
        return replies;
    });
}

// Groups replies by source address and keeps arrival order within each group. A source that sent
// twice has two entries under one key.
std::map<std::string, std::vector<Received>> BySource(const std::vector<Received>& replies) {
    std::map<std::string, std::vector<Received>> groups;
    for (const auto& reply : replies)
        groups[reply.from].push_back(reply);
    return groups;
}

// A fixed-width text field: up to its first NUL or its full width.
std::string Text(const Bytes& bytes, std::size_t offset, std::size_t width) {
    // Stops at bytes.size() as well as at a NUL or the width, so reading past the end of a
    // truncated reply gives a shorter or empty string. A field of exactly 16 non-NUL bytes, such
    // as "Loading Bay East", comes back whole.
    std::string text;
    for (std::size_t i = offset; i < offset + width && i < bytes.size() && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);
    return text;
}

// Returns empty when offset + width runs past the end. A comparison against expected bytes then
// fails instead of reading beyond a short reply: offset 22, width 6 fits a 100-byte reply, but
// offset 338 does not.
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t width) {
    if (offset + width > bytes.size())
        return {};
    return Bytes(bytes.begin() + static_cast<long>(offset),
                 bytes.begin() + static_cast<long>(offset + width));
}

// The empty check comes first because all_of over an empty range is true. A field that does not
// fit in the reply therefore counts as not all zero.
bool AllZero(const Bytes& bytes, std::size_t offset, std::size_t width) {
    const Bytes field = Slice(bytes, offset, width);
    return !field.empty() && std::all_of(field.begin(), field.end(), [](auto b) { return b == 0; });
}

// A journal line's field, for assertions that name the line when they fail.
std::string Field(const std::string& line, const char* key) {
    // A missing key gives "<absent>", so the failure message shows that plainly instead of an
    // empty optional.
    return JsonField(line, key).value_or("<absent>");
}

// Every test checks that the machine's own network is as it was before.
using TestNetTest = NetworkTest;

// -----------------------------------------------------------------------------------------------

struct CameraCase {
    // Passed to AddCamera; the remaining fields are what the camera's reply must contain.
    CameraOptions setup;
    std::string source;       // where its reply comes from
    Bytes mac;                // at 22
    Bytes ip;                 // at 77, octets reversed
    Bytes autoip;             // at 301, octets reversed
    // 1 for the cameras given a static Address, 0 for the one with only a link-local address,
    // matching the table's note that it reports DHCP on.
    std::uint8_t flags;       // at 76
    std::string info_version; // at 20
    // Compared with the two bytes at offset 4. It is "01" in the cases whose setup does not set
    // header_version.
    std::string header_version;
    std::string short_title; // at 28
    std::string long_title;  // at 338; empty: the field must be all zero
    std::uint16_t http_port; // at 81
};

// Covers three cameras: one with a static on-subnet address plus a link-local one, one with only a
// link-local address, and one with a static address on another subnet. All must answer the single
// broadcast with broadcasts that reach the host's segment-0 interface.
TEST_F(TestNetTest, CamerasOnAndOffTheHostSubnetAnswerABroadcastRequest) {
    const std::vector<CameraCase> cases = {
        {CameraOptions()
             .Mac("02:00:5e:a1:00:15")
             .Address("10.77.0.21/24")
             .LinkLocal("169.254.21.22")
             .Set("title", "Front Door")
             .Set("info_version", "5")
             .Set("header_version", "02")
             .Set("model", "VX-510"),
         "10.77.0.21",
         {0x02, 0x00, 0x5e, 0xa1, 0x00, 0x15},
         {21, 0, 77, 10},
         {22, 21, 254, 169},
         1,
         "5",
         "02",
         "Front Door",
         "Front Door",
         80},
        // Only a link-local address: it reports that address with DHCP on.
        {CameraOptions()
             .LinkLocal("169.254.30.40")
             .Set("long_title", "Warehouse Loading Bay East Side")
             .Set("short_title", "Loading Bay East")
             .Set("info_version", "3"),
         "169.254.30.40",
         {0x02, 0x53, 0x4d, 0x10, 0x00, 0x02},
         {40, 30, 254, 169},
         {40, 30, 254, 169},
         0,
         "3",
         "01",
         "Loading Bay East", // exactly 16 characters: no terminator
         "Warehouse Loading Bay East Side",
         80},
        // Outside the host's subnet; an old generation without the long title.
        {CameraOptions()
             .Mac("02:00:5e:c3:32:14")
             .Address("192.168.50.20/24")
             .Set("title", "Yard")
             .Set("info_version", "2")
             .Set("http_port", "8080"),
         "192.168.50.20",
         {0x02, 0x00, 0x5e, 0xc3, 0x32, 0x14},
         {20, 50, 168, 192},
         {0, 0, 0, 0},
         1,
         "2",
         "01",
         "Yard",
         "",
         8080},
    };

    // Each camera gets its own camsim before the request goes out, so all three can answer the one
    // Discover call.
    TestNet net;
    for (const auto& c : cases)
        net.StartCamsim(net.AddCamera(c.setup));
    std::uint16_t port = 0;
    const auto replies = Discover(net, 0, &port);
    const auto groups = BySource(replies);
    // Exactly one reply per camera. A duplicate or a missing reply fails here, before any field is
    // checked.
    ASSERT_EQ(replies.size(), cases.size());

    const int host_ifindex = net.HostInterfaceIndex();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("camera " + c.source);
        // Checks that the source key exists; front() then takes that source's first datagram.
        ASSERT_EQ(groups.count(c.source), 1u);
        const auto& reply = groups.at(c.source).front();
        const Bytes& b = reply.bytes;
        EXPECT_EQ(reply.to, "255.255.255.255");
        EXPECT_EQ(reply.ifindex, host_ifindex);
        // ASSERT ends this camera's checks on a wrong length, so the plain b[76] index below
        // cannot read past a shorter reply.
        ASSERT_EQ(b.size(), kReplySize);
        EXPECT_EQ(Text(b, 0, 4), "AvCm");
        EXPECT_EQ(Text(b, 4, 2), c.header_version);
        // The fields at offsets 6, 8 and 14 hold the same bytes for every camera in the table.
        EXPECT_EQ(Slice(b, 6, 2), (Bytes{20, 0}));
        EXPECT_EQ(Slice(b, 8, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(Slice(b, 14, 2), (Bytes{1, 0})); // wired
        EXPECT_EQ(Text(b, 20, 2), c.info_version);
        EXPECT_EQ(Slice(b, 22, 6), c.mac);
        EXPECT_EQ(Text(b, 28, 16), c.short_title);
        EXPECT_EQ(b[76], c.flags);
        EXPECT_EQ(Slice(b, 77, 4), c.ip);
        // The HTTP port is stored little-endian: 8080 (0x1F90) is expected as {0x90, 0x1F}, and 80
        // as {0x50, 0x00}.
        EXPECT_EQ(Slice(b, 81, 2), (Bytes{static_cast<std::uint8_t>(c.http_port & 0xFF),
                                          static_cast<std::uint8_t>(c.http_port >> 8)}));
        EXPECT_EQ(Slice(b, 293, 8), Bytes(8, 0xFF)); // no DNS servers
        EXPECT_EQ(Slice(b, 301, 4), c.autoip);
        // AllZero also fails if the reply is too short to hold the 32-byte field at 338.
        if (c.long_title.empty())
            EXPECT_TRUE(AllZero(b, 338, 32));
        else
            EXPECT_EQ(Text(b, 338, 32), c.long_title);
    }
    // The model is set only on the first camera; it is read from offset 44 with width 32.
    ASSERT_EQ(Text(groups.at("10.77.0.21").front().bytes, 44, 32), "VX-510");

    // Each camera recorded the request exactly as sent, and where it came from.
    for (int camera = 0; camera < net.CameraCount(); ++camera) {
        SCOPED_TRACE("journal of camera " + std::to_string(camera));
        // Asks for at least one line containing the discovery kind. Exactly one is then asserted,
        // so a camera that logged the request twice fails.
        const auto lines = net.WaitForJournal(camera, "\"kind\":\"discovery\"", 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(Field(lines[0], "hex"), "4176436d30311400");
        EXPECT_EQ(Field(lines[0], "length"), "8");
        // Expected source: the host's segment-0 address with the ephemeral port that Discover read
        // through getsockname.
        EXPECT_EQ(Field(lines[0], "from"), "10.77.0.1:" + std::to_string(port));
        EXPECT_EQ(Field(lines[0], "to"), "255.255.255.255");
        EXPECT_EQ(Field(lines[0], "interface"), "eth0");
    }
}

// -----------------------------------------------------------------------------------------------

struct FaultCase {
    // Shown in SCOPED_TRACE so a failure names its mode.
    const char* name;
    // Assigned wholesale to the camera options' settings before AddCamera.
    std::vector<std::pair<std::string, std::string>> settings;
    // Extra arguments passed to StartCamsim for this camera.
    std::vector<std::string> args;
    int sources;           // how many addresses answer (consecutive from the camera's own)
    std::size_t datagrams; // how many arrive from each
    std::size_t length;    // the length of each
};

// Each fault mode gets one camera on segment 0. The expected counts per source must add up to the
// total number of replies, so a stray datagram from any source fails the final count.
TEST_F(TestNetTest, FaultModesShapeTheAnswers) {
    // Camera i is 10.77.0.(31 + i) with MAC 02:00:5e:00:10:(i + 1)0; the burst comes last, so the
    // addresses of its cameras follow without meeting another camera's.
    const std::vector<FaultCase> cases = {
        {"duplicate", {{"duplicate", "2"}}, {}, 1, 2, kReplySize},
        {"short", {{"short", "100"}}, {}, 1, 1, 100},
        {"silent", {{"silent", "yes"}}, {}, 1, 0, 0},
        {"wrong magic", {{"wrong_magic", "yes"}}, {}, 1, 1, kReplySize},
        {"burst", {{"title", "Burst"}}, {"--burst", "5"}, 5, 1, kReplySize},
    };
    TestNet net;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The last MAC octet is written as the decimal digits of 10 * (i + 1), giving "10" to
        // "50". These are read as hex bytes 0x10 to 0x50, which is what the later MAC checks
        // expect.
        auto setup = CameraOptions()
                         .Mac("02:00:5e:00:10:" + std::to_string(10 * (i + 1)))
                         .Address("10.77.0." + std::to_string(31 + i) + "/24");
        // Replaces the settings wholesale with this case's list.
        setup.settings = cases[i].settings;
        net.StartCamsim(net.AddCamera(setup), cases[i].args);
    }
    const auto replies = Discover(net);
    const auto groups = BySource(replies);
    // Yields an empty vector for a source that sent nothing. The silent camera's expected zero
    // datagrams then compares without a failed lookup.
    auto from = [&](int host) {
        const auto found = groups.find("10.77.0." + std::to_string(host));
        return found == groups.end() ? std::vector<Received>{} : found->second;
    };

    std::size_t expected_total = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        for (int source = 0; source < c.sources; ++source) {
            // For the burst case (i = 4), sources 0 to 4 are hosts 35 to 39, one datagram each.
            const auto got = from(31 + static_cast<int>(i) + source);
            ASSERT_EQ(got.size(), c.datagrams) << "from 10.77.0." << 31 + i + source;
            for (const auto& reply : got)
                EXPECT_EQ(reply.bytes.size(), c.length);
            // Expected totals per mode: duplicate 2, short 1, silent 0, wrong magic 1 and burst 5
            // datagrams, which sums to 9.
            expected_total += c.datagrams;
        }
        // Whatever it answered or not, the camera received the request.
        const auto lines = net.WaitForJournal(static_cast<int>(i), "4176436d30311400", 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(Field(lines[0], "kind"), "discovery");
    }
    EXPECT_EQ(replies.size(), expected_total);

    const auto duplicates = from(31);
    // Reading index 1 relies on the earlier assertion that host 31 sent two datagrams. Both copies
    // must be byte-for-byte identical and carry the camera's own MAC.
    EXPECT_EQ(duplicates[0].bytes, duplicates[1].bytes);
    EXPECT_EQ(Slice(duplicates[0].bytes, 22, 6), (Bytes{0x02, 0x00, 0x5e, 0x00, 0x10, 0x10}));

    // The 100-byte reply still has the magic at 0 and the MAC at 22, so the short mode cuts a full
    // reply rather than building a different one.
    const auto cut = from(32)[0].bytes;
    EXPECT_EQ(Text(cut, 0, 4), "AvCm");
    EXPECT_EQ(Slice(cut, 22, 6), (Bytes{0x02, 0x00, 0x5e, 0x00, 0x10, 0x20}));

    // Host 34 is the wrong-magic camera (i = 3).
    const auto spoiled = from(34)[0].bytes;
    EXPECT_NE(Text(spoiled, 0, 4), "AvCm");
    EXPECT_EQ(Text(spoiled, 4, 2), "01"); // only the magic is wrong
    EXPECT_EQ(Slice(spoiled, 22, 6), (Bytes{0x02, 0x00, 0x5e, 0x00, 0x10, 0x40}));

    // The burst: five distinct cameras, consecutive MACs and addresses, numbered titles, each
    // answering from the address it reports.
    std::set<Bytes> macs;
    // Being sets, two burst cameras with the same MAC or title would shrink the counts compared
    // below.
    std::set<std::string> titles;
    for (int host = 35; host < 40; ++host) {
        SCOPED_TRACE("burst camera 10.77.0." + std::to_string(host));
        // at(0) throws, failing the test, if a burst address sent nothing. The address at 77 must
        // be the source host with its octets reversed.
        const auto reply = from(host).at(0).bytes;
        EXPECT_EQ(Slice(reply, 77, 4), (Bytes{static_cast<std::uint8_t>(host), 0, 77, 10}));
        macs.insert(Slice(reply, 22, 6));
        titles.insert(Text(reply, 28, 16));
    }
    EXPECT_EQ(macs.size(), 5u);
    // The set orders byte vectors lexicographically, so begin and rbegin are the lowest and
    // highest MAC: 0x50 to 0x54, consecutive from the configured 0x50.
    EXPECT_EQ(*macs.begin(), (Bytes{0x02, 0x00, 0x5e, 0x00, 0x10, 0x50}));
    EXPECT_EQ(*macs.rbegin(), (Bytes{0x02, 0x00, 0x5e, 0x00, 0x10, 0x54}));
    EXPECT_EQ(titles,
              (std::set<std::string>{"Burst 1", "Burst 2", "Burst 3", "Burst 4", "Burst 5"}));
}

TEST_F(TestNetTest, UnicastAnswersGoToTheRequesterEvenAcrossSubnets) {
    TestNet net;
    net.StartCamsim(
        net.AddCamera(CameraOptions().Address("10.77.0.41/24").Set("reply", "unicast")));
    net.StartCamsim(
        net.AddCamera(CameraOptions().Address("192.168.60.5/24").Set("reply", "unicast")));
    const auto groups = BySource(Discover(net));
    for (const auto* source : {"10.77.0.41", "192.168.60.5"}) {
        SCOPED_TRACE(source);
        ASSERT_EQ(groups.count(source), 1u);
        ASSERT_EQ(groups.at(source).size(), 1u);
        EXPECT_EQ(groups.at(source)[0].to, "10.77.0.1");
    }
}

// second_segment adds segment 1. A broadcast out of each host interface must reach only the camera
// on that segment, giving exactly one reply that arrives on the same interface.
TEST_F(TestNetTest, SegmentsAreSeparateBroadcastDomains) {
    TestNetOptions options;
    options.second_segment = true;
    TestNet net(options);
    net.StartCamsim(net.AddCamera(CameraOptions().Address("10.77.0.50/24").Segment(0)));
    net.StartCamsim(net.AddCamera(CameraOptions().Address("10.78.0.50/24").Segment(1)));
    for (int segment : {0, 1}) {
        SCOPED_TRACE("segment " + std::to_string(segment));
        const auto replies = Discover(net, segment);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].from, segment == 0 ? "10.77.0.50" : "10.78.0.50");
        EXPECT_EQ(replies[0].ifindex, net.HostInterfaceIndex(segment));
    }
}

// Sends one ICMP echo request from the host namespace; true when the answer came.
bool Ping(const TestNet& net, const std::string& address) {
    return net.RunInHost([&] {
        // Raw ICMP sockets need privilege in the host namespace; failure throws with the errno
        // text.
        const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0)
            throw std::runtime_error(std::string("raw socket: ") + std::strerror(errno));
        // An echo request of type 8 and code 0, with the checksum bytes at 2 and 3 left zero for
        // the sum below. Bytes 4 and 5 are the identifier that the reply must echo.
        std::uint8_t packet[16] = {8, 0, 0, 0, 0x53, 0x4d, 0, 1, 'p', 'r', 'o', 'b', 'e', 0, 0, 0};
        // The standard internet checksum. It sums the packet as big-endian 16-bit words (16 bytes,
        // so eight words and no odd byte), folds the carries back into the low 16 bits, and stores
        // the complement big-endian.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < sizeof packet; i += 2)
            sum += static_cast<std::uint32_t>(packet[i] << 8 | packet[i + 1]);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        packet[2] = static_cast<std::uint8_t>(~sum >> 8);
        packet[3] = static_cast<std::uint8_t>(~sum);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        bool answered = false;
        pollfd pfd{fd, POLLIN, 0};
        // Each wait lasts up to 700 ms. Unrelated ICMP packets are read and rejected, and the loop
        // ends on the first matching reply or on 700 ms of quiet.
        while (!answered && poll(&pfd, 1, 700) > 0) {
            std::uint8_t buffer[256];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // Raw IPv4 sockets deliver the IP header. Its low nibble counts 32-bit words, so 0x45
            // gives a 20-byte header before the ICMP message.
            const std::size_t header = n > 0 ? (buffer[0] & 0x0F) * 4u : 0;
            // Accepts only a type-0 echo reply from the pinged address that carries the same
            // identifier bytes. Requiring header + 8 bytes ensures the ICMP header was actually
            // received.
            answered = n >= static_cast<ssize_t>(header + 8) &&
                       from.sin_addr.s_addr == to.sin_addr.s_addr && buffer[header] == 0 &&
                       buffer[header + 4] == 0x53 && buffer[header + 5] == 0x4d;
        }
        close(fd);
        return answered;
    });
}

// With echo ignored, the ping must fail while ARP still resolves the camera's MAC; echo is then
// switched back on.
TEST_F(TestNetTest, ACameraCanBeMadeSilentToPingWhileStillAnsweringArp) {
    TestNet net;
    const int camera =
        net.AddCamera(CameraOptions().Mac("02:00:5e:00:00:60").Address("10.77.0.60/24"));
    EXPECT_TRUE(Ping(net, "10.77.0.60"));
    net.SetIcmpEchoIgnored(camera, true);
    // Forget the camera's MAC first, so that the unanswered ping has to resolve it again.
    const auto flushed = net.RunInHostCommand({"ip", "neigh", "flush", "dev", "eth0"});
    ASSERT_TRUE(flushed.Ok()) << flushed.Describe();
    EXPECT_FALSE(Ping(net, "10.77.0.60"));
    // The camera's MAC in the neighbour table after the flush shows ARP was answered during the
    // unanswered ping.
    const auto neighbour = net.RunInHostCommand({"ip", "neigh", "show", "10.77.0.60"});
    EXPECT_NE(neighbour.out.find("02:00:5e:00:00:60"), std::string::npos) << neighbour.Describe();
    net.SetIcmpEchoIgnored(camera, false);
    EXPECT_TRUE(Ping(net, "10.77.0.60"));
}

TEST_F(TestNetTest, TheHostNamespaceIsWhereCodeAndCommandsRun) {
    TestNet net;
    // Checks the host namespace's setup: its address, no default route, reverse-path filtering
    // off, and the exit status of commands passed through.
    const auto address = net.RunInHostCommand({"ip", "-4", "-o", "addr", "show", "dev", "eth0"});
    EXPECT_NE(address.out.find("10.77.0.1/24"), std::string::npos) << address.Describe();
    const auto routes = net.RunInHostCommand({"ip", "-4", "route", "show", "default"});
    EXPECT_TRUE(routes.Ok()) << routes.Describe();
    // With the command reported Ok, empty output means there is no default route.
    EXPECT_EQ(routes.out, "") << "the host must have no default route";
    const auto filter = net.RunInHostCommand(
        {"cat", "/proc/sys/net/ipv4/conf/all/rp_filter", "/proc/sys/net/ipv4/conf/eth0/rp_filter"});
    EXPECT_EQ(filter.out, "0\n0\n") << filter.Describe();
    EXPECT_EQ(net.RunInHostCommand({"sh", "-c", "exit 3"}).exit_code, 3);

    // The host's address can be bound only inside the host namespace.
    auto bind_host_address = [] {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, "10.77.0.1", &local.sin_addr);
        const int result = bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        close(fd);
        return result == 0;
    };
    EXPECT_TRUE(net.RunInHost(bind_host_address));
    EXPECT_FALSE(bind_host_address());
    // An exception from the lambda reaches the caller with its own type.
    EXPECT_THROW(net.RunInHost([] { throw std::logic_error("passed on"); }), std::logic_error);
}

// -----------------------------------------------------------------------------------------------

TEST_F(TestNetTest, DestructionRemovesNamespacesProcessesAndFiles) {
    // Read inside the scope, then checked after net is destroyed at the closing brace.
    std::string prefix;
    pid_t camsim = 0;
    std::filesystem::path temp_dir;
    {
        TestNet net;
        net.StartCamsim(net.AddCamera(CameraOptions().Address("10.77.0.70/24")));
        prefix = net.Prefix();
        camsim = net.CamsimPid(0);
        temp_dir = net.TempDir();
        ASSERT_EQ(NamespacesWithPrefix(prefix).size(), 3u); // switch, host, camera
        ASSERT_GT(camsim, 0);
        // A second camera stopped by hand ends cleanly on SIGTERM (sanitizer reports included).
        const int second = net.AddCamera(CameraOptions().Address("10.77.0.71/24"));
        net.StartCamsim(second);
        // StopCamsim returns 0 for a clean exit; on failure the camsim log is printed.
        EXPECT_EQ(net.StopCamsim(second), 0) << net.CamsimLog(second);
        EXPECT_EQ(net.CamsimPid(second), 0);
    }
    // After destruction, no namespace with the prefix may remain and the temp directory must be
    // gone. kill with signal 0 failing shows the first camsim's pid no longer exists.
    EXPECT_TRUE(NamespacesWithPrefix(prefix).empty());
    EXPECT_FALSE(std::filesystem::exists(temp_dir));
    EXPECT_NE(kill(camsim, 0), 0) << "camsim still runs";
}

// camsim refuses the unknown key no_such_key. StartCamsim must throw a runtime_error whose text
// includes that key and must leave no pid recorded.
TEST_F(TestNetTest, ACamsimThatCannotStartIsReportedWithItsOutput) {
    TestNet net;
    const int camera =
        net.AddCamera(CameraOptions().Address("10.77.0.75/24").Set("no_such_key", "1"));
    try {
        net.StartCamsim(camera);
        ADD_FAILURE() << "StartCamsim accepted a config camsim refuses";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_key"), std::string::npos) << e.what();
    }
    EXPECT_EQ(net.CamsimPid(camera), 0);
}

// A test process that dies without unwinding (crash, SIGKILL, ctest timeout) leaves cleanup to
// the guardian process.
TEST_F(TestNetTest, AKilledTestProcessLeavesNothingBehind) {
    // The child builds a TestNet and writes "prefix pid tempdir" and a newline into the pipe, or
    // "error" if building threw. The parent then kills it, so no destructor runs.
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        std::string report = "error\n";
        try {
            auto* net = new TestNet; // never destroyed: the process is killed with it
            net->StartCamsim(net->AddCamera(CameraOptions().Address("10.77.0.80/24")));
            report = net->Prefix() + " " + std::to_string(net->CamsimPid(0)) + " " +
                     net->TempDir().string() + "\n";
        } catch (...) {
        }
        // One write of the report; the parent reads until the newline.
        [[maybe_unused]] auto written = write(channel[1], report.data(), report.size());
        // Keeps the child alive, holding its network, until the SIGKILL.
        pause();
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    ssize_t n = 0;
    // Reads until a newline arrives or read returns 0 or less. A child that died early therefore
    // leaves whatever it managed to write.
    while (report.find('\n') == std::string::npos &&
           (n = read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    // SIGKILL cannot be caught, so the child never unwinds; waitpid reaps it.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    std::istringstream words(report);
    std::string prefix;
    pid_t camsim = 0;
    std::string temp_dir;
    // An "error" report fills only prefix, which is checked first.
    words >> prefix >> camsim >> temp_dir;
    ASSERT_NE(prefix, "error") << "the child could not build its network";
    // The prefix must begin "smt-<child pid>-", tying the namespaces to the killed process in the
    // same form the sweep test builds by hand.
    ASSERT_EQ(prefix.rfind("smt-" + std::to_string(child) + "-", 0), 0u) << report;

    // One 10 s deadline is shared by both waits. poll with no descriptors serves as a 20 ms sleep.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!NamespacesWithPrefix(prefix).empty() && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 20);
    EXPECT_TRUE(NamespacesWithPrefix(prefix).empty());
    while (std::filesystem::exists(temp_dir) && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 20);
    EXPECT_FALSE(std::filesystem::exists(temp_dir));
    // Killed by the guardian; as an orphan it is reaped by init, or left a zombie at worst.
    std::ifstream stat("/proc/" + std::to_string(camsim) + "/stat");
    std::string state;
    std::getline(stat, state);
    // An empty line means the /proc entry is gone. In /proc/<pid>/stat the state letter follows ")
    // " after the command name, so ") Z" marks a zombie.
    EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

// The sweep of a new TestNet and tests/net/cleanup.sh remove what dead runs left, and nothing of
// runs still alive.
TEST_F(TestNetTest, SweepsRemoveOnlyNamespacesOfDeadRuns) {
    // A plain function pointer: the captureless lambdas below convert to it.
    struct Sweeper {
        const char* name;
        void (*sweep)();
    };
    // Constructing and destroying a TestNet is itself one sweep; the other runs the cleanup
    // script.
    const Sweeper sweepers[] = {
        {"new TestNet", [] { TestNet net; }},
        {"cleanup.sh",
         [] {
             const auto result = RunCommand({"sh", SEEKMARK_TESTNET_CLEANUP_SCRIPT});
             EXPECT_TRUE(result.Ok()) << result.Describe();
         }},
    };
    for (const auto& sweeper : sweepers) {
        SCOPED_TRACE(sweeper.name);
        // A child that exits at once gives, after waitpid, a pid known to belong to no running
        // process, to use in the stale name.
        const pid_t dead = fork();
        if (dead == 0)
            _exit(0);
        ASSERT_GT(dead, 0);
        waitpid(dead, nullptr, 0);
        // The stale name carries the dead pid. The live name carries this process's pid with
        // counter 999999, so only the stale one belongs to a finished run.
        const std::string stale = "smt-" + std::to_string(dead) + "-0-sw";
        const std::string live = "smt-" + std::to_string(getpid()) + "-999999-keep";
        for (const auto& ns : {stale, live}) {
            const auto added = RunCommand({"ip", "netns", "add", ns});
            ASSERT_TRUE(added.Ok()) << added.Describe();
        }
        sweeper.sweep();
        // Each full name is used as the prefix, so it matches just that namespace.
        EXPECT_TRUE(NamespacesWithPrefix(stale).empty());
        EXPECT_EQ(NamespacesWithPrefix(live).size(), 1u);
        // Deletes whichever namespace survived, so the next sweeper and the check of the machine's
        // network start clean.
        for (const auto& ns : {stale, live})
            if (!NamespacesWithPrefix(ns).empty())
                RunCommand({"ip", "netns", "del", ns});
    }
}

TEST(JsonField, ReadsTopLevelFieldsOnly) {
    const std::string line =
        R"({"kind":"discovery","length":8,"nested":{"kind":"inner"},"text":"a\"b\\c\u0001",)"
        R"("replies":[{"mac":"x"}],"last":true})";
    EXPECT_EQ(JsonField(line, "kind"), "discovery");
    EXPECT_EQ(JsonField(line, "length"), "8");
    EXPECT_EQ(JsonField(line, "nested"), R"({"kind":"inner"})");
    EXPECT_EQ(JsonField(line, "text"), std::string("a\"b\\c\x01"));
    EXPECT_EQ(JsonField(line, "replies"), R"([{"mac":"x"}])");
    EXPECT_EQ(JsonField(line, "last"), "true");
    EXPECT_EQ(JsonField(line, "mac"), std::nullopt);
}

} // namespace
