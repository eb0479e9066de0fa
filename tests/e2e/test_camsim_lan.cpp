// The simulated camera's wired settings changed from the network, as the program changes them:
// the LAN set command broadcast on the discovery port and the ConfigMng form post. What reached
// the camera is read from its journal; what it did, from its discovery reply, the addresses its
// namespace holds and the credentials its web server takes afterwards.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camhttp/base64.h"
#include "camhttp/digest.h"
#include "camhttp/http_requests.h"
#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
using testnet::Announcement;
using testnet::CameraOptions;
using testnet::JsonArray;
using testnet::JsonField;
using testnet::TestNet;

using CamsimLan = testnet::NetworkTest;

// The discovery port the command is broadcast to. Every simulated camera listens on it, which is
// why they all journal each command.
constexpr std::uint16_t kLanSetPort = 4416;
// The group the logins read. The simulated camera answers it once the credentials check.
const std::string kBonjourPath = "/param.cgi?action=list&group=Network.Bonjour.Enabled";

// The LAN set command as the program lays it out, built here independently of both the program
// and the simulator.
struct LanSet {
    // The first four bytes. Any other magic, such as "McVb", is journalled as a plain "udp"
    // datagram, not as a command.
    std::string magic = "McVa";
    // Colon-separated hex, as the test network reports a camera's MAC. Bytes parses it into six
    // octets.
    std::string mac;
    std::string user = "admin";
    std::string password; // the first 16 bytes go out; 16 leave no terminator
    std::string new_user = "admin";
    std::string new_password; // as it travels, escaped
    // 1 asks the camera to take new_user and new_password. Otherwise the test expects them decoded
    // and journalled but not applied.
    std::uint32_t change_password = 0;
    std::uint32_t static_address = 1; // 0: DHCP
    std::string ip = "0.0.0.0";
    std::string mask = "255.255.255.0";
    std::string gateway = "0.0.0.0";
    std::string dns1 = "0.0.0.0";
    std::string dns2 = "0.0.0.0";
    std::size_t length = 134; // other lengths cut or pad the packet

