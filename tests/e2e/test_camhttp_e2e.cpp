// The camera HTTP layer against simulated cameras on the namespace test network: the read
// exchange over Digest, the Basic fallback and HTTPS, the capability checks, and what reached the
// camera, read from its journal.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "base/ipv4.h"
#include "camhttp/camera_get.h"
#include "camhttp/camera_operations.h"
#include "camhttp/capability_checks.h"
#include "camhttp/http_requests.h"
#include "discovery/device_table.h"
#include "hostnet/hostnet_state.h"
#include "tests/e2e/testnet.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
using testnet::CameraOptions;
using testnet::JsonField;
using testnet::TestNet;

// The group query most tests here read. The simulated cameras answer it with
// "Network.Bonjour.Enabled=yes", and the journal checks compare it with the path the camera
// recorded.
const std::string kBonjourPath = "/param.cgi?action=list&group=Network.Bonjour.Enabled";

// A device record as the search would have stored it, built up field by field.
class Device {
public:
    explicit Device(const std::string& ip = "10.77.0.20") {
        // InfoVersion '5' gives the param.cgi paths seen in most tests.
        // ConfigDialectOnTheLinkLocalAddress sets '4' and expects config.cgi paths instead.
        record_.InfoVersion[0] = '5';
        record_.IpAddress = ParseIpv4(ip).value();
        // Start on the primary address. Login overwrites this with 7 before each run, so only Get
        // relies on it.
        record_.UsePrimaryAddress = 1;
        // HeaderVersion "02" is the default. SilentCameraWithOldHeaderGetsNoHttp sets "01" and
        // expects no HTTP at all when echo requests go unanswered.
        SetFieldText(record_.HeaderVersion, "02");
    }
    // The link-local address. The login test expects every exchange to go here when
    // UsePrimaryAddress ends at 0.
    Device& AutoIp(const std::string& address) {
        record_.AutoIpAddress = ParseIpv4(address).value();
        return *this;
    }
    Device& InfoVersion(char first) {
        record_.InfoVersion[0] = first;
        return *this;
    }
    Device& HeaderVersion(const std::string& text) {
        SetFieldText(record_.HeaderVersion, text);
        return *this;
    }
    // All three HTTPS fields are set together. HttpsWithSelfSignedCertificates expects HTTPS only
    // with "yes" and "https" together; either flag alone gives plain HTTP on port 80.
    Device& Https(const std::string& enabled, const std::string& scheme, std::uint16_t port) {
        SetFieldText(record_.HttpsEnabled, enabled);
        SetFieldText(record_.HttpsScheme, scheme);
        record_.HttpsPort = port;
        return *this;
    }
    // Lets a Device be passed wherever a DeviceRecord is taken, returning a copy of the record
    // built so far.
    operator DeviceRecord() const { return record_; }

private:
    // Value-initialized, so every field no setter touches stays zero.
    DeviceRecord record_{};
};

// Results of one Get. useDigestAuth starts at -1 so a run that never chooses a scheme shows as -1,
// which is what the HTTPS test expects.
struct GetRun {
    CameraGetOutcome outcome = CameraGetOutcome::Failed;
    std::string reply;
    int useDigestAuth = -1;
    double seconds = 0;
};

// One CameraGet from the host namespace with the program's own network binding.
GetRun Get(const TestNet& net, DeviceRecord device, const std::string& path,
           CameraCredentials credentials, CameraGetOptions options = {}) {
    // RunInHost returns the lambda's GetRun, so everything the run records is copied into that
    // value before Get returns.
    return net.RunInHost([&] {
        GetRun run;
        // The state starts at -1. After the run, 1 means Digest was used and 0 means the request
        // fell back to Basic.
        CameraHttpState state{-1};
        CameraSession session{SystemCameraNetwork(), state, device, {}, options};
        // The hook hands back the test's credentials on each call. It captures the parameter by
        // reference, which lives for the whole call to Get.
        session.hooks.credentials = [&credentials] { return credentials; };
        // The reply is written into this vector through ReplyBuffer, so the vector must outlive
        // `reply`.
        std::vector<char> storage(kWirelessReplySize);
        ReplyBuffer reply(storage);
        const auto start = std::chrono::steady_clock::now();
        // Timing covers CameraGet alone, so the time bounds in the tests measure the exchange and
        // not the setup.
        run.outcome = CameraGet(session, path, reply);
        run.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Over HTTP the text holds the whole reply, status line included. Over HTTPS the test
        // expects the body alone.
        run.reply = reply.Text();
        run.useDigestAuth = state.UseDigestAuth;
        return run;
    });
}

