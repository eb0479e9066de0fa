// The command line's store of found cameras: decoded as the window's tables store a reply, as
// many as answer, the first reply of a camera winning, datagrams that carry no camera refused,
// and the list's title order.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cli/found_cameras.h"
#include "discovery/device_export.h"

namespace seekmark {
namespace {

using Datagram = std::array<std::uint8_t, kDiscoveryBufferSize>;
// kFullReply is the length passed for a complete reply, which is the whole DiscoveryReply record.
constexpr std::size_t kFullReply = sizeof(DiscoveryReply);

// Reply fills a zeroed buffer. The MAC starts with 02, then a zero, then the four bytes of
// macTail, highest first: macTail 7 gives 02-00-00-00-00-07. The title is copied without a
// terminator, up to 16 bytes into the short title and 32 into the long one.
Datagram Reply(std::uint32_t macTail, const std::string& title, const char* infoVersion = "5A") {
    Datagram d{};
    DiscoveryReply r{};
    std::memcpy(r.Header.HeaderVersion, "02", 2);
    WriteLe16(r.Header.NetworkType, 0xFFFF);
    std::memcpy(r.InfoVersion, infoVersion, 2);
    r.MacAddress[0] = 0x02;
    // When i is 0, the low byte goes to MacAddress[5]; when i is 3, macTail >> 24 goes to
    // MacAddress[2].
    for (int i = 0; i < 4; ++i)
        r.MacAddress[5 - i] = static_cast<std::uint8_t>(macTail >> (8 * i));
    std::memcpy(r.ShortTitle, title.data(), std::min<std::size_t>(title.size(), 16));
    std::memcpy(r.LongTitle, title.data(), std::min<std::size_t>(title.size(), 32));
    std::memcpy(r.ModelName, "VX", 2);
    const std::uint8_t ip[4] = {0x0A, 0x01, 0xA8, 0xC0}; // 192.168.1.10
    std::memcpy(r.IpAddress, ip, 4);
    WriteLe16(r.HttpPort, 80);
    WriteLe32(r.PrimaryDns, 0xFFFFFFFF);
    r.KovsEnabled = 1;
    std::memcpy(r.KovsId, "KOVS-ID", 7);
    // The record is copied to the start of the datagram, so offsetof(DiscoveryReply, …) also
    // indexes the datagram. The bytes after the record stay zero.
    std::memcpy(&d, &r, sizeof r);
    return d;
}

// Each test takes an unbounded list, so the number it can hold never limits what is tested.
CameraList Found() {
    return CameraList(CameraList::kUnbounded);
}

// Titles come back in the order Rows gives them, which the sorting test checks.
std::vector<std::string> Titles(const CameraList& found) {
    std::vector<std::string> titles;
    for (const ExportedCamera& c : found.Rows())
        titles.emplace_back(DeviceTitleOf(*c.device));
    return titles;
}

// The same datagram is stored both in DeviceTables and in the CameraList, and the two JSON texts
// must match. A title longer than sixteen bytes makes the short and long title fields differ. Each
// of the three info versions gets its own trace.
TEST(CliFoundCameras, RecordsAreTheWindowsRecords) {
    for (const char* version : {"2x", "4A", "5A"}) {
        SCOPED_TRACE(version);
        const Datagram reply = Reply(7, "A long title beyond sixteen", version);
        DeviceTables tables;
        ASSERT_EQ(StoreReply(tables, reply), 0);
        CameraList found = Found();
        ASSERT_EQ(StoreFoundReply(found, reply, kFullReply), FoundReply::kNew);
        const std::vector<ExportedCamera> window = {
            {&tables.SearchDeviceTable[0], &tables.SearchCredentialTable[0]}};
        EXPECT_EQ(FormatJson(found.Rows()), FormatJson(window));
    }
}

// A thousand distinct MAC tails are all new, and Count and the size of Rows both report every one.
TEST(CliFoundCameras, KeepsEveryCameraBeyondTheWindowsTable) {
    CameraList found = Found();
    for (std::uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(StoreFoundReply(found, Reply(i, "Cam " + std::to_string(i)), kFullReply),
                  FoundReply::kNew);
    EXPECT_EQ(found.Count(), 1000);
    EXPECT_EQ(found.Rows().size(), 1000u);
}

// A second reply from the same MAC returns kRepeat, and the title of the first reply stays in the
// list.
TEST(CliFoundCameras, TheFirstReplyOfACameraWins) {
    CameraList found = Found();
    EXPECT_EQ(StoreFoundReply(found, Reply(1, "First"), kFullReply), FoundReply::kNew);
    EXPECT_EQ(StoreFoundReply(found, Reply(1, "Second"), kFullReply), FoundReply::kRepeat);
    // The same last bytes under another vendor prefix are another camera.
    Datagram other = Reply(1, "Other");
    // Changing the first MAC byte from 02 to 0A, with the same last bytes, gives a new camera.
    other[offsetof(DiscoveryReply, MacAddress)] = 0x0A;
    EXPECT_EQ(StoreFoundReply(found, other, kFullReply), FoundReply::kNew);
    EXPECT_EQ(Titles(found), (std::vector<std::string>{"First", "Other"}));
}

// Any length below kShortestReply is refused, including the 8-byte echo. Lengths from
// kShortestReply up to the buffer size are accepted. One byte more than the buffer is refused.
TEST(CliFoundCameras, DatagramsThatCarryNoCameraAreRefused) {
    const struct {
        std::size_t length;
        FoundReply outcome;
    } rows[] = {
        {0, FoundReply::kNotAReply},
        {8, FoundReply::kNotAReply}, // an echo of the request
        {kShortestReply - 1, FoundReply::kNotAReply},
        {kShortestReply, FoundReply::kNew},
        {100, FoundReply::kNew},
        {kDiscoveryBufferSize, FoundReply::kNew},
        {kDiscoveryBufferSize + 1, FoundReply::kNotAReply},
    };
    // Every row gets a fresh list and a new MAC tail, so kNew cannot turn into kRepeat because of
    // an earlier row.
    std::uint32_t mac = 0;
    for (const auto& row : rows) {
        CameraList found = Found();
        EXPECT_EQ(StoreFoundReply(found, Reply(++mac, "T"), row.length), row.outcome) << row.length;
    }
}

// The empty title sorts first. "Alpha" comes before "alpha" because they fold equal and Alpha
// answered first.
TEST(CliFoundCameras, SortedByTitleAsTheList) {
    CameraList found = Found();
    std::uint32_t mac = 0;
    for (const char* title : {"charlie", "Bravo", "alpha 2", "Alpha", "alpha", "", "_x", "Zulu"})
        StoreFoundReply(found, Reply(++mac, title), kFullReply);
    // Case folded for A to Z only ('_' sorts after the letters folded to upper case); equal
    // titles keep the order they answered in.
    EXPECT_EQ(Titles(found), (std::vector<std::string>{"", "Alpha", "alpha", "alpha 2", "Bravo",
                                                       "charlie", "Zulu", "_x"}));
}

} // namespace
} // namespace seekmark
