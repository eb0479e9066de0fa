// The network helper's protocol and its rules: what a request may ask of the capable helper, and
// the label that marks our link-local address. Anyone may send the helper anything, so most rows
// here are requests it must refuse.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/nethelper_protocol.h"

namespace seekmark::nethelper {
namespace {

std::uint32_t Ip(const char* dotted) {
    in_addr value{};
    inet_pton(AF_INET, dotted, &value);
    return value.s_addr;
}

// An ARPS request of `count` different addresses of 15 characters, on the largest index.
std::string ProbeSetLine(std::size_t count) {
    std::string line = "ARPS 2147483647 223.255.255.254";
    for (std::size_t i = 0; i < count; ++i)
        line += " 223.255." + std::to_string(100 + i / 100) + "." + std::to_string(100 + i % 100);
    return line;
}

TEST(NetHelperProtocol, WellFormedRequestsReadBackAsWritten) {
    const std::vector<std::string> lines = {
        "ADD 2 169.254.1.0",           "ADD 2147483647 169.254.254.255",
        "DEL 7 169.254.77.21",         "ARP 3 169.254.10.20 10.77.0.1",
        "ARP 3 10.77.0.99 0.0.0.0",    "ECHO 10.77.0.20 1000 4461746120427566666572",
        "ECHO 192.168.1.1 5000 -",     "ECHO 169.254.3.4 1 00ff",
        "ARPS 3 10.77.0.1 10.77.0.20", "ARPS 3 0.0.0.0 10.77.0.99 10.77.0.20 169.254.7.7",
    };
    for (const std::string& line : lines) {
        const auto request = Parse(line);
        ASSERT_TRUE(request) << line;
        EXPECT_EQ(Format(*request), line);
    }
    const auto echo = Parse("ECHO 10.77.0.20 1000 4461");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->kind, Kind::Echo);
    EXPECT_EQ(echo->address, Ip("10.77.0.20"));
    EXPECT_EQ(echo->timeoutMs, 1000);
    EXPECT_EQ(echo->data, (std::vector<std::uint8_t>{0x44, 0x61}));
    const auto set = Parse("ARPS 3 10.77.0.1 10.77.0.99 10.77.0.20");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->kind, Kind::ArpSet);
    EXPECT_EQ(set->interfaceIndex, 3u);
    EXPECT_EQ(set->source, Ip("10.77.0.1"));
    EXPECT_EQ(set->destinations, (std::vector<std::uint32_t>{Ip("10.77.0.99"), Ip("10.77.0.20")}));
    const auto arp = Parse("ARP 3 169.254.10.20 10.77.0.1");
    ASSERT_TRUE(arp);
    EXPECT_EQ(arp->interfaceIndex, 3u);
    EXPECT_EQ(arp->source, Ip("10.77.0.1"));
}