// The camera's journal entries of HTTP and HTTPS requests, as "kind scheme verified status path".
std::vector<std::string> WebRequests(const TestNet& net, int camera) {
    std::vector<std::string> requests;
    // Journal lines are JSON objects. Entries of other kinds, such as discovery datagrams, are
    // skipped.
    for (const auto& line : net.JournalLines(camera)) {
        const auto kind = JsonField(line, "kind").value_or("");
        if (kind != "http" && kind != "https")
            continue;
        // Missing fields print as "?". Status 0 marks a request the camera journalled but never
        // answered. "verified" reflects the credentials, not the outcome: a Basic-only camera
        // journals "Digest true 401" for a correct password sent with Digest.
        requests.push_back(kind + " " + JsonField(line, "scheme").value_or("?") + " " +
                           JsonField(line, "verified").value_or("?") + " " +
                           JsonField(line, "status").value_or("?") + " " +
                           JsonField(line, "path").value_or("?"));
    }
    return requests;
}

// Gives a name to compare, so a failed expectation prints "Failed" rather than a number.
std::string Outcome(CameraGetOutcome o) {
    switch (o) {
    case CameraGetOutcome::Failed:
        return "Failed";
    case CameraGetOutcome::Unauthorized:
        return "Unauthorized";
    case CameraGetOutcome::Ok:
        return "Ok";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

// The camera checks Digest and the credentials match. One journal entry shows that the exchange
// took a single request.
TEST(CamHttpE2E, DigestAcceptedTakesOneConnection) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    const int cam = net.AddCamera(
        CameraOptions().Address("10.77.0.20/24").Set("auth", "digest").Set("password", "s3cret"));
    net.StartCamsim(cam);

    const GetRun run = Get(net, Device(), kBonjourPath, {"admin", "s3cret"});
    EXPECT_EQ(Outcome(run.outcome), "Ok");
    EXPECT_EQ(run.useDigestAuth, 1);
    // `rfind` from position 0 is a starts-with test: the reply must begin with the status line.
    EXPECT_EQ(run.reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << run.reply;
    EXPECT_NE(run.reply.find("\r\n\r\nNetwork.Bonjour.Enabled=yes\r\n"), std::string::npos);
    EXPECT_EQ(WebRequests(net, cam),
              std::vector<std::string>{"http Digest true 200 " + kBonjourPath});
}

TEST(CamHttpE2E, DigestRefusedThenBasic) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    const int basic = net.AddCamera(CameraOptions()
                                        .Address("10.77.0.20/24")
                                        .Set("auth", "basic")
                                        .Set("user", "root")
                                        .Set("password", "pa:ss"));
    const int digest = net.AddCamera(
        CameraOptions().Address("10.77.0.21/24").Set("auth", "digest").Set("password", "right"));
    net.StartCamsim(basic);
    net.StartCamsim(digest);

    // A camera that takes Basic only: the Digest reply's 401 sends the request again, on a
    // connection of its own, with Basic.
    const GetRun ok = Get(net, Device(), kBonjourPath, {"root", "pa:ss"});
    // The first Get runs Digest, is refused with 401, then retries with Basic and succeeds.
    // useDigestAuth 0 records the switch.
    EXPECT_EQ(Outcome(ok.outcome), "Ok");
    EXPECT_EQ(ok.useDigestAuth, 0);
    EXPECT_NE(ok.reply.find("Network.Bonjour.Enabled=yes"), std::string::npos);
    // Only the Basic reply is kept: no trace of the first 401 is left in the buffer.
    EXPECT_EQ(ok.reply.find("401"), std::string::npos) << "the refused reply was cleared";

    // A wrong Basic password. Both attempts are refused, so the test expects Unauthorized with the
    // scheme still left at Basic.
    const GetRun wrong = Get(net, Device(), kBonjourPath, {"root", "pass"});
    EXPECT_EQ(Outcome(wrong.outcome), "Unauthorized");
    EXPECT_EQ(wrong.useDigestAuth, 0);

    // Two entries per Get, Digest first and then Basic. "verified" follows the password: true for
    // the first Get, false for the second.
    EXPECT_EQ(WebRequests(net, basic), (std::vector<std::string>{
                                           "http Digest true 401 " + kBonjourPath,
                                           "http Basic true 200 " + kBonjourPath,
                                           "http Digest false 401 " + kBonjourPath,
                                           "http Basic false 401 " + kBonjourPath,
                                       }));

    // A wrong password on a Digest camera: refused twice, one connection each.
    const GetRun refused = Get(net, Device("10.77.0.21"), kBonjourPath, {"admin", "wrong"});
    // On a Digest camera a wrong password also ends at 0. The test expects the Digest 401 to lead
    // to a Basic retry whatever the camera accepts.
    EXPECT_EQ(Outcome(refused.outcome), "Unauthorized");
    EXPECT_EQ(refused.useDigestAuth, 0);
    EXPECT_EQ(WebRequests(net, digest), (std::vector<std::string>{
                                            "http Digest false 401 " + kBonjourPath,
                                            "http Basic false 401 " + kBonjourPath,
                                        }));
}

// The production Digest wait, once: a camera that reads the request and never answers fails the
// exchange after 15 s.
TEST(CamHttpE2E, CameraThatNeverAnswersFailsAfterTheDigestWait) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    const int cam =
        net.AddCamera(CameraOptions().Address("10.77.0.20/24").Set("http_fault", "never_answers"));
    net.StartCamsim(cam);

    const GetRun run = Get(net, Device(), kBonjourPath, {"admin", ""});
    EXPECT_EQ(Outcome(run.outcome), "Failed");
    EXPECT_EQ(run.useDigestAuth, 1);
    // The lower bound of 14.5 s allows for timer slack below the 15 s wait. The upper bound
    // catches an exchange that never returns.
    EXPECT_GE(run.seconds, 14.5);
    EXPECT_LT(run.seconds, 40.0) << "hung";
    // Status 0: the request was read and journalled, but no reply was sent.
    EXPECT_EQ(WebRequests(net, cam),
              std::vector<std::string>{"http Digest true 0 " + kBonjourPath});
}