    // Layout: magic 0-3, MAC 4-9, user 10-41, password 42-57, new user 58-89, new password 90-105,
    // two little-endian 32-bit numbers at 106 and 110, then five IPv4 addresses of 4 bytes each
    // from 114. The last ends at 130+4 = 134.
    std::vector<std::uint8_t> Bytes() const {
        // Zero-filled, so a short string ends in zeros. A string that fills its width, such as a
        // 16-byte password, has no terminator.
        std::vector<std::uint8_t> b(134, 0);
        std::memcpy(b.data(), magic.data(), std::min<std::size_t>(4, magic.size()));
        unsigned m[6] = {};
        // A malformed MAC fails the test, but a packet is still built, leaving the unparsed octets
        // zero.
        EXPECT_EQ(
            std::sscanf(mac.c_str(), "%x:%x:%x:%x:%x:%x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]),
            6);
        for (int i = 0; i < 6; ++i)
            b[4 + i] = static_cast<std::uint8_t>(m[i]);
        // Copies at most `width` bytes, so a longer value is cut to the field, e.g. 18 characters
        // become 16.
        auto text = [&b](std::size_t offset, std::size_t width, const std::string& value) {
            std::memcpy(b.data() + offset, value.data(), std::min(width, value.size()));
        };
        text(10, 32, user);
        text(42, 16, password);
        text(58, 32, new_user);
        text(90, 16, new_password);
        // Least significant byte first: 1 becomes 01 00 00 00.
        auto number = [&b](std::size_t offset, std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                b[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        };
        number(106, change_password);
        number(110, static_address);
        auto address = [&b](std::size_t offset, const std::string& dotted) {
            in_addr a{};
            EXPECT_EQ(::inet_pton(AF_INET, dotted.c_str(), &a), 1) << dotted;
            std::memcpy(b.data() + offset, &a, 4); // first octet first
        };
        address(114, ip);
        address(118, mask);
        address(122, gateway);
        address(126, dns1);
        address(130, dns2);
        // Applied after the full layout is written: 133 drops the last byte of dns2, 135 adds one
        // zero byte, and 4 leaves only the magic.
        b.resize(length, 0);
        return b;
    }
};

// Broadcasts the command from the host, as the program does, and waits until the camera has
// journalled `journalled` datagrams of `kind` on its discovery port.
std::vector<std::string> SendLanSet(const TestNet& net, int camera, const LanSet& packet,
                                    std::size_t journalled, const std::string& kind = "lan_set") {
    const auto bytes = packet.Bytes();
    net.BroadcastFromHost(bytes, kLanSetPort, 0ms);
    // Waits for the count-th journal line whose text contains "kind":"<kind>". Callers still
    // assert the count, so a short wait shows as a failure rather than going unnoticed.
    return net.WaitForJournal(camera, "\"kind\":\"" + kind + "\"", journalled);
}

// The status line of a Digest GET of the Bonjour group at `ip` with these credentials.
std::string LoginStatus(const TestNet& net, const std::string& ip, const std::string& user,
                        const std::string& password) {
    // A fresh client nonce per call, so each status comes from its own independent login.
    const auto request = BuildDigestRequest(user, password, kBonjourPath, RandomClientNonce());
    // A text that matches neither kOk nor kRefused, so a request that cannot be built fails the
    // comparison.
    if (!request)
        return "request not built";
    const std::string reply = net.TcpExchangeFromHost(ip, 80, *request);
    // Up to the first CRLF, e.g. "HTTP/1.1 200 OK". Without a CRLF the whole reply comes back.
    return reply.substr(0, reply.find("\r\n"));
}

const std::string kOk = "HTTP/1.1 200 OK";
const std::string kRefused = "HTTP/1.1 401 Unauthorized";

Announcement Announced(const TestNet& net, int camera) {
    // The camera is looked up by MAC, because its address may have just changed.
    const auto reply = net.DiscoveryReplyOf(net.Camera(camera).mac);
    EXPECT_TRUE(reply.has_value()) << "camera " << camera << " did not answer discovery";
    // An empty Announcement after a failed expectation makes the field checks fail instead of
    // dereferencing nothing.
    return reply ? testnet::ReadAnnouncement(*reply) : Announcement{};
}

std::string Field(const std::string& line, const char* key) {
    // "<absent>" tells a missing field apart from an empty one in the comparisons.
    return JsonField(line, key).value_or("<absent>");
}

TEST_F(CamsimLan, AcceptedCommandMovesTheCameraAndItsAnswers) {
    struct Case {
        const char* name;
        CameraOptions camera;
        LanSet packet; // the MAC and current password are filled in
        std::vector<std::string> addresses;
        Announcement announced; // mac filled in
        std::string reach_at;
    };
    // Three cameras, one case each. Each packet names only its own camera, so each case checks one
    // camera moved and the earlier ones refused it.
    std::vector<Case> cases = {
        {"fixed address, the link-local address kept",
         CameraOptions().Address("10.77.0.20/24").LinkLocal("169.254.20.20"),
         {.ip = "10.77.0.55",
          .mask = "255.255.0.0",
          .gateway = "10.77.0.254",
          .dns1 = "10.77.0.2",
          .dns2 = "10.77.0.3"},
         {"10.77.0.55/16", "169.254.20.20/16"},
         {.ip = "10.77.0.55",
          .mask = "255.255.0.0",
          .gateway = "10.77.0.254",
          .dns1 = "10.77.0.2",
          .dns2 = "10.77.0.3",
          .static_address = true},
         "10.77.0.55"},
        {"DHCP: the address stays, whatever the packet's addresses say",
         CameraOptions().Address("10.77.0.21/24").Set("gateway", "10.77.0.1"),
         {.static_address = 0, .ip = "10.77.0.99", .mask = "255.0.0.0", .gateway = "10.77.0.98"},
         {"10.77.0.21/24"},
         {.ip = "10.77.0.21",
          .mask = "255.255.255.0",
          .gateway = "10.77.0.1",
          .dns1 = "255.255.255.255",
          .dns2 = "255.255.255.255",
          .static_address = false},
         "10.77.0.21"},
        {"link-local only camera given a fixed address",
         CameraOptions().LinkLocal("169.254.22.22"),
         {.ip = "10.77.0.57", .mask = "255.255.255.0"},
         {"10.77.0.57/24", "169.254.22.22/16"},
         {.ip = "10.77.0.57",
          .mask = "255.255.255.0",
          .gateway = "0.0.0.0",
          .dns1 = "0.0.0.0",
          .dns2 = "0.0.0.0",
          .static_address = true},
         "10.77.0.57"},
    };

    // One network for all cases. The cameras accumulate, so each later broadcast is heard by every
    // camera added before it.
    TestNet net;
    for (auto& c : cases) {
        const int cam = net.AddCamera(c.camera.Set("password", "s3cret"));
        net.StartCamsim(cam);
        // The MAC is known only once the camera exists. Password and MAC are filled in here, and
        // the case's packet keeps its other fields.
        c.packet.mac = net.Camera(cam).mac;
        c.packet.password = "s3cret";
        c.announced.mac = net.Camera(cam).mac;
    }
    for (int cam = 0; cam < net.CameraCount(); ++cam) {
        const Case& c = cases[static_cast<std::size_t>(cam)];
        SCOPED_TRACE(c.name);
        // Broadcast: every camera hears every command, and only the one it names takes it.
        const auto lines = SendLanSet(net, cam, c.packet, static_cast<std::size_t>(cam) + 1);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(cam) + 1);
        // Every line but the last belongs to a command for another camera.
        for (std::size_t other = 0; other + 1 < lines.size(); ++other) {
            EXPECT_EQ(Field(lines[other], "result"), "refused") << lines[other];
            EXPECT_EQ(Field(lines[other], "reason"), "no camera with this MAC address");
        }
        const std::string& line = lines.back();
        EXPECT_EQ(Field(line, "result"), "accepted") << line;
        EXPECT_EQ(Field(line, "target_mac"), c.packet.mac);
        EXPECT_EQ(Field(line, "user"), "admin");
        EXPECT_EQ(Field(line, "password"), "s3cret");
        // Journalled as the number, "1" or "0", so the comparison uses to_string of the field.
        EXPECT_EQ(Field(line, "static"), std::to_string(c.packet.static_address));
        EXPECT_EQ(Field(line, "ip"), c.packet.ip);
        EXPECT_EQ(Field(line, "mask"), c.packet.mask);
        EXPECT_EQ(Field(line, "dns2"), c.packet.dns2);
        // DHCP holds exactly when the static flag is 0.
        EXPECT_EQ(Field(line, "dhcp"), c.packet.static_address == 0 ? "true" : "false");
        // change_password stays 0 in these cases, so the credentials are expected unchanged.
        EXPECT_EQ(Field(line, "credentials_changed"), "false");

        // Compared as "address/prefix" strings, in the order the test network lists them.
        EXPECT_EQ(net.CameraAddresses(cam), c.addresses) << line;
        const Announcement a = Announced(net, cam);
        EXPECT_EQ(a.mac, c.announced.mac);
        EXPECT_EQ(a.ip, c.announced.ip);
        EXPECT_EQ(a.mask, c.announced.mask);
        EXPECT_EQ(a.gateway, c.announced.gateway);
        EXPECT_EQ(a.dns1, c.announced.dns1);
        EXPECT_EQ(a.dns2, c.announced.dns2);
        EXPECT_EQ(a.static_address, c.announced.static_address);
        EXPECT_EQ(a.network_type, 1);
        // Reached where it says it is, with the credentials it had.
        EXPECT_EQ(LoginStatus(net, c.reach_at, "admin", "s3cret"), kOk);
    }
}

TEST_F(CamsimLan, CommandsNotForThisCameraChangeNothing) {
    TestNet net;
    const int cam = net.AddCamera(CameraOptions()
                                      .Address("10.77.0.30/24")
                                      .LinkLocal("169.254.30.30")
                                      .Set("user", "admin")
                                      .Set("password", "s3cret"));
    net.StartCamsim(cam);
    // The real MAC. Every case starts from it, and only the first case replaces it.
    const std::string mac = net.Camera(cam).mac;

    // Each would otherwise move the camera to 10.77.0.66 and set the password "hijacked".
    auto hostile = [&mac] {
        // A well-formed command that would succeed. Each case alters one field, so each refusal
        // comes from that field alone.
        LanSet p;
        p.mac = mac;
        p.password = "s3cret";
        p.change_password = 1;
        p.new_password = "hijacked";
        p.ip = "10.77.0.66";
        return p;
    };
    struct Case {
        const char* name;
        LanSet packet;
        std::string kind;
        std::string result;
        std::string reason; // a part of it
    };
    std::vector<Case> cases;
    // `change` is a generic lambda applied to a fresh copy, so cases never share a packet.
    auto add = [&](const char* name, auto change, std::string kind, std::string result,
                   std::string reason) {
        LanSet p = hostile();
        change(p);
        cases.push_back({name, p, kind, result, reason});
    };
    add(
        "another camera's MAC", [](LanSet& p) { p.mac = "02:53:4d:99:99:99"; }, "lan_set",
        "refused", "MAC");
    add(
        "wrong user name", [](LanSet& p) { p.user = "root"; }, "lan_set", "refused",
        "wrong user name");
    add(
        "wrong password", [](LanSet& p) { p.password = "S3cret"; }, "lan_set", "refused",
        "wrong password");
    // "s3cret!" is refused although "s3cret" is a prefix: the whole field must match, not its
    // start.
    add(
        "the right password with more after it", [](LanSet& p) { p.password = "s3cret!"; },
        "lan_set", "refused", "wrong password");
    add(
        "empty password", [](LanSet& p) { p.password = ""; }, "lan_set", "refused",
        "wrong password");
    // An otherwise valid command with the unspecified address is refused, and the reason names the
    // address.
    add(
        "address 0.0.0.0", [](LanSet& p) { p.ip = "0.0.0.0"; }, "lan_set", "refused", "0.0.0.0");
    add(
        "a mask with a hole", [](LanSet& p) { p.mask = "255.0.255.0"; }, "lan_set", "refused",
        "mask");
    // The three length cases are journalled as "malformed", with the datagram's length in the
    // reason.
    add(
        "one byte short", [](LanSet& p) { p.length = 133; }, "lan_set", "malformed", "133");
    add(
        "one byte too many", [](LanSet& p) { p.length = 135; }, "lan_set", "malformed", "135");
    add(
        "the magic alone", [](LanSet& p) { p.length = 4; }, "lan_set", "malformed", "4");
    // No result or reason is expected, since the datagram is not taken as a command.
    add(
        "another magic", [](LanSet& p) { p.magic = "McVb"; }, "udp", "", "");

    // Separate counters, because WaitForJournal counts lines of one kind: the n-th lan_set waits
    // for n lan_set lines, whatever udp lines came between.
    std::size_t lan_sets = 0;
    std::size_t others = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == "udp") {
            // Not a command at all: recorded as a stray datagram and left alone.
            const auto lines = SendLanSet(net, cam, c.packet, ++others, "udp");
            ASSERT_EQ(lines.size(), others);
            // A stray datagram carries no result field at all.
            EXPECT_EQ(JsonField(lines.back(), "result"), std::nullopt) << lines.back();
            continue;
        }
        const auto lines = SendLanSet(net, cam, c.packet, ++lan_sets);
        ASSERT_EQ(lines.size(), lan_sets);
        const std::string& line = lines.back();
        EXPECT_EQ(Field(line, "result"), c.result) << line;
        // Only part of the reason must appear, e.g. "MAC" inside the full refusal text.
        EXPECT_NE(Field(line, "reason").find(c.reason), std::string::npos) << line;
        // The length journalled is the datagram's size, e.g. 4 for the magic alone.
        EXPECT_EQ(Field(line, "length"), std::to_string(c.packet.length));
        if (c.result == "malformed")
            EXPECT_EQ(JsonField(line, "target_mac"), std::nullopt) << "malformed is not decoded";
        else
            EXPECT_EQ(Field(line, "new_password"), "hijacked") << "decoded, though refused";
    }

    // After every case the camera still holds its original two addresses.
    EXPECT_EQ(net.CameraAddresses(cam),
              (std::vector<std::string>{"10.77.0.30/24", "169.254.30.30/16"}));
    const Announcement a = Announced(net, cam);
    EXPECT_EQ(a.ip, "10.77.0.30");
    EXPECT_TRUE(a.static_address);
    EXPECT_EQ(LoginStatus(net, "10.77.0.30", "admin", "s3cret"), kOk);
    // The password change in every case was refused, so "hijacked" does not log in.
    EXPECT_EQ(LoginStatus(net, "10.77.0.30", "admin", "hijacked"), kRefused);
    // The udp datagram is not counted: only the lan_set entries the loop expected.
    EXPECT_EQ(net.JournalEntries(cam, "lan_set").size(), lan_sets);
}

