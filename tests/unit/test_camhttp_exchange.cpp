// The read exchange CameraGet, the GET operations under it and the update send, against a camera
// network held in memory.
#include "camhttp/camera_get.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "base/ipv4.h"
#include "camhttp/digest.h"
#include "camhttp/http_requests.h"
#include "test_camhttp_fakes.h"

namespace seekmark {
namespace {

using testing_camhttp::Answer;
using testing_camhttp::FakeCameraNetwork;
using testing_camhttp::PlainCamera;
using testing_camhttp::SchemeOf;

// A complete 200 reply whose body holds a parameter line. The accepted rows expect it back byte
// for byte as the reply text.
const std::string kOk = "HTTP/1.1 200 OK\r\n\r\nNetwork.Bonjour.Enabled=yes\r\n";
// A 401 status line with a Digest challenge. A Digest connection answered with it leads to a Basic
// request on a second connection, and a Basic connection answered with it ends the exchange as
// Unauthorized.
const std::string k401 = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest\r\n\r\n";
// The fake's Requests() renders each request as "Scheme path", so the expected request lists are
// written as "Digest " + kPath and "Basic " + kPath.
const std::string kPath = "/param.cgi?action=list&group=Network.Bonjour.Enabled";

// The session is built from network, state and device, so those members are declared above it; C++
// initialises members in declaration order, and a reordering would hand the session unbuilt
// objects.
struct Fixture {
    FakeCameraNetwork network;
    CameraHttpState state{0}; // not the start value, so that every write shows
    DeviceRecord device = PlainCamera();
    std::vector<int> progress;
    // Counts calls to the credentials hook. The plain-transport table expects one call per
    // CameraGet, even when both a Digest and a Basic request go out.
    int credentialReads = 0;
    // Counts runs of the window-event hook; WaitsAndReceiveSizes expects one run per plain
    // exchange.
    int processEvents = 0;
    CameraSession session{network, state, device, {}, {}};
    // The default reply area holds kCapabilityReplySize bytes. Tests that need a larger or guarded
    // area build their own ReplyBuffer instead.
    std::array<char, kCapabilityReplySize> storage{};
    ReplyBuffer reply{storage};