// A reply that never ends, and one whose connection stays open: both fail, within bounds.
TEST(CamHttpE2E, RepliesThatDoNotEndFail) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    const int endless =
        net.AddCamera(CameraOptions().Address("10.77.0.20/24").Set("http_fault", "endless"));
    const int open =
        net.AddCamera(CameraOptions().Address("10.77.0.21/24").Set("http_fault", "keeps_open"));
    net.StartCamsim(endless);
    net.StartCamsim(open);

    // The endless reply fails even with the production wait, well inside the bound.
    const GetRun streamed = Get(net, Device(), kBonjourPath, {"admin", ""});
    EXPECT_EQ(Outcome(streamed.outcome), "Failed");
    EXPECT_LT(streamed.seconds, 40.0) << "hung";

    // A 1000 ms wait for the camera that holds the connection open. The 0.9 s lower bound shows
    // that the wait was honoured and not cut short.
    CameraGetOptions shortWait;
    shortWait.digestWaitMs = 1000;
    const GetRun held = Get(net, Device("10.77.0.21"), kBonjourPath, {"admin", ""}, shortWait);
    EXPECT_EQ(Outcome(held.outcome), "Failed");
    // The body is in the buffer, yet the outcome is still Failed, because the connection never
    // closed.
    EXPECT_NE(held.reply.find("Network.Bonjour.Enabled=yes"), std::string::npos)
        << "the reply arrived; only its end did not";
    EXPECT_GE(held.seconds, 0.9);
    EXPECT_LT(held.seconds, 20.0) << "hung";
}

