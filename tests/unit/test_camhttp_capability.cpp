// The capability checks' decisions, with the echo probe and the camera network held in memory.
#include "camhttp/capability_checks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "base/ipv4.h"
#include "camhttp/http_requests.h"
#include "test_camhttp_fakes.h"

namespace seekmark {
namespace {

using testing_camhttp::Answer;
using testing_camhttp::FakeCameraNetwork;
using testing_camhttp::PathOf;
using testing_camhttp::PlainCamera;
using testing_camhttp::SchemeOf;

// Echo answered by the addresses the test names; every request recorded.
class EchoNetwork final : public HostNetwork {
public:
    // Addresses, in dotted form, that answer an echo; every probed destination is appended to
    // probes in order.
    std::set<std::string> answering;
    std::vector<std::string> probes;

    // Every host operation except SendEcho fails or returns nothing, so only echo replies can
    // steer the checks.
    AdapterList ListAdapters() override { return {}; }
    AddressTable ListIpAddressTable() override { return {}; }
    int AddAddress(unsigned, std::uint32_t, std::uint32_t, std::uint32_t&) override {
        return EPERM;
    }
    int DeleteAddress(std::uint32_t) override { return EINVAL; }
    int SendArp(std::uint32_t, std::uint32_t) override { return ETIMEDOUT; }
    EchoResult SendEcho(std::uint32_t destination, std::span<const std::uint8_t>, int) override {
        const std::string text = FormatIpv4(destination);
        probes.push_back(text);
        // An answering address gets 1 in the result's second field; any other address gets 0 there
        // and ETIMEDOUT.
        return answering.count(text) != 0 ? EchoResult{true, 1, 0} : EchoResult{true, 0, ETIMEDOUT};
    }
};

const std::string kHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
const std::string k401 = "HTTP/1.1 401 Unauthorized\r\n\r\n";

// A camera: the parameter lines it lists by group, which exchanges (counted from 1) refuse the
// password, and which groups it never answers.
struct FakeCamera {
    // Reply bodies keyed by the requested group; each listed line is returned for its own group
    // only.
    std::map<std::string, std::string> lines = {
        {"Network.Bonjour.Enabled", "Network.Bonjour.Enabled=yes"},
        {"Properties.Firmware.Version", "Properties.Firmware.Version=5.2"},
        {"Image.I0.Appearance3.Enabled", "Image.I0.Appearance3.Enabled=yes"},
    };
    std::set<int> refusedExchanges;
    bool refusesDigest = false; // takes Basic only
    std::set<std::string> silentGroups;
    // Counts Digest requests only: a Basic retry reuses the number of the Digest exchange it
    // follows.
    int exchange = 0;

    // Counting comes before the refusal check. With refusedExchanges {2}, the Bonjour request is
    // exchange 1 and passes, the firmware request is exchange 2 and gets 401, and its Basic retry
    // is still exchange 2, so it is refused too.
    Answer Respond(const std::string& request) {
        const std::string path = PathOf(request);
        if (SchemeOf(request) == "Digest")
            ++exchange;
        if (refusedExchanges.count(exchange) != 0 ||
            (refusesDigest && SchemeOf(request) == "Digest"))
            return Answer::Text(k401);
        const auto eq = path.find("group=");
        // The 6 skips the characters of "group=". A request with no group gets the empty key, and
        // a group with no listed line gets headers and an empty body.
        const std::string group = eq == std::string::npos ? "" : path.substr(eq + 6);
        if (silentGroups.count(group) != 0)
            return Answer::Silent();
        const auto it = lines.find(group);
        return Answer::Text(kHeaders + (it == lines.end() ? "" : it->second + "\r\n"));
    }
};

// session is declared last so that the network, state and device it is built from already exist
// when it is constructed.
struct Fixture {
    FakeCameraNetwork network;
    FakeCamera camera;
    EchoNetwork host;
    HostNetState hostState;
    CameraHttpState state;
    DeviceRecord device = PlainCamera();
    std::vector<int> progress;
    CameraSession session{network, state, device, {}, {}};