TEST(NetHelperProtocol, RefusesEveryOtherRequest) {
    const std::vector<std::string> refused = {
        // addresses that are not a link-local alias
        "ADD 2 10.0.0.1",
        "ADD 2 169.254.0.9",
        "ADD 2 169.254.255.1",
        "ADD 2 169.253.1.1",
        "ADD 2 169.254.169.254", // the metadata service's address
        "DEL 2 192.168.1.1",
        "DEL 2 0.0.0.0",
        // interfaces
        "ADD 0 169.254.1.1",
        "ADD 2147483648 169.254.1.1",
        "ADD -1 169.254.1.1",
        "ADD +2 169.254.1.1",
        "ADD 02 169.254.1.1",
        "ADD eth0 169.254.1.1",
        "ADD 99999999999 169.254.1.1",
        // malformed addresses
        "ADD 2 169.254.01.1",
        "ADD 2 169.254.1",
        "ADD 2 169.254.1.1.1",
        "ADD 2 169.254.256.1",
        "ADD 2 169.254.1.",
        "ADD 2 .169.254.1.1",
        "ADD 2 169..254.1",
        "ADD 2 169.254.1.1x",
        "ADD 2 0xa9.254.1.1",
        // probes that are not of one host
        "ARP 3 255.255.255.255 0.0.0.0",
        "ARP 3 224.0.0.1 0.0.0.0",
        "ARP 3 127.0.0.1 0.0.0.0",
        "ARP 3 0.0.0.0 0.0.0.0",
        "ARP 3 240.0.0.1 0.0.0.0",
        "ARP 3 10.0.0.1 224.0.0.1",
        "ARP 3 10.0.0.1 255.255.255.255",
        "ECHO 255.255.255.255 1000 -",
        "ECHO 239.1.1.1 1000 -",
        "ECHO 127.0.0.1 1000 -",
        "ECHO 0.1.2.3 1000 -",
        // sets of probes: none, too many, one twice, one not of a host, a bad asking address
        "ARPS 3 10.77.0.1",
        "ARPS 3 10.77.0.1 ",
        ProbeSetLine(kMaxProbeSet + 1),
        "ARPS 3 10.77.0.1 10.77.0.20 10.77.0.21 10.77.0.20",
        "ARPS 3 10.77.0.1 10.77.0.20 255.255.255.255",
        "ARPS 3 10.77.0.1 224.0.0.251 10.77.0.20",
        "ARPS 3 10.77.0.1 127.0.0.1",
        "ARPS 3 10.77.0.1 0.0.0.0",
        "ARPS 3 255.255.255.255 10.77.0.20",
        "ARPS 0 10.77.0.1 10.77.0.20",
        "ARPS 3 10.77.0.20",
        "ARPS 3 10.77.0.1 10.77.0.20  10.77.0.21",
        "ARPS 3 10.77.0.1 10.77.0.020",
        "arps 3 10.77.0.1 10.77.0.20",
        // echo waits and data
        "ECHO 10.0.0.1 0 -",
        "ECHO 10.0.0.1 5001 -",
        "ECHO 10.0.0.1 1000 abc",
        "ECHO 10.0.0.1 1000 zz",
        "ECHO 10.0.0.1 1000 ",
        "ECHO 10.0.0.1 1000 0x",
        "ECHO 10.0.0.1 1000 " + std::string(2 * (kMaxEchoData + 1), 'a'),
        // the shape of the line
        "",
        "ADD",
        "ADD 2",
        "ADD 2 169.254.1.1 extra",
        "ADD  2 169.254.1.1",
        "ADD 2 169.254.1.1 ",
        " ADD 2 169.254.1.1",
        "ADD\t2\t169.254.1.1",
        "ADD 2 169.254.1.1\n",
        std::string("ADD 2 169.254.1.1\0", 19),
        "add 2 169.254.1.1",
        "RUN 2 169.254.1.1",
        "ARP 3 10.0.0.1",
        "ECHO 10.0.0.1 1000",
        "ADD 2 169.254.1.1" + std::string(kMaxMessage, ' '),
    };
    for (const std::string& line : refused)
        EXPECT_FALSE(Parse(line)) << '"' << line << '"';
    // The largest set of the longest addresses, on the largest index, fits a message.
    const auto largest = Parse(ProbeSetLine(kMaxProbeSet));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->destinations.size(), kMaxProbeSet);
    EXPECT_LE(ProbeSetLine(kMaxProbeSet).size(), kMaxMessage);
    // The longest data that is allowed still fits a message.
    const std::string longest = "ECHO 223.255.255.254 5000 " + std::string(2 * kMaxEchoData, 'f');
    EXPECT_LE(longest.size(), kMaxMessage);
    EXPECT_TRUE(Parse(longest));
}

TEST(NetHelperProtocol, AnswersReadBackAndNothingElseReadsAsOne) {
    for (const int error : {0, 1, 11, 99, 4095})
        EXPECT_EQ(ParseResult(FormatResult(error)), error);
    for (const EchoResult& echo :
         {EchoResult{true, 1, 0}, EchoResult{true, 0, 110}, EchoResult{false, 0, 1}}) {
        const auto back = ParseEcho(FormatEcho(echo));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->started, echo.started);
        EXPECT_EQ(back->replies, echo.replies);
        EXPECT_EQ(back->error, echo.error);
    }
    for (const char* bad : {"", "R", "R -1", "R 4096", "R 1 2", "X 0", "E 1 1 0", "r 0"})
        EXPECT_FALSE(ParseResult(bad)) << bad;
    for (const char* bad : {"", "E 1 1", "E 2 0 0", "E 1 2 0", "R 0", "E 1 1 0 0", "E 1 1 -1"})
        EXPECT_FALSE(ParseEcho(bad)) << bad;

    // A set's answer: one value for each address asked, or a refusal that stands for them all.
    const std::vector<int> results = {0, ETIMEDOUT, 0, EAGAIN};
    EXPECT_EQ(FormatProbeSet(results), "S 0 110 0 11");
    EXPECT_EQ(ParseProbeSet(FormatProbeSet(results), 4), results);
    EXPECT_EQ(ParseProbeSet("R 22", 3), (std::vector<int>{EINVAL, EINVAL, EINVAL}));
    for (const char* bad : {"", "S", "S 0 110 0", "S 0 110 0 11 0", "S 0 110 0 4096",
                            "S 0 110 0 -1", "S  0 110 0 11", "s 0 110 0 11", "R 0", "R", "E 1 1 0"})
        EXPECT_FALSE(ParseProbeSet(bad, 4)) << bad;
}

