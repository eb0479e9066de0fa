// The platform layer's Windows side, run under Wine (or on Windows itself).
//
// Loopback: the discovery socket's receive (whole datagrams only, longer ones dropped, nothing
// pending told apart from a failure, an ICMP "port unreachable" ignored) and the camera
// connection (connect, exchange, the peer's close, a refused connection).
//
// TestNetwork*: the host network and the broadcast, run only inside a test network's host
// namespace by wine_e2e, which names the addresses in the environment. A call Wine answers as a
// stub (ERROR_NOT_SUPPORTED) is skipped with the call's name: only Windows itself can test it.

#include <winsock2.h>
#include <ws2tcpip.h>

#define SECURITY_WIN32
#include <security.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/wire.h"
#include "platform/host_network.h"
#include "platform/https_client.h"
#include "platform/tcp_socket.h"
#include "platform/udp_socket.h"

namespace seekmark {
namespace {

// Wine's ntdll exports wine_get_version and Windows's does not, so finding it tells Wine apart
// from Windows; the tests skip for a stubbed call only when this holds, so the same error on
// Windows fails.
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The return of inet_pton is not checked; the result is in network byte order as s_addr holds it,
// which is how the tests compare it with AddressRow::address and pass it to SendEcho, SendArp and
// AddAddress.
std::uint32_t Address(const char* dotted) {
    in_addr in{};
    inet_pton(AF_INET, dotted, &in);
    return in.s_addr;
}

// A plain Winsock socket for the other end of a loopback exchange.
class RawSocket {
public:
    // s_ is INVALID_SOCKET when socket() fails, which the tests check through get() before use.
    RawSocket(int type, int protocol) : s_(socket(AF_INET, type, protocol)) {}
    ~RawSocket() {
        if (s_ != INVALID_SOCKET)
            closesocket(s_);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    SOCKET get() const { return s_; }
    // Closes the socket held before taking the new one, so a socket built here can be replaced by
    // one from accept without leaking the first.
    void Reset(SOCKET s) {
        if (s_ != INVALID_SOCKET)
            closesocket(s_);
        s_ = s;
    }

private:
    SOCKET s_;
};

// Port 0 makes bind pick a free port, which BoundPort then reads back.
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    return to;
}

// Returns 0 when getsockname fails, so callers that assert a non-zero port catch the failure; the
// port comes back in host order.
std::uint16_t BoundPort(SOCKET s) {
    sockaddr_in local{};
    int length = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// Fills the datagram with 'd' bytes of the given length; an ASSERT here ends only this helper, but
// gtest still records the failure against the calling test.
void SendDatagram(SOCKET from, std::uint16_t port, std::size_t length) {
    const std::vector<char> bytes(length, 'd');
    const sockaddr_in to = Loopback(port);
    ASSERT_EQ(sendto(from, bytes.data(), static_cast<int>(bytes.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<int>(length));
}

// Traces the 512-byte buffer: 100 and 512 come back whole, 600 gives kReceiveFailed and is gone,
// and the 7-byte one after it reads as 7, so the oversized datagram neither lingers nor is cut to
// 512.
TEST(PlatformLoopback, DiscoverySocketTakesWholeDatagramsOnly) {
    UdpSocket socket;
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Bind(0));
    const std::uint16_t port = BoundPort(static_cast<SOCKET>(socket.Descriptor()));
    ASSERT_NE(port, 0);
    RawSocket sender(SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(sender.get(), INVALID_SOCKET);

    std::array<std::uint8_t, 512> buffer{};
    // Before anything is sent, an empty queue must read as kNothingPending, a value apart from
    // kReceiveFailed.
    EXPECT_EQ(socket.Receive(buffer), UdpSocket::kNothingPending) << "nothing sent yet";
    const struct {
        const char* name;
        std::size_t length;
        int received;
    } rows[] = {
        {"shorter than the buffer", 100, 100},
        {"as long as the buffer", 512, 512},
        {"longer than the buffer: dropped", 600, UdpSocket::kReceiveFailed},
        {"the next one after a dropped one", 7, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SendDatagram(sender.get(), port, row.length);
        // Waiting until readable first makes sure the datagram has arrived, so Receive's result is
        // about its length and not about timing.
        ASSERT_EQ(socket.WaitReadable(5000), WaitResult::Ready);
        EXPECT_EQ(socket.Receive(buffer), row.received);
    }
    // The queue is empty at the end, so the dropped 600-byte datagram was taken off the queue, not
    // left on it.
    EXPECT_EQ(socket.Receive(buffer), UdpSocket::kNothingPending);
}

// Winsock reports an ICMP port unreachable for an earlier sendto as a connection-reset error on
// the next receive of the same socket; the tested socket must pass over that report and return the
// 20-byte datagram.
TEST(PlatformLoopback, DiscoverySocketIgnoresPortUnreachableReports) {
    UdpSocket socket;
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Bind(0));
    const SOCKET s = static_cast<SOCKET>(socket.Descriptor());
    // A port nobody listens on: bound, read, closed.
    std::uint16_t closedPort = 0;
    {
        // The probe's block closes it, leaving a port known to be free with nobody listening.
        RawSocket probe(SOCK_DGRAM, IPPROTO_UDP);
        const sockaddr_in any = Loopback(0);
        ASSERT_EQ(bind(probe.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
        closedPort = BoundPort(probe.get());
    }
    // Sent from the tested socket itself so that the port unreachable report comes back to it.
    SendDatagram(s, closedPort, 10);
    RawSocket sender(SOCK_DGRAM, IPPROTO_UDP);
    SendDatagram(sender.get(), BoundPort(s), 20);
    std::array<std::uint8_t, 64> buffer{};
    ASSERT_EQ(socket.WaitReadable(5000), WaitResult::Ready);
    EXPECT_EQ(socket.Receive(buffer), 20) << "the report of the closed port took the receive";
}

TEST(PlatformLoopback, CameraConnectionExchangesAndSeesTheClose) {
    // A backlog of 1 is enough: only the camera connects, and accept below takes that connection
    // once Connect has returned.
    RawSocket listener(SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in any = Loopback(0);
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    const std::uint16_t port = BoundPort(listener.get());

    TcpSocket camera;
    ASSERT_TRUE(camera.Open());
    ASSERT_TRUE(camera.Connect(htonl(INADDR_LOOPBACK), port, 5000));
    RawSocket peer(SOCK_STREAM, IPPROTO_TCP);
    peer.Reset(accept(listener.get(), nullptr, nullptr));
    ASSERT_NE(peer.get(), INVALID_SOCKET);

    std::array<std::uint8_t, 64> buffer{};
    // Nothing sent yet, so a 50 ms wait times out, and Receive returns -1, kept apart from 0,
    // which means the peer closed.
    EXPECT_EQ(camera.WaitReadable(50), WaitResult::TimedOut) << "the peer sent nothing yet";
    EXPECT_EQ(camera.Receive(buffer), -1) << "nothing waiting is not a close";

    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_TRUE(camera.SendAll(
        std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()), 5000));
    std::string arrived(request.size(), '\0');
    int got = 0;
    // TCP may deliver the request in pieces, so recv is repeated until all its bytes have come.
    while (got < static_cast<int>(arrived.size())) {
        const int n =
            recv(peer.get(), arrived.data() + got, static_cast<int>(arrived.size()) - got, 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_EQ(arrived, request);

    ASSERT_EQ(send(peer.get(), "reply", 5, 0), 5);
    // Sends the peer's FIN after the reply, so the camera side reads the five bytes and then a
    // Receive of 0.
    shutdown(peer.get(), SD_SEND);
    std::string reply;
    // The reply and the close may come in separate reads; bytes are appended until Receive returns
    // 0, and any negative result fails the test.
    for (;;) {
        ASSERT_EQ(camera.WaitReadable(5000), WaitResult::Ready);
        const int n = camera.Receive(buffer);
        ASSERT_GE(n, 0);
        if (n == 0)
            break; // the peer's close
        reply.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(reply, "reply");
}

// The port was bound and closed without a listen, so the connection is refused rather than left to
// the 5000 timeout, and Connect must return false.
TEST(PlatformLoopback, RefusedConnectionFails) {
    std::uint16_t closedPort = 0;
    {
        RawSocket probe(SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in any = Loopback(0);
        ASSERT_EQ(bind(probe.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
        closedPort = BoundPort(probe.get());
    }
    TcpSocket camera;
    ASSERT_TRUE(camera.Open());
    EXPECT_FALSE(camera.Connect(htonl(INADDR_LOOPBACK), closedPort, 5000));
}

// ---------------------------------------------------------------------------------------------
// On the test network: wine_e2e sets these.
struct TestNetworkSetup {
    std::string interfaceName;
    std::string host;   // the host's address on it, mask 255.255.255.0
    std::string camera; // answers pings, ARP, the discovery request and HTTPS with Digest
    std::string absent; // an address on the segment nobody holds
};

// All four variables must be set; if any is missing the result is empty and the tests skip. The
// aggregate's order is interface, host, camera, absent, as the struct declares.
std::optional<TestNetworkSetup> ReadTestNetworkSetup() {
    const char* host = std::getenv("SEEKMARK_TEST_HOST");
    const char* camera = std::getenv("SEEKMARK_TEST_CAMERA");
    const char* absent = std::getenv("SEEKMARK_TEST_ABSENT");
    const char* name = std::getenv("SEEKMARK_TEST_INTERFACE");
    if (!host || !camera || !absent || !name)
        return std::nullopt;
    return TestNetworkSetup{name, host, camera, absent};
}

// Declares the named variable in the test's own scope; GTEST_SKIP returns from the test body, and
// the caller's semicolon ends the unbraced if.
#define SEEKMARK_NEEDS_TEST_NETWORK(setup)                                                         \
    const std::optional<TestNetworkSetup> setup = ReadTestNetworkSetup();                          \
    if (!setup)                                                                                    \
    GTEST_SKIP() << "needs the test network: run by wine_e2e in its host namespace"

// The index of the adapter holding the host's address, or 0.
unsigned HostAdapterIndex(const TestNetworkSetup& setup) {
    // The first adapter listing the host's address wins; 0 means none did, which the callers
    // assert against.
    for (const Adapter& adapter : SystemHostNetwork().ListAdapters().adapters) {
        for (const AdapterAddress& a : adapter.addresses) {
            if (a.address == setup.host)
                return adapter.index;
        }
    }
    return 0;
}

// Checks that three views of the host agree: the adapter list, the IP address table and the
// broadcast interfaces, all on the one adapter holding the host's address.
TEST(TestNetworkHost, AdaptersAddressTableAndBroadcastInterfacesAgree) {
    SEEKMARK_NEEDS_TEST_NETWORK(setup);
    const AdapterList adapters = SystemHostNetwork().ListAdapters();
    ASSERT_EQ(adapters.error, 0);
    const Adapter* host = nullptr;
    for (const Adapter& adapter : adapters.adapters) {
        EXPECT_NE(adapter.name, "lo") << "loopback is never listed";
        for (const AdapterAddress& a : adapter.addresses) {
            if (a.address == setup->host) {
                host = &adapter;
                EXPECT_EQ(a.mask, "255.255.255.0");
            }
        }
    }
    ASSERT_NE(host, nullptr) << "no adapter holds " << setup->host;
    EXPECT_EQ(host->name, setup->interfaceName);

    bool inTable = false;
    // Accumulates over every row: the address must appear with the adapter's own index, not just
    // anywhere in the table.
    for (const AddressRow& row : SystemHostNetwork().ListIpAddressTable().rows)
        inTable = inTable || (row.address == Address(setup->host.c_str()) &&
                              row.interfaceIndex == host->index);
    EXPECT_TRUE(inTable) << "the address table lacks " << setup->host << " on " << host->index;

    const std::vector<BroadcastInterface> up = UdpSocket::ListBroadcastInterfaces();
    // Loopback is not a broadcast interface, so the host namespace must give exactly one.
    ASSERT_EQ(up.size(), 1u) << "the host namespace has one interface besides loopback";
    EXPECT_EQ(up[0].index, host->index);
    EXPECT_EQ(up[0].name, setup->interfaceName);
}

TEST(TestNetworkHost, EchoIsAnsweredByTheCameraOnly) {
    SEEKMARK_NEEDS_TEST_NETWORK(setup);
    const std::array<std::uint8_t, 32> data{};
    // The camera has 3000 to answer; the absent address gets 1000, since no reply is expected and
    // the call waits out its timeout.
    const EchoResult answered =
        SystemHostNetwork().SendEcho(Address(setup->camera.c_str()), data, 3000);
    EXPECT_TRUE(answered.started);
    EXPECT_EQ(answered.replies, 1) << "error " << answered.error;
    const EchoResult unanswered =
        SystemHostNetwork().SendEcho(Address(setup->absent.c_str()), data, 1000);
    EXPECT_TRUE(unanswered.started);
    EXPECT_EQ(unanswered.replies, 0);
    // An echo that was sent but got no reply must still report a non-zero error.
    EXPECT_NE(unanswered.error, 0);
}

TEST(TestNetworkHost, ArpIsAnsweredByTheCameraOnly) {
    SEEKMARK_NEEDS_TEST_NETWORK(setup);
    const int camera = SystemHostNetwork().SendArp(Address(setup->camera.c_str()), 0);
    // The skip needs both the stub code and Wine; EOPNOTSUPP on Windows falls through to the
    // EXPECT below and fails.
    if (camera == EOPNOTSUPP && UnderWine())
        GTEST_SKIP() << "SendARP: a stub under Wine (ERROR_NOT_SUPPORTED); runs on Windows only";
    EXPECT_EQ(camera, 0);
    EXPECT_NE(SystemHostNetwork().SendArp(Address(setup->absent.c_str()), 0), 0);
}

TEST(TestNetworkHost, LinkLocalAddressIsAddedAndRemoved) {
    SEEKMARK_NEEDS_TEST_NETWORK(setup);
    const unsigned index = HostAdapterIndex(*setup);
    ASSERT_NE(index, 0u);
    const std::uint32_t address = Address("169.254.77.77");
    std::uint32_t context = 0;
    const int added =
        SystemHostNetwork().AddAddress(index, address, Address("255.255.0.0"), context);
    if (added == EOPNOTSUPP && UnderWine())
        GTEST_SKIP() << "AddIPAddress: a stub under Wine (ERROR_NOT_SUPPORTED); runs on Windows "
                        "only";
    if (added == EPERM)
        GTEST_SKIP() << "AddIPAddress: needs an administrator";
    ASSERT_EQ(added, 0);
    // Reads the address table afresh at each call, so it shows the state before and after the
    // delete.
    const auto held = [&] {
        for (const AddressRow& row : SystemHostNetwork().ListIpAddressTable().rows) {
            if (row.address == address && row.interfaceIndex == index)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(held());
    EXPECT_EQ(SystemHostNetwork().DeleteAddress(context), 0);
    EXPECT_FALSE(held());
    // The context is spent by the first delete, so a second must fail with EINVAL.
    EXPECT_EQ(SystemHostNetwork().DeleteAddress(context), EINVAL) << "removed once only";
}

TEST(TestNetworkBroadcast, RequestOutOfTheChosenInterfaceIsAnswered) {
    SEEKMARK_NEEDS_TEST_NETWORK(setup);
    const std::vector<BroadcastInterface> up = UdpSocket::ListBroadcastInterfaces();
    ASSERT_FALSE(up.empty());
    UdpSocket socket;
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Bind(0));
    std::array<std::uint8_t, kDiscoveryBufferSize> request{};
    WriteDiscoveryRequest(request);
    const auto datagram =
        std::span<const std::uint8_t>(request).first(DiscoveryRequestWireLength(request));
    // index + 1000 is taken to name no interface, so the broadcast must be refused.
    EXPECT_FALSE(socket.BroadcastOnInterface(up[0].index + 1000, datagram, kDiscoveryPort))
        << "no such interface";
    ASSERT_TRUE(socket.BroadcastOnInterface(up[0].index, datagram, kDiscoveryPort));
    std::array<std::uint8_t, kDiscoveryBufferSize> reply{};
    ASSERT_EQ(socket.WaitReadable(5000), WaitResult::Ready) << "no camera answered";
    EXPECT_GT(socket.Receive(reply), 0);
}

// Whether Windows has the security package WinHTTP answers a Digest challenge with.
bool HasDigestPackage() {
    PSecPkgInfoW info = nullptr;
    // QuerySecurityPackageInfoW takes a non-const name, hence the array; the info it returns is
    // freed with FreeContextBuffer.
    wchar_t name[] = L"WDigest";
    if (QuerySecurityPackageInfoW(name, &info) != SEC_E_OK)
        return false;
    FreeContextBuffer(info);
    return true;
}

// The camera serves HTTPS on port 8443 with a self-signed certificate and asks for the
// credentials admin / s3cret: the body comes with the right password only.
void ExpectBodyOfAnAuthorizedGetOnly(const std::string& camera) {
    const struct {
        const char* name;
        const char* password;
        bool firmware; // whether the body is the firmware version
    } rows[] = {
        {"the right password", "s3cret", true},
        {"a wrong password", "wrong", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpsGetRequest request;
        request.host = camera;
        request.port = 8443;
        request.path = "/param.cgi?action=list&group=Properties.Firmware.Version";
        request.userName = "admin";
        request.password = row.password;
        std::array<char, 4096> body{};
        const std::optional<std::size_t> length = HttpsGetBody(request, body);
        // Both rows assert a body, so a wrong password still gets one back, just not the firmware
        // line; a missing body means the connection or handshake failed.
        ASSERT_TRUE(length.has_value()) << "no body: no connection or no TLS handshake";
        const std::string text(body.data(), *length);
        // The body must equal the firmware line exactly, \r\n included, with the right password
        // only.
        EXPECT_EQ(text == "Properties.Firmware.Version=5.2.0\r\n", row.firmware) << text;
    }
}

TEST(TestNetworkHttps, BasicAnswerGetsTheBody) {
    SEEKMARK_NEEDS_TEST_NETWORK(setup);
    // The basic camera comes from a fifth variable outside ReadTestNetworkSetup, so when it is
    // missing the test fails instead of skipping.
    const char* basicCamera = std::getenv("SEEKMARK_TEST_BASIC_CAMERA");
    ASSERT_NE(basicCamera, nullptr);
    ExpectBodyOfAnAuthorizedGetOnly(basicCamera);
}

TEST(TestNetworkHttps, DigestAnswerGetsTheBody) {
    SEEKMARK_NEEDS_TEST_NETWORK(setup);
    // Skips only under Wine and only when WDigest is absent; on Windows a Digest failure is a
    // failure.
    if (UnderWine() && !HasDigestPackage())
        GTEST_SKIP() << "Digest over WinHTTP: Wine has no WDigest security package";
    ExpectBodyOfAnAuthorizedGetOnly(setup->camera);
}

} // namespace
} // namespace seekmark
