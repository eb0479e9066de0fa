/*
 * Tests the link-local alias set-up against FakeHostNetwork, which records add calls, delete calls
 * and ARP probes, keeps the installed aliases keyed by context, and serves an address table that
 * the code under test reads. HostNetState carries AutoIpAliasContext from one PrepareAutoIpAlias
 * or RemoveAutoIpAlias call to the next, so several tests call them in sequence on one state. The
 * candidate addresses come from CandidateDrawer, which draws the same sequence from the same seed.
 * The tests compare the recorded calls with what each seed and scripted ARP answer should produce,
 * and they also check AddAutoIpAlias's accept and refuse decisions directly.
 */
#include "hostnet/auto_ip_alias.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "test_hostnet_fake.h"

namespace seekmark {
namespace {

using testing_hostnet::Addr;
using testing_hostnet::FakeHostNetwork;

// The adapter index OrdinaryHost gives eth0 and its table row, so the tests can check which
// interface an alias landed on.
constexpr unsigned kEthIndex = 5;
// PrepareAutoIpAlias is given this seed, and Candidates draws from the same seed, so each test
// knows in advance which addresses will be tried and in what order.
constexpr std::uint32_t kSeed = 1700000000;

// A host with loopback and one ordinary adapter, no link-local address.
void OrdinaryHost(FakeHostNetwork& network) {
    Adapter eth;
    eth.index = kEthIndex;
    eth.name = "eth0";
    eth.addresses = {{"192.168.0.10", "255.255.255.0"}};
    network.adapters.adapters = {eth};
    network.table.rows = {{Addr("127.0.0.1"), 1}, {Addr("192.168.0.10"), kEthIndex}};
}

// Repeats the drawer's sequence: index 0 is the first candidate, which is added without a probe,
// and indexes 1 onward are the further candidates that get probed.
std::vector<std::string> Candidates(std::uint32_t seed, int count) {
    CandidateDrawer drawer(seed);
    std::vector<std::string> drawn;
    for (int i = 0; i < count; ++i)
        drawn.push_back(drawer.Next());
    return drawn;
}

TEST(HostnetAutoIpAlias, NativeLinkLocalAddressIsLeftAlone) {
    FakeHostNetwork network;
    OrdinaryHost(network);
    network.table.rows.push_back({Addr("169.254.20.5"), kEthIndex});
    HostNetState state;

    PrepareAutoIpAlias(network, state, kSeed);
    EXPECT_EQ(network.addCalls, 0);
    EXPECT_TRUE(network.arpCalls.empty());
    EXPECT_EQ(state.AutoIpAliasContext, 0u);

    // Shutdown's removal is refused and changes nothing.
    EXPECT_EQ(RemoveAutoIpAlias(network, state), EINVAL);
    // The two OrdinaryHost rows plus the native link-local row remain, so the refused removal
    // deleted nothing.
    EXPECT_EQ(network.table.rows.size(), 3u);
    EXPECT_EQ(state.AutoIpAliasContext, 0u);
}

// How many of the further candidates find a host answering decides which candidate stays.
TEST(HostnetAutoIpAlias, FirstUnansweredCandidateReplacesTheFirst) {
    struct Case {
        const char* Name;
        int Answered;        // further candidates that find someone there
        int ExpectedProbes;  // ARP probes sent
        int ExpectedInstall; // index into the drawn candidates of the alias that stays
    };
    // Example: with Answered 3 the first three probes are answered and the fourth is not, so
    // drawn[4] replaces drawn[0] after two adds; when all seven probes are answered the unprobed
    // drawn[0] stays after a single add.
    const Case cases[] = {
        {"first further candidate free", 0, 1, 1},
        {"three answered, fourth free", 3, 4, 4},
        {"six answered, seventh free", 6, 7, 7},
        {"all seven answered: the unprobed first stays", 7, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeHostNetwork network;
        OrdinaryHost(network);
        int asked = 0;
        // asked counts this case's probes, so the first Answered probes find a host and every
        // probe after them does not.
        network.arpAnswered = [&](std::uint32_t) { return asked++ < c.Answered; };
        HostNetState state;
        const auto drawn = Candidates(kSeed, 1 + kAutoIpProbes);

        ::testing::internal::CaptureStdout();
        PrepareAutoIpAlias(network, state, kSeed);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

        // Probe i targets drawn[i + 1], since the first candidate is never probed, and each probe
        // is sent from the adapter's own address.
        ASSERT_EQ(network.arpCalls.size(), static_cast<std::size_t>(c.ExpectedProbes));
        for (int i = 0; i < c.ExpectedProbes; ++i) {
            EXPECT_EQ(network.arpCalls[i].destination, Addr(drawn[i + 1]));
            EXPECT_EQ(network.arpCalls[i].source, Addr("192.168.0.10"));
        }
        // Exactly one alias remains, on the ordinary interface, under the state's context.
        ASSERT_EQ(network.installed.size(), 1u);
        const auto& [context, alias] = *network.installed.begin();
        EXPECT_EQ(state.AutoIpAliasContext, context);
        EXPECT_EQ(alias.address, Addr(drawn[c.ExpectedInstall]));
        EXPECT_EQ(alias.mask, Addr("255.255.0.0"));
        EXPECT_EQ(alias.index, kEthIndex);
        // A replacement means a second add, while a first candidate that stays takes only the one
        // add.
        EXPECT_EQ(network.addCalls, c.ExpectedInstall == 0 ? 1 : 2);
    }
}

// Where the platform's add probes each address itself, the program probes nothing: the first
// candidate nobody answers for is added and stays, and no other is swapped in.
TEST(HostnetAutoIpAlias, APlatformThatProbesAsItAddsGetsTheFirstCandidateNobodyAnswersFor) {
    struct Case {
        const char* Name;
        int Answered;                       // candidates, from the first on, somebody answers for
        std::optional<int> ExpectedInstall; // index into the drawn candidates; none: no alias
    };
    // With addProbes set, the add itself fails for any held address. With 2 held, the adds of
    // drawn[0] and drawn[1] fail and drawn[2] succeeds, which makes 3 adds.
    const Case cases[] = {
        {"the first free", 0, 0},
        {"the first two held", 2, 2},
        {"the first and all seven further held", 1 + kAutoIpProbes, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeHostNetwork network;
        OrdinaryHost(network);
        network.addProbes = true;
        const auto drawn = Candidates(kSeed, 1 + kAutoIpProbes);
        std::set<std::uint32_t> heldAddresses;
        for (int i = 0; i < c.Answered; ++i)
            heldAddresses.insert(Addr(drawn[static_cast<std::size_t>(i)]));
        network.arpAnswered = [&](std::uint32_t a) { return heldAddresses.count(a) != 0; };
        HostNetState state;

        PrepareAutoIpAlias(network, state, kSeed);
        EXPECT_TRUE(network.arpCalls.empty());
        // The add count is capped at the 1 + kAutoIpProbes candidates that exist, which is the
        // count in the case where every candidate is held.
        EXPECT_EQ(network.addCalls, std::min(c.Answered + 1, 1 + kAutoIpProbes));
        if (!c.ExpectedInstall) {
            EXPECT_TRUE(network.installed.empty());
            EXPECT_EQ(state.AutoIpAliasContext, 0u);
            continue;
        }
        ASSERT_EQ(network.installed.size(), 1u);
        EXPECT_EQ(network.installed.begin()->first, state.AutoIpAliasContext);
        EXPECT_EQ(network.installed.begin()->second.address,
                  Addr(drawn[static_cast<std::size_t>(*c.ExpectedInstall)]));
    }
}

// With no ARP answers the first further candidate replaces the first one, so the table should end
// with drawn[1] and without drawn[0].
TEST(HostnetAutoIpAlias, ReplacingRemovesTheFirstAliasThroughItsContext) {
    FakeHostNetwork network;
    OrdinaryHost(network);
    HostNetState state;
    const auto drawn = Candidates(kSeed, 2);

    PrepareAutoIpAlias(network, state, kSeed);
    // The first add finds context 0 (refused); the replacement removes the first alias, and the
    // add that follows finds its context already gone.
    const std::uint32_t first = network.deleteCalls.at(1);
    EXPECT_EQ(network.deleteCalls, (std::vector<std::uint32_t>{0, first, first}));
    EXPECT_NE(first, state.AutoIpAliasContext);
    std::vector<std::uint32_t> rows;
    for (const AddressRow& row : network.table.rows)
        rows.push_back(row.address);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{Addr("127.0.0.1"), Addr("192.168.0.10"),
                                                Addr(drawn[1])}));
}

// Once an alias is installed under the state's context, a second prepare with another seed makes
// no add and no probe and keeps the alias.
TEST(HostnetAutoIpAlias, SecondPrepareAddsNothing) {
    FakeHostNetwork network;
    OrdinaryHost(network);
    HostNetState state;
    PrepareAutoIpAlias(network, state, kSeed);
    const auto installed = network.installed;
    const std::uint32_t context = state.AutoIpAliasContext;
    const int adds = network.addCalls;
    const std::size_t probes = network.arpCalls.size();

    PrepareAutoIpAlias(network, state, kSeed + 60);
    EXPECT_EQ(network.addCalls, adds);
    EXPECT_EQ(network.arpCalls.size(), probes);
    EXPECT_EQ(state.AutoIpAliasContext, context);
    ASSERT_EQ(network.installed.size(), installed.size());
    EXPECT_EQ(network.installed.begin()->second.address, installed.begin()->second.address);
}

TEST(HostnetAutoIpAlias, RemovedAliasIsMadeAgain) {
    FakeHostNetwork network;
    OrdinaryHost(network);
    // With every probe answered the first candidate stays after one add, which gives a nonzero
    // context to remove.
    network.arpAnswered = [](std::uint32_t) { return true; };
    HostNetState state;
    PrepareAutoIpAlias(network, state, kSeed);
    const std::uint32_t first = state.AutoIpAliasContext;
    ASSERT_NE(first, 0u);

    // The socket set-up's renewal: remove, keep the stale context, prepare again.
    EXPECT_EQ(RemoveAutoIpAlias(network, state), 0);
    EXPECT_EQ(state.AutoIpAliasContext, first);
    EXPECT_TRUE(network.installed.empty());
    EXPECT_EQ(RemoveAutoIpAlias(network, state), EINVAL);

    // The remade alias gets a new context and is the first candidate of the new seed.
    PrepareAutoIpAlias(network, state, kSeed + 1);
    ASSERT_EQ(network.installed.size(), 1u);
    EXPECT_NE(state.AutoIpAliasContext, first);
    EXPECT_EQ(network.installed.begin()->first, state.AutoIpAliasContext);
    EXPECT_EQ(network.installed.begin()->second.address, Addr(Candidates(kSeed + 1, 1)[0]));
}

// A refused add stops the prepare before any probe, leaves the table and state untouched and
// prints nothing.
TEST(HostnetAutoIpAlias, RefusedAddChangesNothingElse) {
    FakeHostNetwork network;
    OrdinaryHost(network);
    network.addError = EPERM;
    HostNetState state;
    const auto rowsBefore = network.table.rows.size();

    ::testing::internal::CaptureStdout();
    PrepareAutoIpAlias(network, state, kSeed);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(network.addCalls, 1);
    EXPECT_TRUE(network.arpCalls.empty());
    EXPECT_TRUE(network.installed.empty());
    EXPECT_EQ(network.table.rows.size(), rowsBefore);
    EXPECT_EQ(state.AutoIpAliasContext, 0u);
}

TEST(HostnetAutoIpAlias, StaleContextIsDroppedEvenWhenTheAddIsRefused) {
    FakeHostNetwork network;
    OrdinaryHost(network);
    network.addError = EPERM;
    HostNetState state;
    // The stale context is deleted before the add is tried, and it is cleared even though the add
    // then fails.
    state.AutoIpAliasContext = 0x99; // an alias removed earlier

    PrepareAutoIpAlias(network, state, kSeed);
    EXPECT_EQ(network.deleteCalls, std::vector<std::uint32_t>{0x99});
    EXPECT_EQ(state.AutoIpAliasContext, 0u);
}

TEST(HostnetAutoIpAlias, AddDecisions) {
    struct Case {
        const char* Name;
        const char* Address;
        const char* Mask;
        std::vector<std::pair<const char*, unsigned>> Rows;
        int TableError;
        int Expected;
        std::optional<unsigned> ExpectedIndex; // where the alias went
        const char* ExpectedOutput;
    };
    const Case cases[] = {
        {"ordinary host",
         "169.254.10.20",
         "255.255.0.0",
         {{"127.0.0.1", 1}, {"10.0.0.2", 3}},
         0,
         0,
         3,
         ""},
        {"loopback-only host", "169.254.10.20", "255.255.0.0", {{"127.0.0.1", 1}}, 0, 0, 1, ""},
        {"empty table", "169.254.10.20", "255.255.0.0", {}, 0, -1, std::nullopt, ""},
        {"host already link-local",
         "169.254.10.20",
         "255.255.0.0",
         {{"127.0.0.1", 1}, {"169.254.3.4", 3}},
         0,
         -1,
         std::nullopt,
         ""},
        {"invalid address",
         "169.254.10",
         "255.255.0.0",
         {{"10.0.0.2", 3}},
         0,
         -1,
         std::nullopt,
         ""},
        {"invalid mask", "169.254.10.20", "255.255.0", {{"10.0.0.2", 3}}, 0, -1, std::nullopt, ""},
        {"unreadable table",
         "169.254.10.20",
         "255.255.0.0",
         {{"10.0.0.2", 3}},
         EIO,
         -1,
         std::nullopt,
         "Call to GetIpAddrTable failed with error 5.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeHostNetwork network;
        network.table.error = c.TableError;
        for (const auto& [address, index] : c.Rows)
            network.table.rows.push_back({Addr(address), index});
        // The context starts at 0 so the refused cases can check that it was never set.
        std::uint32_t context = 0;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(AddAutoIpAlias(network, c.Address, c.Mask, context), c.Expected);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.ExpectedOutput);
        if (c.ExpectedIndex) {
            ASSERT_EQ(network.installed.size(), 1u);
            EXPECT_EQ(network.installed.begin()->first, context);
            EXPECT_EQ(network.installed.begin()->second.index, *c.ExpectedIndex);
            EXPECT_EQ(network.installed.begin()->second.address, Addr(c.Address));
            EXPECT_EQ(network.installed.begin()->second.mask, Addr(c.Mask));
        } else {
            EXPECT_EQ(network.addCalls, 0);
            EXPECT_EQ(context, 0u);
        }
    }
}

TEST(HostnetAutoIpAlias, DrawnOctetsCoverOneTo250Only) {
    std::set<int> seen;
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        CandidateDrawer drawer(seed * 7919u);
        for (int i = 0; i < 50; ++i) {
            const std::string candidate = drawer.Next();
            SCOPED_TRACE(candidate);
            const auto value = ParseIpv4(candidate);
            ASSERT_TRUE(value.has_value());
            const std::uint32_t host = ntohl(*value);
            ASSERT_EQ(host >> 16, 0xA9FEu);
            const int third = static_cast<int>((host >> 8) & 0xFF);
            const int fourth = static_cast<int>(host & 0xFF);
            ASSERT_GE(third, 1);
            ASSERT_LE(third, 250);
            ASSERT_GE(fourth, 1);
            ASSERT_LE(fourth, 250);
            seen.insert(third);
            seen.insert(fourth);
        }
    }
    // Every value of the range turns up, the ends included.
    EXPECT_EQ(seen.size(), 250u);
}

// Drawing is repeatable for a given seed, and a seed one apart gives a different sequence.
TEST(HostnetAutoIpAlias, SameSeedDrawsSameCandidates) {
    EXPECT_EQ(Candidates(kSeed, 8), Candidates(kSeed, 8));
    EXPECT_NE(Candidates(kSeed, 8), Candidates(kSeed + 1, 8));
}

} // namespace
} // namespace seekmark
