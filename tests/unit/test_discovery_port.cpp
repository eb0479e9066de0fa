// The run's discovery port: every search's socket binds to the one port the firewall opening
// admits, and the opening follows the port when another program took it. Only binds (on the
// wildcard address); nothing is sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/discovery_port.h"
#include "platform/udp_socket.h"

namespace seekmark {
namespace {

struct Moves {
    std::vector<std::uint16_t> ports;
    DiscoveryPort port{[this](std::uint16_t moved) { ports.push_back(moved); }};
};

TEST(DiscoveryPort, EverySearchBindsThePortPickedAtStartUp) {
    Moves run;
    const std::uint16_t picked = run.port.Pick();
    ASSERT_NE(picked, 0);
    EXPECT_EQ(run.port.Pick(), picked) << "picked again";
    for (int search = 0; search < 3; ++search) {
        UdpSocket socket;
        ASSERT_TRUE(socket.Open());
        ASSERT_TRUE(run.port.Bind(socket));
        EXPECT_EQ(LocalPort(socket), picked) << "search " << search;
    }
    EXPECT_EQ(run.ports, std::vector<std::uint16_t>{}) << "the opening moved without cause";
}

TEST(DiscoveryPort, APortTakenByAnotherProgramIsLeftAndTheOpeningFollowsTheNewOne) {
    Moves run;
    const std::uint16_t picked = run.port.Pick();
    ASSERT_NE(picked, 0);
    UdpSocket other;
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(other.Bind(picked));

    UdpSocket first;
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(run.port.Bind(first));
    const std::uint16_t moved = LocalPort(first);
    EXPECT_NE(moved, picked);
    EXPECT_EQ(run.ports, std::vector<std::uint16_t>{moved});
    EXPECT_EQ(run.port.Port(), moved);
    first.Close();

    UdpSocket next;
    ASSERT_TRUE(next.Open());
    ASSERT_TRUE(run.port.Bind(next));
    EXPECT_EQ(LocalPort(next), moved) << "the next search left the new port";
    EXPECT_EQ(run.ports, std::vector<std::uint16_t>{moved}) << "moved again";
}

TEST(DiscoveryPort, WithoutAPickTheFirstBindPicksAndOpens) {
    Moves run;
    UdpSocket socket;
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(run.port.Bind(socket));
    ASSERT_NE(LocalPort(socket), 0);
    EXPECT_EQ(run.ports, std::vector<std::uint16_t>{LocalPort(socket)});
    EXPECT_EQ(run.port.Pick(), LocalPort(socket));
}

TEST(DiscoveryPort, ASocketThatCannotBindIsReportedAndMovesNothing) {
    Moves run;
    UdpSocket closed; // never opened: no bind can succeed, as when sockets run out
    EXPECT_FALSE(run.port.Bind(closed));
    EXPECT_EQ(run.ports, std::vector<std::uint16_t>{});
    EXPECT_EQ(run.port.Port(), 0);
}

} // namespace
} // namespace seekmark
