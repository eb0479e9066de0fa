// Setting up the discovery socket when binding keeps failing.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "discovery/discovery_socket.h"

namespace seekmark {
namespace {

TEST(OpenDiscoverySocket, RetriesABindThatFailsThenGivesUp) {
    struct Case {
        int failures; // binds that fail before one succeeds (99: never succeeds)
        int binds;
        std::vector<std::string> steps;
    };
    const std::string p = "prepare", s = "sleep", r = "remove";
    const Case cases[] = {
        {0, 1, {p}},
        {2, 3, {p, s, p, s, p}},
        // Six failures with a pause each, the seventh renews the link-local address, then an
        // eighth and last attempt; the socket is then left unbound.
        {99, 8, {p, s, p, s, p, s, p, s, p, s, p, s, p, r, p, p}},
        {7, 8, {p, s, p, s, p, s, p, s, p, s, p, s, p, r, p, p}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        std::vector<std::string> steps;
        int binds = 0;
        int captions = 0;
        DiscoverySocketHooks hooks;
        hooks.getLocalAddress = [] { return std::string(); };
        hooks.showLocalAddress = [&](const std::string& a) {
            ++captions;
            EXPECT_EQ(a, "");
        };
        hooks.prepareAutoIpAlias = [&] { steps.push_back(p); };
        hooks.removeAutoIpAlias = [&] { steps.push_back(r); };
        hooks.sleep = [&](int ms) {
            EXPECT_EQ(ms, 1000);
            steps.push_back(s);
        };
        hooks.bind = [&](UdpSocket&) { return binds++ >= c.failures; };

        std::array<std::uint8_t, kDiscoveryBufferSize> buffer{};
        UdpSocket socket;
        OpenDiscoverySocket(socket, buffer, hooks);
        EXPECT_EQ(binds, c.binds);
        EXPECT_EQ(captions, c.binds) << "every attempt refreshes the caption";
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(DiscoveryRequestWireLength(buffer), 8u);
    }
}

} // namespace
} // namespace seekmark