TEST_F(CamsimLan, NewPasswordIsPercentDecodedAndTakesEffect) {
    TestNet net;
    // 18 characters: the command's field holds the first 16, without a terminator.
    const std::string old_password = "0123456789abcdefXY";
    const int cam =
        net.AddCamera(CameraOptions().Address("10.77.0.31/24").Set("password", old_password));
    net.StartCamsim(cam);
    const std::string mac = net.Camera(cam).mac;

    LanSet change;
    change.mac = mac;
    change.password = old_password.substr(0, 16);
    change.change_password = 1;
    // The raw text fits in 16 bytes. The camera stores "a&b+; c", decoding %26, %2B, %3B and %20.
    change.new_password = "a%26b%2B%3B%20c"; // 15 characters, "a&b+; c" once decoded
    // The same address the camera has, with the static default of 1, so its address list stays as
    // it was.
    change.ip = "10.77.0.31";
    auto lines = SendLanSet(net, cam, change, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Field(lines[0], "result"), "accepted") << lines[0];
    // Journalled as received: the 16-character prefix, not the full password.
    EXPECT_EQ(Field(lines[0], "password"), old_password.substr(0, 16));
    EXPECT_EQ(Field(lines[0], "new_password_raw"), "a%26b%2B%3B%20c");
    EXPECT_EQ(Field(lines[0], "new_password"), "a&b+; c");
    EXPECT_EQ(Field(lines[0], "credentials_changed"), "true");
    EXPECT_EQ(net.CameraAddresses(cam), std::vector<std::string>{"10.77.0.31/24"})
        << "the same address stays where it was";

    EXPECT_EQ(LoginStatus(net, "10.77.0.31", "admin", "a&b+; c"), kOk);
    EXPECT_EQ(LoginStatus(net, "10.77.0.31", "admin", old_password), kRefused);
    // The camera keeps only the decoded form, so the escaped text is refused.
    EXPECT_EQ(LoginStatus(net, "10.77.0.31", "admin", "a%26b%2B%3B%20c"), kRefused)
        << "the escaped text is not the password";

    // The command itself now wants the new password, and no longer the old one.
    LanSet old = change;
    // The same 16-character prefix, now with no change and DHCP. The camera refuses it, because
    // its password is now the decoded one.
    old.change_password = 0;
    old.static_address = 0;
    lines = SendLanSet(net, cam, old, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Field(lines[1], "result"), "refused");
    EXPECT_EQ(Field(lines[1], "reason"), "wrong password");
    // The decoded new password is 7 characters, so it fits the field whole.
    LanSet fresh = old;
    fresh.password = "a&b+; c";
    lines = SendLanSet(net, cam, fresh, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Field(lines[2], "result"), "accepted") << lines[2];
    // The accepted DHCP command is reported in the announcement.
    EXPECT_FALSE(Announced(net, cam).static_address) << "DHCP reported";
}