    Fixture() {
        network.respond = [this](const std::string& request) { return camera.Respond(request); };
        session.hooks.setProgress = [this](int p) { progress.push_back(p); };
        // By default only the primary address answers echo, so the login check uses it.
        host.answering = {"192.168.0.90"};
    }
};

TEST(CamHttpCheckCameraLogin, Results) {
    struct Case {
        const char* Name;
        std::function<void(Fixture&)> Setup;
        int Expected;
        std::vector<std::string> Groups; // listed, in order, one entry per request
        std::vector<std::string> Probes;
        // 1 when the check should keep the primary address, 0 when it should switch to the
        // link-local one.
        int UsePrimaryAddress;
    };
    const std::string bonjour = "Network.Bonjour.Enabled";
    const std::string firmware = "Properties.Firmware.Version";
    const std::string appearance = "Image.I0.Appearance3.Enabled";
    const std::vector<std::string> primary3 = {"192.168.0.90"};
    // Three unanswered probes, all to the primary address.
    const std::vector<std::string> missed = {"192.168.0.90", "192.168.0.90", "192.168.0.90"};
    // Three unanswered probes to each address, the primary first.
    const std::vector<std::string> bothMissed = {"192.168.0.90", "192.168.0.90", "192.168.0.90",
                                                 "169.254.7.9",  "169.254.7.9",  "169.254.7.9"};
    const Case cases[] = {
        {"firmware 5.2, appearance yes",
         [](Fixture&) {},
         1,
         {bonjour, firmware, appearance},
         primary3,
         1},
        {"firmware 5.2, appearance no",
         [&](Fixture& f) { f.camera.lines[appearance] = appearance + "=no"; },
         2,
         {bonjour, firmware, appearance},
         primary3,
         1},
        {"appearance line missing",
         [&](Fixture& f) { f.camera.lines.erase(appearance); },
         1,
         {bonjour, firmware, appearance},
         primary3,
         1},
        {"firmware 6.0.1 skips the appearance query",
         [&](Fixture& f) { f.camera.lines[firmware] = firmware + "=6.0.1"; },
         6,
         {bonjour, firmware},
         primary3,
         1},
        {"firmware 16 is not 6",
         [&](Fixture& f) { f.camera.lines[firmware] = firmware + "=16.0"; },
         1,
         {bonjour, firmware, appearance},
         primary3,
         1},
        {"password refused by Digest and Basic",
         [](Fixture& f) { f.camera.refusedExchanges = {1}; },
         0,
         {bonjour, bonjour},
         primary3,
         1},
        {"password refused only in a later exchange",
         [](Fixture& f) { f.camera.refusedExchanges = {2}; },
         -1,
         {bonjour, firmware, firmware},
         primary3,
         1},
        {"refused by Digest, Basic accepted",
         [](Fixture& f) { f.camera.refusesDigest = true; },
         1,
         {bonjour, bonjour, firmware, firmware, appearance, appearance},
         primary3,
         1},
        {"Bonjour never answered",
         [&](Fixture& f) { f.camera.silentGroups = {bonjour}; },
         -1,
         {bonjour},
         primary3,
         1},
        {"appearance never answered",
         [&](Fixture& f) { f.camera.silentGroups = {appearance}; },
         -1,
         {bonjour, firmware, appearance},
         primary3,
         1},
        {"silent, header 01: no HTTP",
         [](Fixture& f) {
             // With no echo replies and header version "01", only the primary address is probed
             // and no HTTP request follows.
             f.host.answering.clear();
             SetFieldText(f.device.HeaderVersion, "01");
         },
         -1,
         {},
         missed,
         0},
        {"echo only on the link-local address",
         [](Fixture& f) { f.host.answering = {"169.254.7.9"}; },
         1,
         {bonjour, firmware, appearance},
         {"192.168.0.90", "192.168.0.90", "192.168.0.90", "169.254.7.9"},
         0},
        {"silent on both addresses",
         [](Fixture& f) { f.host.answering.clear(); },
         -1,
         {},
         bothMissed,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        // The field starts at the opposite of the expected value, so the check has to write it for
        // the comparison below to pass.
        f.device.UsePrimaryAddress = c.UsePrimaryAddress == 1 ? 0 : 1; // must be set either way
        c.Setup(f);
        f.hostState.EchoReplied = 1;
        // Captures the diagnostics printed for unanswered probes; they are read back and thrown
        // away after the call.
        testing::internal::CaptureStdout(); // the unanswered probes' diagnostics
        EXPECT_EQ(CheckCameraLogin(f.session, f.host, f.hostState), c.Expected);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.host.probes, c.Probes);

        std::vector<std::string> groups;
        for (const auto& request : f.network.Requests())
            groups.push_back(request.substr(request.find("group=") + 6));
        EXPECT_EQ(groups, c.Groups);
        // The address is only checked when requests were made; every connection must go to the
        // address the check settled on.
        if (!c.Groups.empty()) {
            EXPECT_EQ(f.device.UsePrimaryAddress, c.UsePrimaryAddress);
            const Ipv4 expected = c.UsePrimaryAddress ? f.device.IpAddress : f.device.AutoIpAddress;
            for (const auto& connection : f.network.connections)
                EXPECT_EQ(connection->address, expected);
        }
    }
}

// The first echo to the primary address goes unanswered and the second is answered. The check must
// then stop probing, keep the primary address and record the reply.
TEST(CamHttpCheckCameraLogin, EchoStopsAtTheFirstReply) {
    // Answers the second request.
    class Second final : public HostNetwork {
    public:
        int calls = 0;
        AdapterList ListAdapters() override { return {}; }
        AddressTable ListIpAddressTable() override { return {}; }
        int AddAddress(unsigned, std::uint32_t, std::uint32_t, std::uint32_t&) override {
            return EPERM;
        }
        int DeleteAddress(std::uint32_t) override { return EINVAL; }
        int SendArp(std::uint32_t, std::uint32_t) override { return ETIMEDOUT; }
        EchoResult SendEcho(std::uint32_t, std::span<const std::uint8_t>, int) override {
            // The counter is bumped before the comparison, so the second call is the first one
            // answered.
            return ++calls == 2 ? EchoResult{true, 1, 0} : EchoResult{true, 0, ETIMEDOUT};
        }
    } host;
    Fixture f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(CheckCameraLogin(f.session, host, f.hostState), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(host.calls, 2);
    EXPECT_EQ(f.device.UsePrimaryAddress, 1);
    EXPECT_EQ(f.hostState.EchoReplied, 1);
}

// The config dialect for InfoVersion "4", the param dialect otherwise, for every request.
TEST(CamHttpCheckCameraLogin, DialectFollowsInfoVersion) {
    // '4' selects the config dialect, while '3' and '5' both select the param dialect; each login
    // makes three requests: Bonjour, firmware and appearance.
    for (const char first : {'4', '3', '5'}) {
        SCOPED_TRACE(first);
        Fixture f;
        f.device.InfoVersion[0] = first;
        testing::internal::CaptureStdout();
        EXPECT_EQ(CheckCameraLogin(f.session, f.host, f.hostState), 1);
        testing::internal::GetCapturedStdout();
        const std::string script = first == '4' ? "/config.cgi?" : "/param.cgi?";
        ASSERT_EQ(f.network.connections.size(), 3u);
        for (const auto& connection : f.network.connections)
            EXPECT_EQ(PathOf(connection->sent).rfind(script, 0), 0u) << connection->sent;
    }
}

TEST(CamHttpQueries, FirmwareStreamModeAndProfiles) {
    struct Case {
        const char* Name;
        std::string Reply;
        bool Refused;
        int Firmware;
        int Profile;
    };
    // A version of 6 yields 6 and anything else yields 1, including a missing line. The profile
    // query counts a "yes" anywhere in the reply, and a 401 makes both queries return -1.
    const Case cases[] = {
        {"version 6", "Properties.Firmware.Version=6.1.2", false, 6, 0},
        {"version 5", "Properties.Firmware.Version=5.2", false, 1, 0},
        {"no version line", "", false, 1, 0},
        {"yes anywhere", "X-Note: yes", false, 1, 1},
        {"profile enabled", "Image.I0.Appearance7.Enabled=yes", false, 1, 1},
        {"profile disabled", "Image.I0.Appearance7.Enabled=no", false, 1, 0},
        {"refused", "", true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        f.network.respond = [&c](const std::string&) {
            return Answer::Text(c.Refused ? k401 : kHeaders + c.Reply + "\r\n");
        };
        EXPECT_EQ(QueryFirmwareVersion(f.session), c.Firmware);
        EXPECT_EQ(QueryProfileEnabled(f.session, 7), c.Profile);
        // The last connection is the profile query, whose group name is built from the number 7.
        EXPECT_EQ(PathOf(f.network.connections.back()->sent),
                  "/param.cgi?action=list&group=Image.I0.Appearance7.Enabled");
    }

    // Progress: once connected for the firmware and profile queries, also once HTTPS returned;
    // the appearance query moves it only once connected.
    for (const bool https : {false, true}) {
        SCOPED_TRACE(https ? "HTTPS" : "plain");
        Fixture f;
        if (https) {
            SetFieldText(f.device.HttpsEnabled, "yes");
            SetFieldText(f.device.HttpsScheme, "https");
            // Over HTTPS the replies come from this hook rather than from connections, keyed on
            // whether the path names the firmware.
            f.network.https = [](const HttpsGetRequest& r) {
                return std::optional<std::string>(r.path.find("Firmware") != std::string::npos
                                                      ? "Properties.Firmware.Version=5.0"
                                                      : "Image.I0.Appearance3.Enabled=no");
            };
        }
        // The query returns 2 when HTTPS is on and 1 for plain HTTP.
        EXPECT_EQ(QueryStreamMode(f.session), https ? 2 : 1);
        const std::vector<int> expected = https ? std::vector<int>{40} : std::vector<int>{40, 40};
        EXPECT_EQ(f.progress, expected);
        // Cleared so that only the profile query's own progress is compared next.
        f.progress.clear();
        QueryProfileEnabled(f.session, 2);
        EXPECT_EQ(f.progress, std::vector<int>{40});
    }
}

} // namespace
} // namespace seekmark
