/*
 * Checks the hostnet local-interface helpers against FakeHostNetwork and adapter lists built by
 * hand. It covers how PickLocalAddress walks adapters to choose one address and what it prints
 * when the list cannot be read, and how GetLocalAddress copies that choice into a caller's buffer.
 * It also covers which addresses IsOnAdapterLink counts as sharing a subnet with the host, how
 * HasAutoIpAddress and FindAliasInterface read the address table, and that ParseIpv4 takes only
 * strict dotted quads. Most tests loop over a case table and capture standard output, so the
 * expected diagnostic, or its absence, is compared exactly.
 */
#include "hostnet/local_interfaces.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "test_hostnet_fake.h"

namespace seekmark {
namespace {

using testing_hostnet::Addr;
using testing_hostnet::FakeHostNetwork;

// Numbers adapters from 2 in the order given and names each "eth" plus its index, so {{"a"}, {"b",
// "c"}} yields eth2 holding a and eth3 holding b and c; every address gets mask 255.255.255.0.
AdapterList Adapters(const std::vector<std::vector<std::string>>& addressesPerAdapter) {
    AdapterList list;
    unsigned index = 2;
    for (const auto& addresses : addressesPerAdapter) {
        Adapter adapter;
        adapter.index = index++;
        adapter.name = "eth" + std::to_string(adapter.index);
        for (const auto& address : addresses)
            adapter.addresses.push_back({address, "255.255.255.0"});
        list.adapters.push_back(adapter);
    }
    return list;
}

struct LocalAddressRow {
    const char* Name;
    std::vector<std::vector<std::string>> Adapters;
    int Expected;
    const char* ExpectedText;
};

const LocalAddressRow kLocalAddressRows[] = {
    {"empty adapter before an ordinary one", {{"0.0.0.0"}, {"192.168.0.10"}}, 1, "192.168.0.10"},
    {"link-local then ordinary on one adapter",
     {{"169.254.7.9", "192.168.0.10"}},
     1,
     "192.168.0.10"},
    {"link-local adapter before an ordinary one",
     {{"169.254.7.9"}, {"192.168.0.10"}},
     1,
     "169.254.7.9"},
    {"only empty adapters", {{"0.0.0.0"}, {"0.0.0.0"}}, 0, "0.0.0.0"},
    {"first ordinary address wins", {{"192.168.0.10", "10.0.0.1"}}, 1, "192.168.0.10"},
    {"ordinary address ends the walk",
     {{"169.254.7.9", "192.168.0.10", "10.0.0.1"}},
     1,
     "192.168.0.10"},
    {"only link-local: the last one stays", {{"169.254.7.9", "169.254.8.1"}}, 1, "169.254.8.1"},
    {"169.254 inside an address counts as link-local",
     {{"10.169.254.3", "192.168.0.10"}},
     1,
     "192.168.0.10"},
    {"169.254 at the end needs no dot", {{"1.2.169.254", "192.168.0.10"}}, 1, "192.168.0.10"},
    {"0.0.0.0 inside an address keeps the walk going",
     {{"10.0.0.0", "192.168.0.10"}},
     1,
     "192.168.0.10"},
    {"found flag with a trailing empty entry",
     {{"0.0.0.0"}, {"169.254.1.2", "0.0.0.0"}},
     1,
     "0.0.0.0"},
    {"later adapters are not looked at",
     {{"169.254.1.2"}, {"10.0.0.1"}, {"192.168.0.10"}},
     1,
     "169.254.1.2"},
};

TEST(HostnetLocalAddress, WalksAdaptersWithSubstringRules) {
    for (const LocalAddressRow& row : kLocalAddressRows) {
        SCOPED_TRACE(row.Name);
        // Starts as "untouched" so a row whose text was never written would fail; every row
        // expects it overwritten, even the one returning 0.
        std::string text = "untouched";
        ::testing::internal::CaptureStdout();
        const int result = PickLocalAddress(Adapters(row.Adapters), text);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(result, row.Expected);
        EXPECT_EQ(text, row.ExpectedText);
    }
}

TEST(HostnetLocalAddress, UnreadableListLeavesTextAndReports) {
    struct Case {
        const char* Name;
        AdapterList List;
    };
    AdapterList failed = Adapters({{"192.168.0.10"}});
    failed.error = EIO;
    // An error set although an adapter is present, ENODATA with no adapters, and an empty list
    // with no error must each return 0, print the same line and leave the text as it was.
    const Case cases[] = {{"platform error", failed},
                          {"no adapters", AdapterList{ENODATA, {}}},
                          {"empty list without error", AdapterList{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text = "untouched";
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(PickLocalAddress(c.List, text), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Call to GetAdaptersInfo failed.\n");
        EXPECT_EQ(text, "untouched");
    }
}

TEST(HostnetLocalAddress, FillsTheCallersBuffer) {
    FakeHostNetwork network;
    network.adapters = Adapters({{"0.0.0.0"}, {"192.168.100.200"}});
    char buffer[kAddressTextSize] = {};
    EXPECT_EQ(GetLocalAddress(network, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "192.168.100.200");

    // A smaller buffer gets the text cut short, still terminated.
    char small[8];
    // Filled with 'x' so a missing terminator would show; "192.168" is seven characters plus the
    // terminator, exactly the eight bytes given.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(GetLocalAddress(network, small, sizeof small), 1);
    EXPECT_STREQ(small, "192.168");

    // A failed read leaves the cleared buffer empty.
    network.adapters = AdapterList{ENODATA, {}};
    char cleared[kAddressTextSize] = {};
    ::testing::internal::CaptureStdout();
    // The failure line is captured only to keep it out of the test output.
    EXPECT_EQ(GetLocalAddress(network, cleared, sizeof cleared), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(cleared, "");
}

// Address rows as dotted text with their interface index, the HasAutoIpAddress answer, and the
// interface FindAliasInterface should name.
struct TableRow {
    const char* Name;
    std::vector<std::pair<const char*, unsigned>> Rows;
    bool ExpectedAutoIp;
    std::optional<unsigned> ExpectedInterface;
};

const TableRow kTableRows[] = {
    {"loopback and ordinary", {{"127.0.0.1", 1}, {"192.168.0.10", 5}}, false, 5},
    {"loopback only", {{"127.0.0.1", 1}}, false, 1},
    {"empty table", {}, false, std::nullopt},
    {"native link-local", {{"127.0.0.1", 1}, {"169.254.12.3", 7}}, true, 7},
    {"169.254. inside an address", {{"127.0.0.1", 1}, {"10.169.254.3", 3}}, true, 3},
    {"169.254 at the end without a dot", {{"127.0.0.1", 1}, {"1.2.169.254", 3}}, false, 3},
    {"no qualifying row: the last one", {{"0.0.0.0", 2}, {"127.0.0.1", 1}}, false, 1},
    {"table order, not index order",
     {{"127.0.0.1", 1}, {"0.0.0.0", 4}, {"10.0.0.2", 6}, {"192.168.0.10", 5}},
     false,
     6},
    {"only 127.0.0.1 itself is skipped", {{"127.0.0.2", 1}, {"192.168.0.10", 5}}, false, 1},
};

// An address is on one of the host's links when one of its addresses' subnets holds it, the
// link-local alias's /16 included; any other is reached through a router, if at all.
TEST(HostnetOnLink, AnAddressInTheSubnetOfOneOfTheHostsAddresses) {
    AdapterList list = Adapters({{"10.1.2.5"}, {"0.0.0.0"}});
    list.adapters[0].addresses.push_back({"169.254.7.7", "255.255.0.0"});
    const struct {
        const char* address;
        bool onLink;
    } cases[] = {
        {"10.1.2.40", true},   {"10.1.3.40", false},   {"169.254.200.1", true},
        {"192.0.2.50", false}, {"169.255.0.1", false}, {"10.1.2.5", false}, // its own
        {"0.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOnAdapterLink(list, *ParseIpv4(c.address)), c.onLink) << c.address;
    EXPECT_FALSE(IsOnAdapterLink(AdapterList{ENODATA, {}}, *ParseIpv4("10.1.2.40")));
}

TEST(HostnetAddressTable, AutoIpAndAliasInterface) {
    for (const TableRow& row : kTableRows) {
        SCOPED_TRACE(row.Name);
        FakeHostNetwork network;
        for (const auto& [address, index] : row.Rows)
            network.table.rows.push_back({Addr(address), index});
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(HasAutoIpAddress(network), std::optional<bool>(row.ExpectedAutoIp));
        EXPECT_EQ(FindAliasInterface(network), row.ExpectedInterface);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
}

// A link-local row sits in the failed table yet must give no answer; each function prints its own
// line, so the capture holds it twice.
TEST(HostnetAddressTable, UnreadableTableGivesNoAnswerAndReports) {
    FakeHostNetwork network;
    network.table = AddressTable{EACCES, {{Addr("169.254.1.1"), 3}}};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(HasAutoIpAddress(network), std::nullopt);
    EXPECT_EQ(FindAliasInterface(network), std::nullopt);
    const std::string line =
        "Call to GetIpAddrTable failed with error " + std::to_string(EACCES) + ".\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + line);
}

TEST(HostnetAddressText, ParsesOnlyStrictDottedQuads) {
    struct Case {
        const char* Text;
        std::optional<std::uint32_t> Expected; // host order, for readability
    };
    const Case cases[] = {{"169.254.10.20", 0xA9FE0A14},    {"0.0.0.0", 0},
                          {"255.255.0.0", 0xFFFF0000},      {"", std::nullopt},
                          {"169.254.10", std::nullopt},     {"169.254.10.256", std::nullopt},
                          {"169.254.10.20 ", std::nullopt}, {"0x1.2.3.4", std::nullopt},
                          {"1.2.3.4.5", std::nullopt},      {"111.111.111.111.1", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto parsed = ParseIpv4(c.Text);
        ASSERT_EQ(parsed.has_value(), c.Expected.has_value());
        if (parsed) {
            EXPECT_EQ(ntohl(*parsed), *c.Expected);
            // Each accepted text must format back to itself.
            EXPECT_EQ(FormatIpv4(*parsed), c.Text);
        }
    }
}

} // namespace
} // namespace seekmark