// The form post, as the program sends it: no headers, the body right after the blank line, the
// connection closed without reading the answer.
std::string FormPost(const std::string& credentials, const std::string& fields) {
    // The Authorization item is the base64 of "user:password"; its encoded form appears in the
    // decoded-form check below. `fields` must start with "&", since it follows that item directly.
    return "POST /goform/ConfigMng HTTP/1.1\r\n\r\nAuthorization=" +
           Base64EncodeBytes(credentials) + fields + "&Submit=Submit\r\n";
}

TEST_F(CamsimLan, ConfigMngFormPost) {
    TestNet net;
    // Info version "10" takes the form post. Camera 1, with "5A", answers the same post with 404.
    const int form_camera = net.AddCamera(CameraOptions()
                                              .Address("10.77.0.40/24")
                                              .Set("info_version", "10")
                                              .Set("password", "s3cret"));
    const int udp_camera = net.AddCamera(CameraOptions()
                                             .Address("10.77.0.41/24")
                                             .Set("info_version", "5A")
                                             .Set("password", "s3cret"));
    net.StartCamsim(form_camera);
    net.StartCamsim(udp_camera);

    // IPType=1 with a complete set of fixed addresses. The accepted step moves the camera to
    // 10.77.0.70.
    const std::string fixed = "&IPType=1&IPAddr=10.77.0.70&Gateway=10.77.0.254"
                              "&Netmask=255.255.255.0&DNS1=10.77.0.2&DNS2=0.0.0.0&NetStatus=1";
    struct Step {
        const char* name;
        int camera;
        std::string ip;
        std::string request;
        std::string result;
        std::string status;
        // Afterwards:
        std::vector<std::string> addresses;
        bool static_address;
        std::string password; // the one that logs in
        std::string refused;  // one that no longer does
    };
    // Applied in order to one camera state. The two refused steps leave camera 0 at .40 with
    // "s3cret". The third step moves it and changes the password. The DHCP step is sent to the new
    // address with the new password, sent unescaped.
    const std::vector<Step> steps = {
        {"wrong password",
         form_camera,
         "10.77.0.40",
         FormPost("admin:nope", fixed + "&usr=admin&paswd=taken"),
         "refused",
         "401",
         {"10.77.0.40/24"},
         true,
         "s3cret",
         "taken"},
        {"unknown IPType",
         form_camera,
         "10.77.0.40",
         FormPost("admin:s3cret", "&IPType=2&usr=admin&paswd=taken"),
         "refused",
         "400",
         {"10.77.0.40/24"},
         true,
         "s3cret",
         "taken"},
        // The new password travels as typed: the camera reads "+" as a blank and %21 as "!".
        {"fixed address and a new password",
         form_camera,
         "10.77.0.40",
         FormPost("admin:s3cret", fixed + "&usr=admin&paswd=new+pass%21"),
         "accepted",
         "200",
         {"10.77.0.70/24"},
         true,
         "new pass!",
         "s3cret"},
        {"DHCP",
         form_camera,
         "10.77.0.70",
         FormPost("admin:new pass!", "&IPType=0&usr=admin&paswd=new pass!"),
         "accepted",
         "200",
         {"10.77.0.70/24"},
         false,
         "new pass!",
         "s3cret"},
        {"firmware without the form",
         udp_camera,
         "10.77.0.41",
         FormPost("admin:s3cret", fixed + "&usr=admin&paswd=taken"),
         "refused",
         "404",
         {"10.77.0.41/24"},
         true,
         "s3cret",
         "taken"},
    };
    // Indexed by camera, which relies on the two cameras being indexes 0 and 1 in the order they
    // were added.
    std::size_t posts[2] = {0, 0};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Sent and closed without reading, as the program does. The result is read from the
        // journal instead.
        net.TcpExchangeFromHost(step.ip, 80, step.request, /*read_reply=*/false);
        const auto lines =
            net.WaitForJournal(step.camera, "\"action\":\"config_mng\"", ++posts[step.camera]);
        ASSERT_EQ(lines.size(), posts[step.camera]);
        const std::string& line = lines.back();
        EXPECT_EQ(Field(line, "kind"), "http");
        EXPECT_EQ(Field(line, "method"), "POST");
        EXPECT_EQ(Field(line, "scheme"), "form");
        EXPECT_EQ(Field(line, "result"), step.result) << line;
        EXPECT_EQ(Field(line, "status"), step.status);
        EXPECT_EQ(net.CameraAddresses(step.camera), step.addresses);
        const Announcement a = Announced(net, step.camera);
        EXPECT_EQ(a.ip, step.addresses[0].substr(0, step.addresses[0].find('/')));
        EXPECT_EQ(a.static_address, step.static_address);
        // The login goes where the camera now announces itself, so the fixed-address step is
        // checked at .70.
        const std::string at = a.ip;
        EXPECT_EQ(LoginStatus(net, at, "admin", step.password), kOk);
        EXPECT_EQ(LoginStatus(net, at, "admin", step.refused), kRefused);
    }

    // The accepted post's form, decoded item by item, in the order it came.
    const auto posted = net.WaitForJournal(form_camera, "\"action\":\"config_mng\"", 3);
    ASSERT_GE(posted.size(), 3u);
    // The form is journalled as an array of items, each with its name, its decoded value and its
    // raw text.
    const auto items = JsonArray(JsonField(posted[2], "form").value_or(""));
    std::vector<std::string> decoded;
    for (const auto& item : items)
        decoded.push_back(Field(item, "name") + "=" + Field(item, "value") + " (" +
                          Field(item, "raw") + ")");
    EXPECT_EQ(decoded, (std::vector<std::string>{
                           "Authorization=YWRtaW46czNjcmV0 (YWRtaW46czNjcmV0)",
                           "IPType=1 (1)",
                           "IPAddr=10.77.0.70 (10.77.0.70)",
                           "Gateway=10.77.0.254 (10.77.0.254)",
                           "Netmask=255.255.255.0 (255.255.255.0)",
                           "DNS1=10.77.0.2 (10.77.0.2)",
                           "DNS2=0.0.0.0 (0.0.0.0)",
                           "NetStatus=1 (1)",
                           "usr=admin (admin)",
                           "paswd=new pass! (new+pass%21)",
                           "Submit=Submit (Submit)",
                       }));
    const Announcement a = Announced(net, form_camera);
    EXPECT_EQ(a.gateway, "10.77.0.254");
    EXPECT_EQ(a.dns1, "10.77.0.2");
}