// The kernel keeps 15 characters of a label: the mark must survive on the longest names.
TEST(LinkLocalLabel, FitsFifteenCharactersAndKeepsTheMark) {
    const struct {
        const char* interface;
        const char* label;
    } cases[] = {
        {"eth0", "eth0:sm"},
        {"enp0s31f6", "enp0s31f6:sm"},
        {"abcdefghijkl", "abcdefghijkl:sm"},
        {"abcdefghijklm", "abcdefghijkl:sm"},
        {"wlx00e04c3a2b1f", "wlx00e04c3a2:sm"},
        {"veth-0123456789", "veth-0123456:sm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkLocalLabel(c.interface), c.label) << c.interface;
        EXPECT_LE(LinkLocalLabel(c.interface).size(), 15u) << c.interface;
    }
}

TEST(LinkLocalLabel, OnlyOurMarkedLinkLocalAddressIsOurs) {
    const struct {
        const char* name;
        const char* address;
        unsigned prefix;
        const char* label;
        const char* interface;
        bool ours;
    } cases[] = {
        {"ours", "169.254.7.8", 16, "eth0:sm", "eth0", true},
        {"ours on a 15-character name", "169.254.7.8", 16, "wlx00e04c3a2:sm", "wlx00e04c3a2b1f",
         true},
        {"the host's own, unlabelled", "169.254.7.8", 16, "eth0", "eth0", false},
        {"another program's label", "169.254.7.8", 16, "eth0:avahi", "eth0", false},
        {"our label cut by the kernel", "169.254.7.8", 16, "wlx00e04c3a2b1f", "wlx00e04c3a2b1f",
         false},
        {"another interface's label", "169.254.7.8", 16, "eth1:sm", "eth0", false},
        {"another prefix", "169.254.7.8", 24, "eth0:sm", "eth0", false},
        {"not link-local", "10.77.0.1", 16, "eth0:sm", "eth0", false},
        {"no interface name", "169.254.7.8", 16, ":sm", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOurLinkLocal(Ip(c.address), c.prefix, c.label, c.interface), c.ours) << c.name;
}

} // namespace
} // namespace seekmark::nethelper

namespace seekmark::nethelper {
namespace {

// A user's probes take turns of a hundredth of a second each, booked up to a second ahead;
// bookings a few turns past count no more, and a booking that came more than a turn late does
// not count, across the wrap of the turn count too.
TEST(NetHelperProbeTurns, OneProbeATurnBookedUpToASecondAhead) {
    EXPECT_EQ(ProbeTurnAt(0), 0u);
    EXPECT_EQ(ProbeTurnAt(kProbeTurnMs - 1), 0u);
    EXPECT_EQ(ProbeTurnAt(kProbeTurnMs), 1u);
    EXPECT_EQ(ProbeTurnAt(std::uint64_t{kProbeTurnMs} << 32), 0u) << "counted modulo 2^32";

    for (const std::uint32_t now : {1000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(now);
        EXPECT_EQ(FirstFreeProbeTurn(now, {}), now);
        EXPECT_EQ(FirstFreeProbeTurn(now, {now - 1, now, now + 1, now + 3}), now + 2);
        std::vector<std::uint32_t> second;
        for (std::uint32_t i = 0; i < kProbeTurnsAhead; ++i)
            second.push_back(now + i);
        EXPECT_EQ(FirstFreeProbeTurn(now, second), std::nullopt) << "a second's turns taken";
        second.pop_back();
        EXPECT_EQ(FirstFreeProbeTurn(now, second), now + kProbeTurnsAhead - 1);

        const struct {
            std::uint32_t turn;
            bool spent;
        } cases[] = {
            {now, false},
            {now + kProbeTurnsAhead - 1, false},
            {now - 1, false},
            {now - kProbeTurnsKept + 1, false},
            {now - kProbeTurnsKept, true},
            {now + kProbeTurnsAhead, true},
            {now + 0x80000000u, true},
        };
        for (const auto& c : cases)
            EXPECT_EQ(IsSpentProbeTurn(c.turn, now), c.spent) << c.turn;
        for (const std::uint32_t timely : {now + 5, now, now - 1})
            EXPECT_FALSE(IsLateProbeTurn(timely, now)) << timely;
        for (const std::uint32_t late : {now - 2, now - kProbeTurnsKept})
            EXPECT_TRUE(IsLateProbeTurn(late, now)) << late;
    }
}

} // namespace
} // namespace seekmark::nethelper
