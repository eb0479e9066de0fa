// Discovery request bytes, turning replies into device records, and keeping the tables in row
// order. Replies are written byte by byte at their offsets here, independently of the program's
// own reply structure, so a wrong offset there shows up as a wrong field.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "discovery/camera_list.h"
#include "discovery/device_table.h"
#include "discovery/list_compare.h"
#include "discovery/wire.h"

namespace seekmark {
namespace {

using Buffer = std::array<std::uint8_t, kDiscoveryBufferSize>;

// Builds a reply byte by byte at fixed offsets in a buffer of kDiscoveryBufferSize bytes. at()
// throws for an offset past the end, so a wrong offset fails the test instead of writing past the
// buffer. Put and Text return the builder so writes can be chained.
class ReplyBytes {
public:
    ReplyBytes& Put(std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            buffer_.at(offset++) = b;
        return *this;
    }
    ReplyBytes& Text(std::size_t offset, std::string_view text) {
        for (char c : text)
            buffer_.at(offset++) = static_cast<std::uint8_t>(c);
        return *this;
    }
    // The MAC starts at offset 22. Tests needing many cameras also overwrite bytes 26 and 27, its
    // last two, with a counter.
    ReplyBytes& Mac(std::uint8_t last) { return Put(22, {0x02, 0x1A, 0x2B, 0x3C, 0x4D, last}); }
    // What the receiver holds after a datagram of `length` bytes: the rest reads as zeros.
    Buffer Received(std::size_t length = kDiscoveryBufferSize) const {
        // `length` must not exceed the buffer size. Only the first `length` bytes are copied; the
        // rest stay zero, as after a short datagram.
        Buffer out{};
        std::memcpy(out.data(), buffer_.data(), length);
        return out;
    }

private:
    Buffer buffer_{};
};

// A typical reply from a wired camera of the wireless-capable firmware.
ReplyBytes TypicalReply(std::string_view infoVersion) {
    ReplyBytes r;
    r.Text(0, "AvCm").Text(4, "02").Put(6, {20, 0}).Put(8, {0xFF, 0xFF, 0xFF, 0xFF});
    r.Put(14, {0x01, 0x00});
    r.Text(20, infoVersion).Mac(0x5E);
    r.Text(28, "ShortTitle-16chr").Text(44, "Model-X100");
    // Offset 76 holds flags, of which the signed-type test shows only bit 0 matters (StaticIp).
    r.Put(76, {0x01});
    r.Put(77, {0x0A, 0x01, 0xA8, 0xC0}); // 192.168.1.10
    r.Put(81, {0x50, 0x00});             // 80
    r.Put(83, {0x00, 0xFF, 0xFF, 0xFF}); // 255.255.255.0
    r.Put(87, {0x01, 0x01, 0xA8, 0xC0}); // 192.168.1.1
    r.Put(143, {0x01});
    r.Put(293, {0x08, 0x08, 0x08, 0x08}); // 8.8.8.8
    r.Put(297, {0xFF, 0xFF, 0xFF, 0xFF}); // none
    r.Put(301, {0x07, 0x03, 0xFE, 0xA9}); // 169.254.3.7
    r.Text(306, "aux");
    r.Text(338, "A long title that fills 32 bytes");
    // The ten-character id fills 371 to 380 and the next text starts at 381, so the reply carries
    // no NUL after the id.
    r.Put(370, {0x01}).Text(371, "KOVS123456");
    // 8443 is 0x20FB, written low byte first as FB 20.
    r.Text(381, "rsv").Text(385, "yes").Text(389, "https").Put(397, {0xFB, 0x20}); // 8443
    return r;
}

// Only the first eight bytes count as the wire length, though the request written fills at least
// twenty; the other twelve must still hold the marker and zeros.
TEST(DiscoveryRequest, EightBytesOnTheWire) {
    Buffer buffer{};
    WriteDiscoveryRequest(buffer);
    ASSERT_EQ(DiscoveryRequestWireLength(buffer), 8u);
    const std::vector<std::uint8_t> wire(buffer.begin(), buffer.begin() + 8);
    EXPECT_EQ(wire, (std::vector<std::uint8_t>{0x41, 0x76, 0x43, 0x6D, 0x30, 0x31, 0x14, 0x00}));
    // The rest of the header: marker FF FF FF FF, command, network type, body length zero.
    const std::vector<std::uint8_t> rest(buffer.begin() + 8, buffer.begin() + 20);
    EXPECT_EQ(rest, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(StoreReply, FillsEveryFieldOfAVersion5Reply) {
    DeviceTables t;
    const Buffer reply = TypicalReply("5A").Received();
    // The first camera in empty tables is stored at row 0.
    ASSERT_EQ(StoreReply(t, reply), 0);
    const DeviceRecord& d = t.SearchDeviceTable[0];
    EXPECT_EQ(d.InUse, 1);
    EXPECT_EQ(std::string(d.InfoVersion, 2), "5A");
    EXPECT_EQ(FormatMac(d.MacAddress), "02-1A-2B-3C-4D-5E");
    EXPECT_EQ(DeviceTitleOf(d), "A long title that fills 32 bytes");
    EXPECT_EQ(FieldText(d.ModelName), "Model-X100");
    EXPECT_EQ(FormatIpv4(d.IpAddress), "192.168.1.10");
    EXPECT_EQ(FormatIpv4(d.SubnetMask), "255.255.255.0");
    EXPECT_EQ(FormatIpv4(d.Gateway), "192.168.1.1");
    EXPECT_EQ(FormatIpv4(d.AutoIpAddress), "169.254.3.7");
    EXPECT_EQ(d.HttpPort, 80);
    EXPECT_EQ(d.StaticIp, 1);
    EXPECT_EQ(d.NetworkType, 1);
    EXPECT_EQ(std::string(d.HeaderVersion, 2), "02");
    EXPECT_EQ(d.WirelessFeature, 1);
    EXPECT_EQ(FieldText(d.AuxText), "aux");
    EXPECT_EQ(d.KovsEnabled, 1);
    EXPECT_EQ(FieldText(d.KovsId), "KOVS123456");
    EXPECT_EQ(FieldText(d.ReservedText), "rsv");
    EXPECT_EQ(d.HttpsPort, 8443);
    EXPECT_TRUE(UsesHttps(d));
    const std::uint8_t marker[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(d.HeaderMarker, marker, 4), 0);

    // No byte of the reply holds a user name, so "admin" is put in by StoreReply; the reply's FF
    // FF FF FF secondary DNS reads back as 0.0.0.0.
    const CredentialRecord& c = t.SearchCredentialTable[0];
    EXPECT_EQ(FormatIpv4(c.PrimaryDns), "8.8.8.8");
    EXPECT_EQ(FormatIpv4(c.SecondaryDns), "0.0.0.0");
    EXPECT_EQ(FieldText(c.UserName), "admin");
    EXPECT_EQ(FieldText(c.Password), "");
    EXPECT_EQ(t.DeviceCount, 0) << "the search counts the camera, not StoreReply";
}

// Info versions whose first character is '3' or above take the 32-byte title at 338; lower ones
// take the 16-byte title at 28. Only from '5' up is the KOVS flag and id read. The id is seeded
// with "OLD-ID-OLD" to show that below version 5 it is left as it was, not cleared.
TEST(StoreReply, TitleAndKovsFollowTheInfoVersion) {
    struct Case {
        const char* version;
        const char* title;
        int kovsEnabled;
    };
    const Case cases[] = {
        {"2x", "ShortTitle-16chr", 0},
        {"10", "ShortTitle-16chr", 0}, // '1' is below '3'
        {"3B", "A long title that fills 32 bytes", 0},
        {"4C", "A long title that fills 32 bytes", 0},
        {"5D", "A long title that fills 32 bytes", 1},
        {"9Z", "A long title that fills 32 bytes", 1}, // character codes above '5' qualify
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        DeviceTables t;
        std::memcpy(t.SearchDeviceTable[0].KovsId, "OLD-ID-OLD", 10);
        ASSERT_EQ(StoreReply(t, TypicalReply(c.version).Received()), 0);
        const DeviceRecord& d = t.SearchDeviceTable[0];
        EXPECT_EQ(DeviceTitleOf(d), c.title);
        EXPECT_EQ(d.KovsEnabled, c.kovsEnabled);
        EXPECT_EQ(FieldText(d.KovsId), c.kovsEnabled ? "KOVS123456" : "OLD-ID-OLD")
            << "below version 5 the id is not taken from the reply";
    }
}

TEST(StoreReply, ShortTitleEndsAtItsFirstNul) {
    DeviceTables t;
    // The old 'Z's fill all 32 bytes, so "Cam" can only come back if the stored title ends at the
    // NUL found at byte 31 of the reply.
    std::memset(t.SearchDeviceTable[0].DeviceTitle, 'Z', 32); // left over from an earlier search
    ReplyBytes r = TypicalReply("2A");
    r.Put(28, {'C', 'a', 'm', 0, 'x', 'y'});
    ASSERT_EQ(StoreReply(t, r.Received()), 0);
    EXPECT_EQ(DeviceTitleOf(t.SearchDeviceTable[0]), "Cam");
}

// The network type is a signed 16-bit little-endian value: FF FF reads as -1 and 00 80 as -32768.
// Flags 0xFE give StaticIp 0 and 0x03 give 1, since only bit 0 is read.
TEST(StoreReply, SignedNetworkTypeAndAddressFlags) {
    struct Case {
        std::uint8_t type[2];
        std::uint8_t flags;
        int networkType;
        int staticIp;
    };
    const Case cases[] = {
        {{0xFF, 0xFF}, 0x00, -1, 0},
        {{0x02, 0x00}, 0xFE, 2, 0}, // only bit 0 counts
        {{0x01, 0x00}, 0x03, 1, 1},
        {{0x00, 0x80}, 0x01, -32768, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.networkType);
        DeviceTables t;
        ReplyBytes r = TypicalReply("5A");
        r.Put(14, {c.type[0], c.type[1]}).Put(76, {c.flags});
        ASSERT_EQ(StoreReply(t, r.Received()), 0);
        EXPECT_EQ(t.SearchDeviceTable[0].NetworkType, c.networkType);
        EXPECT_EQ(t.SearchDeviceTable[0].StaticIp, c.staticIp);
    }
}

// Missing bytes read as zero. At 0 or 8 bytes even the info version is absent, so the title is
// empty. At 100 the version "5A" arrives, but its title at 338 does not. At 300 the primary DNS at
// 293 arrives, but the auto address at 301 and the HTTPS texts at 385 on do not.
TEST(StoreReply, ShortDatagramsReadMissingBytesAsZero) {
    struct Case {
        std::size_t length;
        const char* title;
        const char* autoIp;
        const char* dns1;
    };
    const Case cases[] = {
        {0, "", "0.0.0.0", "0.0.0.0"},
        {8, "", "0.0.0.0", "0.0.0.0"},
        {100, "", "0.0.0.0", "0.0.0.0"}, // version 5: its long title lies beyond byte 100
        {300, "", "0.0.0.0", "8.8.8.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        DeviceTables t;
        ASSERT_EQ(StoreReply(t, TypicalReply("5A").Received(c.length)), 0);
        const DeviceRecord& d = t.SearchDeviceTable[0];
        EXPECT_EQ(FormatIpv4(d.AutoIpAddress), c.autoIp);
        EXPECT_EQ(FormatIpv4(t.SearchCredentialTable[0].PrimaryDns), c.dns1);
        EXPECT_FALSE(UsesHttps(d));
        EXPECT_EQ(d.HttpsPort, 0);
        EXPECT_EQ(DeviceTitleOf(d), c.title);
    }
}

TEST(StoreReply, HttpsNeedsBothWholeTexts) {
    struct Case {
        const char* enabled;
        const char* scheme;
        bool https;
    };
    const Case cases[] = {
        {"yes", "https", true},   {"no", "https", false},   {"yes", "http", false},
        {"yes", "httpsx", false}, {"yesx", "https", false}, {"YES", "https", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enabled) + "/" + c.scheme);
        DeviceTables t;
        ReplyBytes r = TypicalReply("5A");
        // Both fields are zeroed first, so a shorter text such as "no" or "http" ends at a NUL.
        // Matching is whole and case-sensitive: "httpsx", "yesx" and "YES" all fail.
        r.Put(385, {0, 0, 0, 0}).Put(389, {0, 0, 0, 0, 0, 0, 0, 0});
        r.Text(385, c.enabled).Text(389, c.scheme);
        ASSERT_EQ(StoreReply(t, r.Received()), 0);
        EXPECT_EQ(UsesHttps(t.SearchDeviceTable[0]), c.https);
    }
}

// The search stores, lists, then counts: the same sequence here.
int StoreAndCount(DeviceTables& t, const Buffer& reply) {
    // An empty result means nothing was stored (a repeat or full tables). The count then stays,
    // and -1 lets the rows compare it as an int.
    const auto k = StoreReply(t, reply);
    if (k)
        ++t.DeviceCount;
    return k ? *k : -1;
}

// A second reply with the same MAC is refused even though its model and address differ. The first
// values stay, and a different last MAC byte gets the next row, 1.
TEST(StoreReply, FirstReplyOfACameraWins) {
    DeviceTables t;
    ASSERT_EQ(StoreAndCount(t, TypicalReply("5A").Received()), 0);
    ReplyBytes again = TypicalReply("5A");
    again.Text(44, "Changed-Model").Put(77, {0x63, 0x01, 0xA8, 0xC0});
    EXPECT_EQ(StoreAndCount(t, again.Received()), -1);
    EXPECT_EQ(t.DeviceCount, 1);
    EXPECT_EQ(FieldText(t.SearchDeviceTable[0].ModelName), "Model-X100");
    EXPECT_EQ(FormatIpv4(t.SearchDeviceTable[0].IpAddress), "192.168.1.10");

    ReplyBytes other = TypicalReply("5A");
    other.Mac(0x5F);
    EXPECT_EQ(StoreAndCount(t, other.Received()), 1);
}

TEST(StoreReply, TheTablesHoldAtMost256Cameras) {
    DeviceTables t;
    for (int i = 0; i < 257; ++i) {
        ReplyBytes r = TypicalReply("5A");
        // The counter in MAC bytes 26 and 27 makes 257 distinct cameras; i = 255 writes 00 FF,
        // which the last assertion reads back from row 255.
        r.Put(26, {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
        const int k = StoreAndCount(t, r.Received());
        EXPECT_EQ(k, i < 256 ? i : -1);
    }
    EXPECT_EQ(t.DeviceCount, 256);
    EXPECT_EQ(FormatMac(t.SearchDeviceTable[255].MacAddress), "02-1A-2B-3C-00-FF");
}

TEST(StoreReply, KeepsAUserNameAlreadyThere) {
    DeviceTables t;
    SetFieldText(t.SearchCredentialTable[0].UserName, "operator");
    ASSERT_EQ(StoreReply(t, TypicalReply("5A").Received()), 0);
    EXPECT_EQ(FieldText(t.SearchCredentialTable[0].UserName), "operator");
}

TEST(FormatMac, UpperCaseHexInStoredOrder) {
    const std::uint8_t a[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    const std::uint8_t b[6] = {0, 0, 0, 0, 0, 0};
    const std::uint8_t c[6] = {0xff, 0xfe, 0x0a, 0xa0, 0x01, 0x10};
    EXPECT_EQ(FormatMac(a), "02-1A-2B-3C-4D-5E");
    EXPECT_EQ(FormatMac(b), "00-00-00-00-00-00");
    EXPECT_EQ(FormatMac(c), "FF-FE-0A-A0-01-10");
}

// Three cameras get ports 1, 2 and 3 from their last MAC byte. The rows list 03 then 01, so table
// row 0 must take port 3 and row 1 port 1. Row 2's text is lower case and FormatMac gives upper
// case, so it matches nothing.
TEST(SyncDeviceTable, FollowsTheRowOrderAndKeepsRowOwnedFields) {
    DeviceTables t;
    for (std::uint8_t last : {0x01, 0x02, 0x03}) {
        ReplyBytes r = TypicalReply("5A");
        r.Mac(last).Put(81, {last, 0});
        StoreAndCount(t, r.Received());
    }
    // Row-owned values left by an earlier search.
    t.DeviceTable[0].UsePrimaryAddress = 1;
    // UsePrimaryAddress and WepKey1 are set on row 0 before the sync. Their survival below shows
    // the sync replaces camera data but keeps these row-owned fields.
    SetFieldText(t.DeviceTable[0].WepKey1, "0123456789");
    t.DeviceTable[2].HttpPort = 9999; // row 2's text below matches no camera

    const std::vector<std::string> rows = {"02-1A-2B-3C-4D-03", "02-1A-2B-3C-4D-01",
                                           "02-1a-2b-3c-4d-02"}; // lower case: no match
    SyncDeviceTable(t, rows);
    EXPECT_EQ(t.DeviceTable[0].HttpPort, 3);
    EXPECT_EQ(t.DeviceTable[1].HttpPort, 1);
    EXPECT_EQ(t.DeviceTable[2].HttpPort, 9999) << "an unmatched row keeps its content";
    EXPECT_EQ(FormatMac(t.DeviceTable[0].MacAddress), "02-1A-2B-3C-4D-03");
    EXPECT_EQ(FieldText(t.CredentialTable[0].UserName), "admin");
    EXPECT_EQ(t.DeviceTable[0].UsePrimaryAddress, 1);
    EXPECT_EQ(FieldText(t.DeviceTable[0].WepKey1), "0123456789");
}

// With a count of one, only the first row is synced. The second row names the same camera but lies
// past the count, so it keeps 7.
TEST(SyncDeviceTable, IgnoresRowsBeyondTheCount) {
    DeviceTables t;
    StoreAndCount(t, TypicalReply("5A").Received());
    t.DeviceTable[1].HttpPort = 7;
    const std::vector<std::string> rows = {"02-1A-2B-3C-4D-5E", "02-1A-2B-3C-4D-5E"};
    SyncDeviceTable(t, rows);
    EXPECT_EQ(t.DeviceTable[0].HttpPort, 80);
    EXPECT_EQ(t.DeviceTable[1].HttpPort, 7);
}

// A reply of camera `last` titled `title` (the long title, info version 5) at port `port`.
Buffer TitledReply(std::uint8_t last, std::string_view title, std::uint8_t port = 80) {
    ReplyBytes r = TypicalReply("5A");
    r.Mac(last).Put(81, {port, 0});
    // The 32 long-title bytes are cleared first so a short title ends at a NUL instead of running
    // into TypicalReply's own long title.
    for (std::size_t i = 0; i < 32; ++i)
        r.Put(338 + i, {0});
    r.Text(338, title);
    return r.Received();
}

std::vector<std::string> Titles(const CameraList& list) {
    std::vector<std::string> titles;
    for (int row = 0; row < list.Count(); ++row)
        titles.push_back(list.RowText(row, kTitleColumn));
    return titles;
}

// Add inserts in case-insensitive title order, with equal titles after those already listed.
// "Alpha" lands at row 0, "bravo" at row 1, and "alpha" at row 1, just after "Alpha". A repeated
// MAC is kRepeat even with a new title.
TEST(CameraList, KeepsTitleOrderWhileListingAndSortsByColumnKeepingTheSelection) {
    CameraList list;
    const struct {
        std::uint8_t mac;
        const char* title;
        std::uint8_t port;
        int row; // where it is listed on arrival
    } arrivals[] = {{1, "charlie", 80, 0},
                    {2, "Alpha", 81, 0},
                    {3, "bravo", 80, 1},
                    {4, "alpha", 82, 1}}; // equal to "Alpha" but for case: after it
    for (const auto& a : arrivals) {
        const CameraList::Added added = list.Add(TitledReply(a.mac, a.title, a.port));
        EXPECT_EQ(added.outcome, CameraList::Outcome::kNew) << a.title;
        EXPECT_EQ(added.row, a.row) << a.title;
    }
    EXPECT_EQ(list.Add(TitledReply(3, "late")).outcome, CameraList::Outcome::kRepeat);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"Alpha", "alpha", "bravo", "charlie"}));
    // RowsToTables fills the tables in the current row order before the selection and the
    // row-owned field are set.
    list.RowsToTables();
    list.Select(2); // bravo
    // A row's own field stays with the row through the sorts.
    list.Tables().DeviceTable[2].UsePrimaryAddress = 1;

    const struct {
        int column;
        std::int8_t direction;
        std::vector<std::string> titles;
        int selectedRow;
    } sorts[] = {
        {kPortColumn, 0, {"bravo", "charlie", "Alpha", "alpha"}, 0}, // equal ports keep order
        {kPortColumn, 1, {"alpha", "Alpha", "bravo", "charlie"}, 2},
        {kTitleColumn, 0, {"alpha", "Alpha", "bravo", "charlie"}, 2},
        {kTitleColumn, 1, {"charlie", "bravo", "alpha", "Alpha"}, 1},
    };
    // The direction reads -1 before any sort, 0 after the first SortBy on a column and 1 after the
    // same column again. Through all four sorts the selection follows "bravo": rows 0, 2, 2 and 1.
    EXPECT_EQ(list.SortDirection(), -1);
    for (const auto& k : sorts) {
        list.SortBy(k.column);
        EXPECT_EQ(list.SortColumn(), k.column);
        EXPECT_EQ(list.SortDirection(), k.direction);
        EXPECT_EQ(Titles(list), k.titles);
        ASSERT_EQ(list.SelectedRow(), k.selectedRow);
        EXPECT_EQ(DeviceTitleOf(*list.SelectedDevice()), "bravo") << "the tables follow the rows";
        EXPECT_EQ(list.Tables().DeviceTable[2].UsePrimaryAddress, 1);
    }
    // A new search starts in title order with nothing selected; the direction stays.
    list.Clear();
    // Clear empties the list and the selection and returns to the title column, but keeps
    // direction 1 from the last sort. A MAC seen before Clear counts as new again.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.SelectedRow(), std::nullopt);
    EXPECT_EQ(list.SortColumn(), kTitleColumn);
    EXPECT_EQ(list.SortDirection(), 1);
    EXPECT_EQ(list.Add(TitledReply(1, "charlie")).outcome, CameraList::Outcome::kNew);
}

// The default list stops at kMaxDevices and answers kFull after that. kUnbounded keeps all 300 in
// rows and tables alike.
TEST(CameraList, TheWindowsListIsFullAt256AndAnUnboundedOneIsNot) {
    CameraList window;
    CameraList unbounded(CameraList::kUnbounded);
    for (int i = 0; i < 300; ++i) {
        ReplyBytes r = TypicalReply("5A");
        r.Put(26, {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
        EXPECT_EQ(window.Add(r.Received()).outcome,
                  i < kMaxDevices ? CameraList::Outcome::kNew : CameraList::Outcome::kFull);
        EXPECT_EQ(unbounded.Add(r.Received()).outcome, CameraList::Outcome::kNew);
    }
    EXPECT_EQ(window.Count(), kMaxDevices);
    EXPECT_EQ(unbounded.Count(), 300);
    EXPECT_EQ(unbounded.Tables().DeviceCount, 300);
    EXPECT_EQ(unbounded.Rows().size(), 300u);
}

TEST(Ipv4Text, ParseAndFormat) {
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"192.168.1.10", true, 0xC0A8010A},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"256.1.1.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4 ", false, 0},
        {"", false, 0},
        {"1..3.4", false, 0},
        {"0001.2.3.4", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ParseIpv4(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(Ipv4ToHostValue(*parsed), c.value);
            EXPECT_EQ(FormatIpv4(*parsed), c.text);
            EXPECT_EQ(Ipv4FromHostValue(c.value), *parsed);
        }
    }
}

} // namespace
} // namespace seekmark