    // The hooks capture this, so they are installed in the constructor body, where the fixture is
    // already built and its counters exist.
    Fixture() {
        session.hooks.credentials = [this] {
            ++credentialReads;
            return CameraCredentials{"admin", "secret"};
        };
        session.hooks.setProgress = [this](int position) { progress.push_back(position); };
        session.hooks.processEvents = [this] { ++processEvents; };
    }
    // The default empty ExchangeProgress asks for no progress steps, so `progress` stays empty
    // unless a test passes flags.
    CameraGetOutcome Get(ExchangeProgress steps = {}) {
        return CameraGet(session, kPath, reply, steps);
    }
};

// Answers Digest and Basic requests as the test says.
auto ByScheme(Answer digest, Answer basic) {
    // The responder receives the text sent on the connection. SchemeOf tells the two apart by
    // their Authorization header, so one network can refuse Digest and accept Basic on separate
    // connections.
    return [digest, basic](const std::string& request) {
        return SchemeOf(request) == "Digest" ? digest : basic;
    };
}

// Each row sets what the Digest and Basic connections answer and which connect attempt fails. It
// then checks the outcome, the requests actually sent, the UseDigestAuth value written and the
// reply. In the rows, Digest is tried first, a 401 marker anywhere in the reply triggers the Basic
// request, and UseDigestAuth ends at 1 only when the Digest connection was made and carried no 401
// marker.
TEST(CamHttpCameraGet, PlainTransportOutcomes) {
    struct Case {
        const char* Name;
        Answer Digest;
        Answer Basic;
        int FailedConnect; // the attempt that fails, -1 none
        CameraGetOutcome Expected;
        std::vector<std::string> Requests;
        // The expected value written into the state, which is built with 0 so that each write is
        // visible.
        int UseDigestAuth;
        std::string Reply;
    };
    const std::string basicOk = "HTTP/1.1 200 OK\r\n\r\nbasic";
    const Case cases[] = {
        {"Digest accepted",
         Answer::Text(kOk),
         Answer::Silent(),
         -1,
         CameraGetOutcome::Ok,
         {"Digest " + kPath},
         1,
         kOk},
        {"Digest refused, Basic accepted",
         Answer::Text(k401),
         Answer::Text(basicOk),
         -1,
         CameraGetOutcome::Ok,
         {"Digest " + kPath, "Basic " + kPath},
         0,
         basicOk},
        {"both refused",
         Answer::Text(k401),
         Answer::Text(k401),
         -1,
         CameraGetOutcome::Unauthorized,
         {"Digest " + kPath, "Basic " + kPath},
         0,
         k401},
        {"marker in the body only",
         Answer::Text("<title>401 Unauthorized</title>"),
         Answer::Text("HTTP/1.1 200 OK\r\n\r\n<h1>401 Unauthorized</h1>"),
         -1,
         CameraGetOutcome::Unauthorized,
         {"Digest " + kPath, "Basic " + kPath},
         0,
         "HTTP/1.1 200 OK\r\n\r\n<h1>401 Unauthorized</h1>"},
        {"Digest never answered",
         Answer::Silent(),
         Answer::Text(kOk),
         -1,
         CameraGetOutcome::Failed,
         {"Digest " + kPath},
         1,
         ""},
        {"Basic never answered",
         Answer::Text(k401),
         Answer::Silent(),
         -1,
         CameraGetOutcome::Failed,
         {"Digest " + kPath, "Basic " + kPath},
         0,
         ""},
        {"no connection",
         Answer::Text(kOk),
         Answer::Text(kOk),
         0,
         CameraGetOutcome::Failed,
         {},
         0,
         ""},
        {"no second connection",
         Answer::Text(k401),
         Answer::Text(kOk),
         1,
         CameraGetOutcome::Failed,
         {"Digest " + kPath},
         0,
         ""},
        {"closed without a byte",
         Answer::Text(""),
         Answer::Text(kOk),
         -1,
         CameraGetOutcome::Failed,
         {"Digest " + kPath},
         1,
         ""},
        {"reset before a byte",
         Answer{{}, Answer::End::Error},
         Answer::Text(kOk),
         -1,
         CameraGetOutcome::Failed,
         {"Digest " + kPath},
         1,
         ""},
        {"reset after data keeps it",
         Answer{{"HTTP/1.1 200 OK\r\n", "\r\npart"}, Answer::End::Error},
         Answer::Text(kOk),
         -1,
         CameraGetOutcome::Ok,
         {"Digest " + kPath},
         1,
         "HTTP/1.1 200 OK\r\n\r\npart"},
        {"reply that never ends",
         Answer{{kOk}, Answer::End::Endless},
         Answer::Text(kOk),
         -1,
         CameraGetOutcome::Failed,
         {"Digest " + kPath},
         1,
         ""},
    };
    // A fresh fixture per row, so recorded connections, the state and the counters never carry
    // over between rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        f.network.respond = ByScheme(c.Digest, c.Basic);
        // The attempt index is 0-based. A FailedConnect of -1 matches no attempt, so every
        // connection is made; 1 fails only the Basic connection that follows a Digest refusal.
        f.network.connects = [&c](int attempt) { return attempt != c.FailedConnect; };

        EXPECT_EQ(f.Get(), c.Expected);
        EXPECT_EQ(f.network.Requests(), c.Requests);
        EXPECT_EQ(f.state.UseDigestAuth, c.UseDigestAuth);
        // Failed rows leave the reply text unchecked; their Reply column is empty.
        if (c.Expected != CameraGetOutcome::Failed) {
            EXPECT_EQ(f.reply.Text(), c.Reply);
        }
        // Every connection goes to the primary address on port 80, with the connect time-out.
        for (const auto& connection : f.network.connections) {
            EXPECT_EQ(connection->address, f.device.IpAddress);
            EXPECT_EQ(connection->port, 80);
            EXPECT_EQ(connection->timeoutMs, 10000);
        }
        EXPECT_EQ(f.credentialReads, 1);
    }
}

// Digest waits 15 s before each receive and takes up to 2048 bytes; Basic lets the window run
// once, then waits 5 s before each receive of up to 1024 bytes.
TEST(CamHttpCameraGet, WaitsAndReceiveSizes) {
    // The body is 3000 bytes, so the Basic reply needs several receives of at most 1024 bytes.
    // This shows that each receive has its own wait.
    Fixture f;
    const std::string body(3000, 'b');
    f.network.respond = ByScheme(Answer{{k401}, Answer::End::Close},
                                 Answer{{"HTTP/1.1 200 OK\r\n\r\n" + body}, Answer::End::Close});
    std::size_t basicWaitsWhenEventsRan = 99;
    // Records how many waits the Basic connection had made when the events ran. at(1) throws if
    // the hook runs before the Basic connection exists, which would fail the test.
    f.session.hooks.processEvents = [&] {
        ++f.processEvents;
        basicWaitsWhenEventsRan = f.network.connections.at(1)->waits.size();
    };
    std::vector<char> big(kWirelessReplySize);
    ReplyBuffer reply(big);
    ASSERT_EQ(CameraGet(f.session, kPath, reply), CameraGetOutcome::Ok);

    ASSERT_EQ(f.network.connections.size(), 2u);
    const auto& digest = *f.network.connections[0];
    const auto& basic = *f.network.connections[1];
    // Comparing against a vector of the same length filled with 15000 checks the value of every
    // Digest wait, whatever their count.
    EXPECT_EQ(digest.waits, std::vector<int>(digest.waits.size(), 15000));
    // Only the first Digest receive is checked. The short 401 reply arrives in the first chunk,
    // and later receive sizes are not fixed by this test.
    EXPECT_EQ(digest.receiveSizes.front(), 2048u);
    EXPECT_EQ(basic.waits, std::vector<int>(basic.waits.size(), 5000));
    // One wait per receive on the Basic connection: no receive happens without a readiness wait
    // before it.
    EXPECT_EQ(basic.waits.size(), basic.receiveSizes.size());
    for (const auto size : basic.receiveSizes)
        EXPECT_LE(size, 1024u);
    EXPECT_EQ(f.processEvents, 1);
    // Zero waits when the events ran means the window gets its one turn after the Basic connection
    // opens and before its first wait.
    EXPECT_EQ(basicWaitsWhenEventsRan, 0u);
    // 19 is the length of "HTTP/1.1 200 OK\r\n\r\n" (15 characters plus two CRLF pairs), so the
    // expected size is 19 + 3000 = 3019.
    EXPECT_EQ(reply.Size(), 19u + body.size());
}

// A reply longer than the buffer is cut at its capacity, the rest received and dropped until
// the camera closes; nothing is written past the buffer.
TEST(CamHttpCameraGet, LongReplyIsCutAtTheCapacity) {
    struct Case {
        const char* Name;
        std::size_t Capacity;
        std::size_t ReplyLength;
    };
    // "exactly full" must arrive whole; "one byte over" loses only its last byte. The wireless row
    // checks the cut on the large buffer too.
    const Case cases[] = {
        {"capability buffer", 1024, 5000},
        {"exactly full", 1024, 1024},
        {"one byte over", 1024, 1025},
        {"wireless buffer", kWirelessReplySize, kWirelessReplySize + 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        std::string text = "HTTP/1.1 200 OK\r\n\r\n";
        // A cycling alphabet, so a byte copied to the wrong offset changes the compared text.
        for (std::size_t i = 0; text.size() < c.ReplyLength; ++i)
            text += static_cast<char>('a' + i % 26);
        // Delivered in uneven pieces.
        Answer answer{{}, Answer::End::Close};
        // 777-byte chunks line up with neither the capacity nor a receive size, so cuts fall
        // inside chunks. For example, a 5000-byte reply becomes six 777-byte chunks and one of
        // 338.
        for (std::size_t at = 0; at < text.size(); at += 777)
            answer.chunks.push_back(text.substr(at, 777));
        f.network.respond = [&answer](const std::string&) { return answer; };

        std::vector<char> storage(c.Capacity + 16, '#');
        ReplyBuffer reply(std::span<char>(storage).first(c.Capacity));
        ASSERT_EQ(CameraGet(f.session, kPath, reply), CameraGetOutcome::Ok);
        EXPECT_EQ(reply.Text(), text.substr(0, c.Capacity));
        // Every byte was delivered: the remainder past the capacity is received and dropped until
        // the close, not left unread on the socket.
        EXPECT_EQ(f.network.connections[0]->delivered, text.size());
        EXPECT_EQ(std::string(storage.end() - 16, storage.end()), std::string(16, '#'));
    }
}

TEST(CamHttpCameraGet, HttpsOnlyWhenBothFlagsHoldExactly) {
    struct Case {
        const char* Enabled;
        const char* Scheme;
        bool Https;
    };
    // The comparisons are exact and case-sensitive. A prefix ("ye"), a suffix ("httpsx") or a
    // change of case turns HTTPS off.
    const Case cases[] = {
        {"yes", "https", true},   {"yes", "http", false},  {"no", "https", false},
        {"", "https", false},     {"YES", "https", false}, {"yes", "HTTPS", false},
        {"yes", "httpsx", false}, {"ye", "https", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Enabled) + "/" + c.Scheme);
        Fixture f;
        SetFieldText(f.device.HttpsEnabled, c.Enabled);
        SetFieldText(f.device.HttpsScheme, c.Scheme);
        // A port other than 443 shows that the device's own HttpsPort reaches the request.
        f.device.HttpsPort = 8443;
        EXPECT_EQ(f.Get(), CameraGetOutcome::Ok);
        if (c.Https) {
            ASSERT_EQ(f.network.httpsRequests.size(), 1u);
            const auto& r = f.network.httpsRequests[0];
            EXPECT_EQ(r.host, "192.168.0.90");
            EXPECT_EQ(r.port, 8443);
            EXPECT_EQ(r.path, kPath);
            EXPECT_EQ(r.userName, "admin");
            EXPECT_EQ(r.password, "secret");
            EXPECT_EQ(r.phaseTimeoutMs, 10000);
            // The HTTPS path opens no plain socket at all.
            EXPECT_TRUE(f.network.connections.empty());
        } else {
            EXPECT_TRUE(f.network.httpsRequests.empty());
            ASSERT_EQ(f.network.connections.size(), 1u);
            // Without HTTPS, one plain connection on port 80 is made, and HttpsPort is ignored.
            EXPECT_EQ(f.network.connections[0]->port, 80);
        }
    }
}

TEST(CamHttpCameraGet, HttpsOutcomesAndProgress) {
    struct Case {
        const char* Name;
        std::optional<std::string> Body;
        ExchangeProgress Steps;
        CameraGetOutcome Expected;
        std::vector<int> Progress;
    };
    // A body carrying the 401 title marker counts as refused, a nullopt from the fake counts as
    // Failed, and with the second step flag false no position is reported.
    const Case cases[] = {
        {"body", "Properties.Firmware.Version=6.1", {true, true}, CameraGetOutcome::Ok, {40}},
        {"refused",
         "<title>401 Unauthorized</title>",
         {true, true},
         CameraGetOutcome::Unauthorized,
         {40}},
        {"failed", std::nullopt, {true, true}, CameraGetOutcome::Failed, {40}},
        {"no HTTPS step", "x", {true, false}, CameraGetOutcome::Ok, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        SetFieldText(f.device.HttpsEnabled, "yes");
        SetFieldText(f.device.HttpsScheme, "https");
        f.device.HttpsPort = 443;
        f.network.https = [&c](const HttpsGetRequest&) { return c.Body; };
        EXPECT_EQ(f.Get(c.Steps), c.Expected);
        EXPECT_EQ(f.progress, c.Progress);
        EXPECT_EQ(f.state.UseDigestAuth, 0); // HTTPS leaves the scheme alone
        if (c.Body) {
            // The HTTPS body is copied into the reply unchanged, with no status line in front of
            // it.
            EXPECT_EQ(f.reply.Text(), *c.Body);
        }
    }
}

TEST(CamHttpCameraGet, ProgressOnceConnected) {
    Fixture f;
    f.network.respond = ByScheme(Answer::Text(k401), Answer::Text(kOk));
    // Digest is refused and Basic accepted, so two connections are made, yet position 40 is
    // reported only once.
    EXPECT_EQ(f.Get({true, true}), CameraGetOutcome::Ok);
    EXPECT_EQ(f.progress, std::vector<int>{40});

    Fixture refused;
    // When no connection is made, no progress is reported even with both step flags set.
    refused.network.connects = [](int) { return false; };
    EXPECT_EQ(refused.Get({true, true}), CameraGetOutcome::Failed);
    EXPECT_TRUE(refused.progress.empty());

    Fixture none;
    EXPECT_EQ(none.Get({}), CameraGetOutcome::Ok);
    EXPECT_TRUE(none.progress.empty());
}

TEST(CamHttpCameraGet, AddressChoiceAndRefusedRequests) {
    {
        Fixture f;
        // With UsePrimaryAddress at 0, the link-local AutoIpAddress from PlainCamera is dialled
        // instead of IpAddress.
        f.device.UsePrimaryAddress = 0;
        EXPECT_EQ(f.Get(), CameraGetOutcome::Ok);
        ASSERT_EQ(f.network.connections.size(), 1u);
        EXPECT_EQ(FormatIpv4(f.network.connections[0]->address), "169.254.7.9");
    }
    {
        // 0.0.0.0 names no camera (Linux would connect to the host itself).
        Fixture f;
        f.device.UsePrimaryAddress = 0;
        f.device.AutoIpAddress = 0;
        EXPECT_EQ(f.Get(), CameraGetOutcome::Failed);
        EXPECT_TRUE(f.network.connections.empty());
    }
    {
        // A request too long to send whole is not sent at all.
        Fixture f;
        // The 1201-character path cannot fit in a whole request. The loop accepts connections that
        // were made, but requires that none of them carried a byte.
        std::array<char, 64> small{};
        ReplyBuffer reply(small);
        EXPECT_EQ(CameraGet(f.session, "/" + std::string(1200, 'p'), reply),
                  CameraGetOutcome::Failed);
        for (const auto& c : f.network.connections)
            EXPECT_TRUE(c->sent.empty());
    }
    {
        Fixture f;
        // Every SendAll on a fake connection now returns false, so the request never goes out
        // whole.
        f.network.sendFails = true;
        EXPECT_EQ(f.Get(), CameraGetOutcome::Failed);
    }
}

// The credentials are the window's texts of the moment: read anew for every exchange.
TEST(CamHttpCameraGet, CredentialsReadForEveryExchange) {
    Fixture f;
    // A fixed nonce of kClientNonceLength characters lets the test rebuild the Digest request byte
    // for byte with BuildDigestRequest.
    const std::string nonce(kClientNonceLength, 'c');
    f.session.options.clientNonce = [&] { return nonce; };
    std::string password = "first";
    f.session.hooks.credentials = [&password] { return CameraCredentials{"admin", password}; };
    f.network.respond = ByScheme(Answer::Text(k401), Answer::Text(kOk));
    f.Get();
    password = "second";
    f.Get();
    // Each Get makes two connections, Digest then Basic, because Digest is answered with a 401.
    // That gives four in all, and index 1 is the first Basic request.
    ASSERT_EQ(f.network.connections.size(), 4u);
    EXPECT_EQ(f.network.connections[1]->sent, *BuildBasicRequest("admin", "first", kPath));
    // The second exchange carries "second", so the password is taken from the hook at that
    // exchange, not kept from the first.
    EXPECT_EQ(f.network.connections[2]->sent, *BuildDigestRequest("admin", "second", kPath, nonce));
    EXPECT_EQ(f.network.connections[3]->sent, *BuildBasicRequest("admin", "second", kPath));
}

// Each Digest request carries a client nonce of its own, drawn at random: no two requests carry
// the same response for the same password.
TEST(CamHttpCameraGet, EachDigestRequestHasAClientNonceOfItsOwn) {
    Fixture f;
    // Digest is accepted every time, so each of the eight Gets makes exactly one Digest
    // connection.
    f.network.respond = ByScheme(Answer::Text(kOk), Answer::Text(kOk));
    std::set<std::string> nonces;
    for (int i = 0; i < 8; ++i)
        f.Get();
    for (const auto& connection : f.network.connections) {
        const std::string& sent = connection->sent;
        // The marker ,cnonce=" is 9 characters long, so the nonce starts at at + 9.
        const auto at = sent.find(",cnonce=\"");
        ASSERT_NE(at, std::string::npos) << sent;
        const std::string nonce = sent.substr(at + 9, kClientNonceLength);
        EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
        // Rebuilding the request with the extracted nonce must reproduce it exactly, so the nonce
        // is the only part that differs between requests.
        EXPECT_EQ(sent, *BuildDigestRequest("admin", "secret", kPath, nonce));
        nonces.insert(nonce);
    }
    // Eight distinct entries: any repeated nonce would shrink the set.
    EXPECT_EQ(nonces.size(), 8u);
}

TEST(CamHttpUpdateSend, SchemeFollowsTheLastExchange) {
    const std::string path = "/param.cgi?action=update&Network.Wireless.ESSID=home";
    struct Case {
        const char* Name;
        int UseDigestAuth;
        bool Connects;
        bool Https;
        bool Expected;
        std::string Scheme;
    };
    const Case cases[] = {
        {"Digest", 1, true, false, true, "Digest"},
        {"Basic", 0, true, false, true, "Basic"},
        {"no connection", 1, false, false, false, ""},
        {"HTTPS", 0, true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        f.state.UseDigestAuth = c.UseDigestAuth;
        // Connects applies to every attempt, so the "no connection" row refuses the single attempt
        // and the send returns false.
        f.network.connects = [&c](int) { return c.Connects; };
        if (c.Https) {
            SetFieldText(f.device.HttpsEnabled, "yes");
            SetFieldText(f.device.HttpsScheme, "https");
            f.device.HttpsPort = 443;
        }
        EXPECT_EQ(SendCameraUpdate(f.session, path), c.Expected);
        EXPECT_EQ(f.state.UseDigestAuth, c.UseDigestAuth);
        if (c.Https) {
            ASSERT_EQ(f.network.httpsRequests.size(), 1u);
            EXPECT_EQ(f.network.httpsRequests[0].path, path);
        } else if (c.Connects) {
            ASSERT_EQ(f.network.connections.size(), 1u);
            const auto& sent = f.network.connections[0];
            EXPECT_EQ(SchemeOf(sent->sent), c.Scheme);
            // The update path is sent as given, in the request line.
            EXPECT_EQ(testing_camhttp::PathOf(sent->sent), path);
            // Nothing is waited for: the socket closes right after sending.
            EXPECT_TRUE(sent->waits.empty());
        }
    }

    Fixture tooLong;
    // A 2101-character path is too long for a request, so the send reports false.
    EXPECT_FALSE(SendCameraUpdate(tooLong.session, "/" + std::string(2100, 'u')));
}

} // namespace
} // namespace seekmark