TEST(CamHttpE2E, HttpsWithSelfSignedCertificates) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    // Camera 0 serves HTTPS on 8443 and checks Digest. Camera 1 has an expired certificate and
    // answers only over HTTPS on its default port.
    const int digest = net.AddCamera(CameraOptions()
                                         .Address("10.77.0.20/24")
                                         .Set("https_enabled", "yes")
                                         .Set("https_port", "8443")
                                         .Set("auth", "digest")
                                         .Set("password", "s3cret"));
    const int expired = net.AddCamera(CameraOptions()
                                          .Address("10.77.0.21/24")
                                          .Set("https_enabled", "yes")
                                          .Set("https_cert", "expired")
                                          .Set("auth", "https_only"));
    net.StartCamsim(digest);
    net.StartCamsim(expired);
    const std::string firmwarePath = "/param.cgi?action=list&group=Properties.Firmware.Version";

    const DeviceRecord https = Device().Https("yes", "https", 8443);
    const GetRun ok = Get(net, https, firmwarePath, {"admin", "s3cret"});
    EXPECT_EQ(Outcome(ok.outcome), "Ok");
    EXPECT_EQ(ok.reply, "Properties.Firmware.Version=5.2.0\r\n") << "the body, no headers";
    // The state stays at its -1 start because the HTTPS path never sets the HTTP scheme.
    EXPECT_EQ(ok.useDigestAuth, -1) << "HTTPS leaves the scheme alone";

    const GetRun refused = Get(net, https, firmwarePath, {"admin", "wrong"});
    EXPECT_EQ(Outcome(refused.outcome), "Unauthorized");

    // The library answers the challenge; an empty password goes out as an empty one.
    const GetRun empty =
        Get(net, Device("10.77.0.21").Https("yes", "https", 443), firmwarePath, {"admin", ""});
    // Expected Ok despite the expired certificate: the test expects no certificate check to fail
    // the exchange.
    EXPECT_EQ(Outcome(empty.outcome), "Ok") << "expired certificate and empty password";

    const auto requests = WebRequests(net, digest);
    ASSERT_FALSE(requests.empty());
    // The first HTTPS request goes out without credentials ("none") and is refused with 401. The
    // Digest answer to that challenge appears later in the journal.
    EXPECT_EQ(requests.front(), "https none false 401 " + firmwarePath);
    EXPECT_NE(std::find(requests.begin(), requests.end(), "https Digest true 200 " + firmwarePath),
              requests.end());

    // Flags that do not both hold: the plain transport on port 80.
    for (const auto& [enabled, scheme] : {std::pair{"yes", "http"}, std::pair{"no", "https"}}) {
        SCOPED_TRACE(std::string(enabled) + "/" + scheme);
        // Counting before the Get lets the check below require exactly one new entry for this pair
        // of flags.
        const std::size_t before = WebRequests(net, digest).size();
        const GetRun plain =
            Get(net, Device().Https(enabled, scheme, 8443), firmwarePath, {"admin", "s3cret"});
        EXPECT_EQ(Outcome(plain.outcome), "Ok");
        const auto after = WebRequests(net, digest);
        ASSERT_EQ(after.size(), before + 1);
        EXPECT_EQ(after.back(), "http Digest true 200 " + firmwarePath);
        // "to" holds the address and port the request reached. ":80" shows the plain transport on
        // the default port.
        EXPECT_NE(JsonField(net.JournalLines(digest).back(), "to").value_or("").find(":80"),
                  std::string::npos);
    }

    // An HTTPS-only camera asked over plain HTTP resets the connection: Failed.
    const GetRun plainToHttpsOnly = Get(net, Device("10.77.0.21"), firmwarePath, {"admin", ""});
    // Camera 1 answers only over HTTPS, so a plain request to port 80 resets the connection.
    EXPECT_EQ(Outcome(plainToHttpsOnly.outcome), "Failed");
}

// CheckCameraLogin from the host namespace, with its echo probes and its three exchanges.
struct LoginRun {
    // Defaults outside the values the login returns, so a run that never stores them shows.
    int result = -99;
    int usePrimaryAddress = -1;
    double seconds = 0;
};

LoginRun Login(const TestNet& net, DeviceRecord device, CameraCredentials credentials) {
    return net.RunInHost([&] {
        LoginRun run;
        // 7 is a value CheckCameraLogin is not expected to leave. Reading 7 back, as the
        // silent-camera test does, shows the field was never written.
        device.UsePrimaryAddress = 7;
        CameraHttpState state;
        CameraSession session{SystemCameraNetwork(), state, device, {}, {}};
        session.hooks.credentials = [&credentials] { return credentials; };
        const auto start = std::chrono::steady_clock::now();
        run.result = CheckCameraLogin(session);
        run.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Read from the copy the session was built over. A change here shows that CheckCameraLogin
        // wrote the field through the session.
        run.usePrimaryAddress = device.UsePrimaryAddress;
        return run;
    });
}

// The group of each HTTP exchange the camera answered with 200, in journal order. This is what the
// login got through.
std::vector<std::string> ListedGroups(const TestNet& net, int camera) {
    std::vector<std::string> groups;
    for (const auto& line : net.JournalLines(camera))
        if (JsonField(line, "kind") == "http" && JsonField(line, "status") == "200")
            groups.push_back(JsonField(line, "group").value_or(""));
    return groups;
}

