/*
 * Checks the hostnet probes against FakeHostNetwork. EchoProbe sends one echo and reports through
 * HostNetState and standard output. ArpProbe and ArpProbeAnswered turn one SendArp return code
 * into an answer, and ArpProbeSetAnswered asks a whole set through one SendArpSet call and reads
 * its results in order. Each case uses a fresh fake, so the recorded echo and ARP calls show
 * exactly what each probe sent.
 */
#include "hostnet/probes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "test_hostnet_fake.h"

namespace seekmark {
namespace {

using testing_hostnet::Addr;
using testing_hostnet::FakeHostNetwork;

TEST(HostnetEchoProbe, OutcomesAndDiagnostics) {
    struct Case {
        const char* Name;
        const char* Address;
        EchoResult Platform;
        int ExpectedResult;
        int ExpectedReplied;
        bool ExpectedSent;
        std::string ExpectedOutput;
    };
    // The result is 0 only when the platform cannot open, which prints a different message;
    // silence and unparsable text still return 1. Text that does not parse sends nothing but
    // reports a send failure with EINVAL.
    const Case cases[] = {
        {"reply", "192.168.0.20", {true, 1, 0}, 1, 1, true, ""},
        {"silent address",
         "192.168.0.21",
         {true, 0, ETIMEDOUT},
         1,
         0,
         true,
         "\tCall to IcmpSendEcho failed.\n\tIcmpSendEcho returned error: " +
             std::to_string(ETIMEDOUT) + "\n"},
        {"send refused",
         "10.9.9.9",
         {true, 0, ENETUNREACH},
         1,
         0,
         true,
         "\tCall to IcmpSendEcho failed.\n\tIcmpSendEcho returned error: " +
             std::to_string(ENETUNREACH) + "\n"},
        {"no ICMP socket",
         "192.168.0.20",
         {false, 0, EPERM},
         0,
         0,
         true,
         "\tUnable to open handle.\nIcmpCreatefile returned error: " + std::to_string(EPERM) +
             "\n"},
        {"invalid address text",
         "192.168.0",
         {true, 1, 0},
         1,
         0,
         false,
         "\tCall to IcmpSendEcho failed.\n\tIcmpSendEcho returned error: " +
             std::to_string(EINVAL) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeHostNetwork network;
        network.echo = c.Platform;
        HostNetState state;
        state.EchoReplied = c.ExpectedReplied == 1 ? 0 : 1; // the probe must set it either way

        ::testing::internal::CaptureStdout();
        EXPECT_EQ(EchoProbe(network, state, c.Address), c.ExpectedResult);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.ExpectedOutput);
        EXPECT_EQ(state.EchoReplied, c.ExpectedReplied);
        // A sent echo goes to the parsed destination with a 1000 ms timeout and twelve bytes:
        // "Data Buffer" and its terminating zero, kept by the explicit length.
        if (c.ExpectedSent) {
            ASSERT_EQ(network.echoCalls.size(), 1u);
            EXPECT_EQ(network.echoCalls[0].destination, Addr(c.Address));
            EXPECT_EQ(network.echoCalls[0].timeoutMs, 1000);
            EXPECT_EQ(
                std::string(network.echoCalls[0].data.begin(), network.echoCalls[0].data.end()),
                std::string("Data Buffer\0", 12));
        } else {
            EXPECT_TRUE(network.echoCalls.empty());
        }
    }
}

TEST(HostnetArpProbe, AnswersAndAddresses) {
    struct Case {
        const char* Name;
        const char* Destination;
        const char* Source;
        bool Answered; // whether the fake link has someone at the destination
        bool Expected;
        std::optional<std::uint32_t> ExpectedSource; // nullopt: no request at all
    };
    // The fake's SendArp answers 0 for any address already in its table, so the host's own address
    // reads as answered with nobody else there. An empty or unparsable source still sends, as
    // source 0, while an unparsable destination sends nothing and gives false.
    const Case cases[] = {
        {"someone there", "192.168.0.20", "192.168.0.10", true, true, Addr("192.168.0.10")},
        {"free address", "192.168.0.21", "192.168.0.10", false, false, Addr("192.168.0.10")},
        {"host's own address", "192.168.0.10", "192.168.0.10", false, true, Addr("192.168.0.10")},
        {"no source address", "192.168.0.20", "", true, true, 0u},
        {"invalid source address", "192.168.0.20", "not an address", true, true, 0u},
        {"invalid destination", "192.168.0.300", "192.168.0.10", true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeHostNetwork network;
        network.table.rows = {{Addr("127.0.0.1"), 1}, {Addr("192.168.0.10"), 2}};
        network.arpAnswered = [&](std::uint32_t) { return c.Answered; };
        EXPECT_EQ(ArpProbe(network, c.Destination, c.Source), c.Expected);
        if (c.ExpectedSource) {
            ASSERT_EQ(network.arpCalls.size(), 1u);
            EXPECT_EQ(network.arpCalls[0].destination, Addr(c.Destination));
            EXPECT_EQ(network.arpCalls[0].source, *c.ExpectedSource);
        } else {
            EXPECT_TRUE(network.arpCalls.empty());
        }
    }
}

// Only a probe that went out and found nobody reads as "nobody there"; one that could not be
// asked reads as "cannot tell", and ArpProbe, which has no such answer, takes it as nobody.
TEST(HostnetArpProbe, NobodyThereIsToldFromCannotTell) {
    const struct {
        int silence;
        std::optional<bool> expected;
    } cases[] = {
        {ETIMEDOUT, false},         {EHOSTUNREACH, false},  {ENETUNREACH, std::nullopt},
        {EPERM, std::nullopt},      {EAGAIN, std::nullopt}, {EADDRNOTAVAIL, std::nullopt},
        {EOPNOTSUPP, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silence);
        FakeHostNetwork network;
        network.table.rows = {{Addr("192.168.0.10"), 2}};
        network.arpSilence = c.silence;
        EXPECT_EQ(ArpProbeAnswered(network, "10.9.0.5", "192.168.0.10"), c.expected);
        EXPECT_FALSE(ArpProbe(network, "10.9.0.5", "192.168.0.10"));
    }
    FakeHostNetwork network;
    network.arpAnswered = [](std::uint32_t) { return true; };
    // With everyone answering, an empty source still gets true; an octet of 500 does not parse and
    // gives no answer.
    EXPECT_EQ(ArpProbeAnswered(network, "10.9.0.5", ""), std::optional<bool>(true));
    EXPECT_EQ(ArpProbeAnswered(network, "10.9.0.500", ""), std::nullopt);

    // A set asked together reads each result the same way, in the order asked.
    std::vector<Ipv4> destinations;
    std::vector<std::optional<bool>> expected = {true};
    // One more destination than cases, .10 to .17: the first stands for an answered probe, result
    // 0 and expected true, and each after it for one case in order.
    for (std::size_t i = 0; i <= std::size(cases); ++i)
        destinations.push_back(Addr("10.9.0." + std::to_string(10 + i)));
    for (const auto& c : cases)
        expected.push_back(c.expected);
    // arpSet is still unset, so SendArpSet returns no results and the set call answers nullopt
    // instead of probing each address alone.
    EXPECT_EQ(ArpProbeSetAnswered(network, destinations, "192.168.0.10"), std::nullopt)
        << "a platform that does not ask together";
    std::vector<std::uint32_t> asked;
    std::uint32_t askedAs = 0;
    std::vector<int> results = {0};
    for (const auto& c : cases)
        results.push_back(c.silence);
    network.arpSet = [&](std::span<const std::uint32_t> set, std::uint32_t source) {
        asked.assign(set.begin(), set.end());
        askedAs = source;
        return results;
    };
    // Counted before the set call so any fallback to single probes would show.
    const std::size_t aloneBefore = network.arpCalls.size();
    EXPECT_EQ(ArpProbeSetAnswered(network, destinations, "192.168.0.10"), expected);
    EXPECT_EQ(asked, destinations);
    EXPECT_EQ(askedAs, Addr("192.168.0.10"));
    EXPECT_EQ(network.arpCalls.size(), aloneBefore) << "asked alone what was asked together";
    // Seven results for eight destinations must give no answer, not a partial one.
    results.pop_back();
    EXPECT_EQ(ArpProbeSetAnswered(network, destinations, "192.168.0.10"), std::nullopt)
        << "an answer short of a result";
}

} // namespace
} // namespace seekmark