// The status line of an RTSP DESCRIBE of the camera's first stream with Basic credentials.
std::string DescribeStatus(const TestNet& net, const std::string& ip, const std::string& password) {
    // Basic credentials on the camera's first stream path at port 554, with one CSeq. The reply is
    // read only as far as its status line.
    const std::string request = "DESCRIBE rtsp://" + ip +
                                ":554/mpqvga RTSP/1.0\r\nCSeq: 1\r\n"
                                "Accept: application/sdp\r\nAuthorization: Basic " +
                                Base64EncodeBytes("admin:" + password) + "\r\n\r\n";
    // Reading stops at the blank line ending the headers, with a 30 s limit, so no body is
    // awaited.
    const std::string reply = net.TcpExchangeFromHost(ip, 554, request, true, 30s, "\r\n\r\n");
    return reply.substr(0, reply.find("\r\n"));
}

// New credentials hold for the camera's live streams as for its web server: whether its stream
// server has started (someone watched before) or not.
TEST_F(CamsimLan, NewCredentialsHoldForTheLiveStreams) {
    struct Case {
        const char* name;
        std::string ip;
        std::string info_version;
        bool watched_before;
    };
    // Each case covers one route: the LAN set command on a camera whose stream server has already
    // run, and the form post on one whose server has not started yet.
    const std::vector<Case> cases = {
        {"LAN set command, streams already served", "10.77.0.50", "5A", true},
        {"form post, streams not yet served", "10.77.0.51", "10", false},
    };
    TestNet net;
    for (const Case& c : cases) {
        // Basic authentication on both, so the DESCRIBE requests below can carry Basic
        // credentials.
        net.StartCamsim(net.AddCamera(CameraOptions()
                                          .Address(c.ip + "/24")
                                          .Set("info_version", c.info_version)
                                          .Set("auth", "basic")
                                          .Set("password", "s3cret")));
    }
    const std::string ok = "RTSP/1.0 200 OK";
    const std::string refused = "RTSP/1.0 401 Unauthorized";
    for (int cam = 0; cam < net.CameraCount(); ++cam) {
        const Case& c = cases[static_cast<std::size_t>(cam)];
        SCOPED_TRACE(c.name);
        // Watching first starts the stream server before the credentials change. This checks that
        // a running server picks up the change too.
        if (c.watched_before)
            EXPECT_EQ(DescribeStatus(net, c.ip, "s3cret"), ok);
        // Info version "10" takes the form post. The "5A" camera gets the LAN set command.
        if (c.info_version == "10") {
            net.TcpExchangeFromHost(
                c.ip, 80, FormPost("admin:s3cret", "&IPType=0&usr=admin&paswd=n3w"), false);
            // The accepted entry is waited for, so the DESCRIBE checks run only after the camera
            // has taken the change.
            ASSERT_EQ(net.WaitForJournal(cam, "\"result\":\"accepted\"", 1).size(), 1u);
        } else {
            LanSet change;
            change.mac = net.Camera(cam).mac;
            change.password = "s3cret";
            change.change_password = 1;
            change.new_password = "n3w";
            // DHCP keeps the current address, so the stream checks below use the same IP.
            change.static_address = 0;
            // Every camera hears it; only this one takes it.
            const auto lines = SendLanSet(net, cam, change, 1);
            ASSERT_EQ(lines.size(), 1u);
            ASSERT_EQ(Field(lines[0], "result"), "accepted") << lines[0];
        }
        // The old password no longer opens the stream, just as it no longer opens the web server.
        EXPECT_EQ(DescribeStatus(net, c.ip, "s3cret"), refused);
        EXPECT_EQ(DescribeStatus(net, c.ip, "n3w"), ok);
    }
}

} // namespace
} // namespace seekmark