TEST(CamHttpE2E, CheckCameraLoginResults) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    struct Camera {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Settings;
        std::string Password;
        int Expected;
        std::vector<std::string> Groups; // listed with success, in order
    };
    const std::string bonjour = "Network.Bonjour.Enabled";
    const std::string firmware = "Properties.Firmware.Version";
    const std::string appearance = "Image.I0.Appearance3.Enabled";
    // Expected results by case. Firmware 5.2 with appearance yes gives 1; appearance no gives 2;
    // firmware 6.0.1 gives 6 and skips the appearance query; a wrong password gives 0 with nothing
    // listed; refusal after the first group gives -1 with only Bonjour listed. A Basic-only camera
    // gives the same result as Digest.
    const Camera cameras[] = {
        {"firmware 5.2, appearance yes",
         {{"firmware", "5.2"}},
         "pw",
         1,
         {bonjour, firmware, appearance}},
        {"appearance no", {{"appearance3", "no"}}, "pw", 2, {bonjour, firmware, appearance}},
        {"firmware 6.0.1", {{"firmware", "6.0.1"}}, "pw", 6, {bonjour, firmware}},
        {"wrong password", {}, "other", 0, {}},
        {"refused only later", {{"reject_after", "1"}}, "pw", -1, {bonjour}},
        {"Basic camera",
         {{"auth", "basic"}, {"appearance3", "no"}},
         "pw",
         2,
         {bonjour, firmware, appearance}},
    };
    std::vector<int> index;
    for (std::size_t i = 0; i < std::size(cameras); ++i) {
        CameraOptions options;
        // Case i gets 10.77.0.(30+i) and password "pw". The case's own settings come after and can
        // override either.
        options.Address("10.77.0." + std::to_string(30 + i) + "/24").Set("password", "pw");
        for (const auto& [key, value] : cameras[i].Settings)
            options.Set(key, value);
        // AddCamera's index is kept so each case reads its own camera's journal.
        index.push_back(net.AddCamera(options));
        net.StartCamsim(index.back());
    }
    for (std::size_t i = 0; i < std::size(cameras); ++i) {
        const Camera& c = cameras[i];
        SCOPED_TRACE(c.Name);
        const LoginRun run =
            Login(net, Device("10.77.0." + std::to_string(30 + i)), {"admin", c.Password});
        EXPECT_EQ(run.result, c.Expected);
        // Every case is reached on its primary address, so the login is expected to set 1 over the
        // 7 it started with.
        EXPECT_EQ(run.usePrimaryAddress, 1);
        EXPECT_EQ(ListedGroups(net, index[i]), c.Groups);
    }
}

TEST(CamHttpE2E, SilentCameraWithOldHeaderGetsNoHttp) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    const int cam = net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    // The camera ignores echo requests, so the login's reachability probes get no answer.
    net.SetIcmpEchoIgnored(cam, true);
    net.StartCamsim(cam);

    // With header version "01" and no echo reply, the login is expected to give up before any
    // HTTP.
    const LoginRun run = Login(net, Device().HeaderVersion("01"), {"admin", ""});
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.usePrimaryAddress, 7) << "left as it was";
    EXPECT_GE(run.seconds, 2.5) << "three unanswered echo requests";
    // No HTTP or HTTPS entry at all: the camera was never asked anything.
    EXPECT_TRUE(WebRequests(net, cam).empty());
}

// The config dialect, and a camera reached only on its link-local address: every exchange goes
// there, with UsePrimaryAddress 0.
TEST(CamHttpE2E, ConfigDialectOnTheLinkLocalAddress) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    TestNet net;
    // Its address lies in a subnet the host has no route to, as with a camera set up elsewhere.
    const int cam = net.AddCamera(CameraOptions()
                                      .Address("192.168.50.5/24")
                                      .LinkLocal("169.254.30.30")
                                      .Set("info_version", "4")
                                      .Set("header_version", "02")
                                      .Set("password", "pw"));
    net.StartCamsim(cam);
    const auto added = net.RunInHostCommand(
        {"ip", "addr", "add", "169.254.1.1/16", "scope", "link", "dev", "eth0"});
    ASSERT_TRUE(added.Ok()) << added.Describe();

    // The primary address leads nowhere, so only AutoIp can succeed. InfoVersion '4' selects the
    // config dialect.
    const LoginRun run = Login(net, Device("192.168.50.5").AutoIp("169.254.30.30").InfoVersion('4'),
                               {"admin", "pw"});
    EXPECT_EQ(run.result, 1);
    // 0 records that the login moved to the link-local address.
    EXPECT_EQ(run.usePrimaryAddress, 0);

    std::vector<std::string> paths;
    for (const auto& line : net.JournalLines(cam)) {
        if (JsonField(line, "kind") != "http")
            continue;
        paths.push_back(JsonField(line, "path").value_or(""));
        // Each request went to the link-local address on port 80, none to the primary address.
        EXPECT_EQ(JsonField(line, "to"), "169.254.30.30:80");
    }
    // The three groups in order, all under /config.cgi because of the info version.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/config.cgi?action=list&group=Network.Bonjour.Enabled",
                         "/config.cgi?action=list&group=Properties.Firmware.Version",
                         "/config.cgi?action=list&group=Image.I0.Appearance3.Enabled",
                     }));
}

} // namespace
} // namespace seekmark
