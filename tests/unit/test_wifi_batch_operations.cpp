// Wi-Fi for many cameras on the wire, with its hooks standing in for the network: the reads a
// few cameras at a time and the probes, the one send pass with its stop, the one wait, and the
// WLAN test of each camera by its wireless MAC after the one search.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/wifi_batch_fixtures.h"
#include "wireless/wifi_batch_operations.h"

namespace seekmark {
namespace {

using namespace wifi_test;

// ---------------------------------------------------------------------------------------------
// The dry run

TEST(WifiBatchDryRun, ReadsAFewCamerasAtATimeAndProbesOnlyNewFixedAddresses) {
    std::vector<ListedCamera> listed;
    WifiPlan plan;
    for (std::uint8_t i = 1; i <= 20; ++i) {
        const std::string ip = "10.77.0." + std::to_string(20 + i);
        listed.push_back(WirelessCamera(i, ip.c_str()));
        plan.entries.push_back(Entry(i));
    }
    // Entries 0 to 4 are rewritten so that each one exercises one outcome. The other fifteen must
    // stay Ready.
    plan.entries[0] = Static(Entry(1), "10.77.0.121"); // new: probed, answered
    plan.entries[1] = Static(Entry(2), "10.77.0.122"); // new: probed, free
    plan.entries[2] = Static(Entry(3), "10.77.0.23");  // its own address: not probed
    plan.entries[3] = Static(Entry(4), "10.77.0.124"); // the probe cannot tell
    plan.entries[4].ssid = "Neighbour";                // refused after its reads

    // The hooks are called from several threads at once, so every counter and the probed list
    // change only under this mutex.
    std::mutex mutex;
    // `running` counts the reads in progress and `most` keeps its peak. `reads` counts every call.
    int running = 0, most = 0, reads = 0;
    std::vector<Ipv4> probed;
    WifiProbeHooks hooks;
    // Every read must receive the login that was passed to DryRunWifiBatch.
    hooks.readCamera = [&](const ListedCamera& camera, const std::string& user,
                           const std::string& password) {
        EXPECT_EQ(user, "admin");
        EXPECT_EQ(password, "sorel");
        {
            std::lock_guard lock(mutex);
            ++reads;
            // Raising `running` and taking the peak in one locked step means no overlapping read
            // is missed.
            most = std::max(most, ++running);
        }
        // Sleeping outside the lock lets reads overlap. `most` can pass 1 only if the dry run has
        // several reads under way together.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            std::lock_guard lock(mutex);
            --running;
        }
        return Reads(camera);
    };
    // The probe answers yes for .121, nullopt ("cannot tell") for .124, and no for every other
    // address.
    hooks.addressAnswers = [&](Ipv4 address) -> std::optional<bool> {
        std::lock_guard lock(mutex);
        probed.push_back(address);
        if (address == Ip("10.77.0.124"))
            return std::nullopt;
        return address == Ip("10.77.0.121");
    };
    const std::vector<WifiBatchRow> rows = DryRunWifiBatch(plan, listed, kLogin, hooks);
    // Every camera is read once, including camera 5, which is refused only after its reads.
    EXPECT_EQ(reads, 20);
    EXPECT_GT(most, 1) << "side by side";
    EXPECT_LE(most, 24) << "a few at a time";
    // Probes may come in any order across threads, so the list is sorted before the comparison.
    std::sort(probed.begin(), probed.end());
    EXPECT_EQ(probed, (std::vector<Ipv4>{Ip("10.77.0.121"), Ip("10.77.0.122"), Ip("10.77.0.124")}));
    EXPECT_EQ(rows[0].status, BatchStatus::Refused);
    // An address that answers the probe refuses the row and is named in the detail.
    EXPECT_EQ(rows[0].detail, "address 10.77.0.121 is in use");
    EXPECT_EQ(rows[1].status, BatchStatus::Ready);
    EXPECT_EQ(rows[1].detail, "");
    EXPECT_EQ(rows[2].status, BatchStatus::Ready);
    EXPECT_EQ(rows[3].status, BatchStatus::Ready);
    // A probe that cannot tell leaves the row Ready, but with the kAddressNotChecked notice as its
    // detail.
    EXPECT_EQ(rows[3].detail, std::string(kAddressNotChecked));
    // Camera 5 plans "Neighbour", which its survey does not list.
    EXPECT_EQ(rows[4].status, BatchStatus::Refused);
    for (std::size_t i = 5; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].status, BatchStatus::Ready) << i << ": " << rows[i].detail;
}

TEST(WifiBatchDryRun, ACameraBeyondARouterIsAskedNothing) {
    const std::vector<ListedCamera> listed = {WirelessCamera(1, "192.0.2.50")};
    WifiProbeHooks hooks;
    hooks.readCamera = [](const ListedCamera&, const std::string&, const std::string&) {
        WifiCameraReads reads;
        // Only beyondRouter is set, and the rest of the reads keep their defaults. The refusal
        // comes from that flag.
        reads.beyondRouter = true;
        return reads;
    };
    const auto rows = DryRunWifiBatch(WifiPlan{{Entry(1)}}, listed, kLogin, hooks);
    EXPECT_EQ(rows.at(0).status, BatchStatus::Refused);
    EXPECT_EQ(rows.at(0).detail, "reached only through a router: no password is sent to it");
}

// ---------------------------------------------------------------------------------------------
// Apply

// The dry run's rows of cameras 1 to `count`, all Ready.
std::vector<WifiBatchRow> ReadyRows(int count, std::vector<ListedCamera>* cameras = nullptr) {
    std::vector<ListedCamera> listed;
    WifiPlan plan;
    for (int i = 1; i <= count; ++i) {
        const std::string ip = "10.77.0." + std::to_string(20 + i);
        listed.push_back(WirelessCamera(static_cast<std::uint8_t>(i), ip.c_str()));
        plan.entries.push_back(Entry(static_cast<std::uint8_t>(i)));
    }
    plan.entries[0] = Static(plan.entries[0], "10.77.0.121");
    WifiProbeHooks hooks;
    hooks.readCamera = [](const ListedCamera& camera, const std::string&, const std::string&) {
        // Each camera reports its own wireless MAC. The fixture's MAC in the interface text is
        // replaced with one ending in the camera's last MAC byte, so camera 3's becomes
        // 02:53:4d:a0:00:03.
        std::string interface = kInterface;
        const std::string mac = "02:53:4d:a0:00:01";
        char own[18];
        // `own` holds 17 characters and the terminator. %02x writes the last byte as two
        // lower-case hex digits.
        std::snprintf(own, sizeof own, "02:53:4d:a0:00:%02x", camera.device.MacAddress[5]);
        // The fixture MAC must be present in kInterface. Otherwise find returns npos and replace
        // throws std::out_of_range.
        interface.replace(interface.find(mac), mac.size(), own);
        return Reads(camera, interface);
    };
    // Every probe reports the address as free, so no row is refused for its address.
    hooks.addressAnswers = [](Ipv4) { return std::optional<bool>(false); };
    auto rows = DryRunWifiBatch(plan, listed, kLogin, hooks);
    // `cameras` is optional, and the listing is copied out only when a pointer is given.
    if (cameras)
        *cameras = listed;
    return rows;
}

// A camera of a search after the wait: `mac` announced, at `ip`.
ListedCamera Answered(const MacBytes& mac, const char* ip, int networkType = 2) {
    ListedCamera camera;
    std::copy(mac.begin(), mac.end(), camera.device.MacAddress);
    camera.device.IpAddress = Ip(ip);
    // Network type 2 is the default for a camera the search finds on Wi-Fi. The apply test passes
    // 1 for the camera that is still wired.
    camera.device.NetworkType = networkType;
    return camera;
}

MacBytes WirelessMac(std::uint8_t last) {
    // These differ from the listed camera MACs in their fourth byte, 0xA0 against 0x00, so the
    // search can tell which interface answered.
    return MacBytes{0x02, 0x53, 0x4D, 0xA0, 0x00, last};
}

TEST(WifiBatchApply, OneSendEachOneWaitOneSearchEachCameraFoundByItsWirelessMac) {
    std::vector<WifiBatchRow> rows = ReadyRows(5);
    for (const WifiBatchRow& row : rows)
        ASSERT_EQ(row.status, BatchStatus::Ready) << row.detail;
    std::vector<std::string> events;
    std::map<std::uint8_t, int> sent;
    int slept = 0;
    WifiApplyHooks hooks;
    // Camera 5's send reports failure. It must end Refused and be left out of the count in the
    // notice.
    hooks.sendUpdate = [&](const WifiBatchRow& row) {
        ++sent[row.mac[5]];
        events.push_back("send");
        EXPECT_EQ(row.userName, "admin");
        EXPECT_EQ(row.password, "sorel");
        return row.mac[5] != 5; // camera 5 takes no connection
    };
    // The wait may be slept in slices. `slept` sums them, and only the first slice adds a "wait"
    // event.
    hooks.joinWaitMs = 35000;
    hooks.sleep = [&](int ms) {
        if (slept == 0)
            events.push_back("wait");
        slept += ms;
    };
    // The notice must count the 4 cameras that took the update, ask for the LAN cables to be
    // unplugged, and give the 35000 ms wait as 35 s.
    hooks.announceWait = [&](const std::string& notice) {
        events.push_back("notice");
        EXPECT_NE(notice.find("went to 4 cameras"), std::string::npos) << notice;
        EXPECT_NE(notice.find("Unplug their LAN cables"), std::string::npos) << notice;
        EXPECT_NE(notice.find("35 s"), std::string::npos) << notice;
    };
    hooks.search = [&] {
        events.push_back("search");
        FollowUpSearchResult result;
        // Camera 5 is not in the listing, since nothing was sent to it.
        result.listed = {
            Answered(WirelessMac(1), "10.77.0.121"), // fixed, as planned
            Answered(WirelessMac(2), "10.77.0.22"),  // DHCP: wherever it is
            Answered(WirelessMac(3), "0.0.0.0"),     // on Wi-Fi without an address
            Answered(Mac(4), "10.77.0.24", 1),       // still wired
        };
        return result;
    };
    rows = ApplyWifiBatch(std::move(rows), hooks);
    // All five sends finish before the single notice, the one wait and the one search.
    EXPECT_EQ(events, (std::vector<std::string>{"send", "send", "send", "send", "send", "notice",
                                                "wait", "search"}));
    for (std::uint8_t i = 1; i <= 5; ++i)
        EXPECT_EQ(sent[i], 1) << "camera " << int(i) << ": one update, never retried";
    EXPECT_EQ(slept, 35000);

    EXPECT_EQ(rows[0].status, BatchStatus::Done);
    EXPECT_EQ(rows[0].wifiAddress, Ip("10.77.0.121"));
    EXPECT_EQ(rows[0].detail, "on Wi-Fi at 10.77.0.121");
    // Camera 2 plans DHCP, so any address it reports is accepted once its wireless MAC answers.
    EXPECT_EQ(rows[1].status, BatchStatus::Done) << "found by a MAC it reported in lower case";
    EXPECT_EQ(rows[2].status, BatchStatus::NotTaken);
    EXPECT_EQ(rows[2].detail, "on Wi-Fi (02:53:4d:a0:00:03), but it reports no address (0.0.0.0)");
    EXPECT_EQ(rows[3].status, BatchStatus::NotTaken);
    // Camera 4 answered only by its wired MAC with network type 1, so the detail says where it
    // still is.
    EXPECT_EQ(rows[3].detail, "not found on Wi-Fi: no answer by its wireless MAC "
                              "02:53:4d:a0:00:04; it still answers by its wired MAC, at "
                              "10.77.0.24, attached by wire");
    EXPECT_EQ(rows[4].status, BatchStatus::Refused);
    EXPECT_EQ(rows[4].detail, "Connect fail: nothing was sent");
    // With rows that are not Done, as here, the exit status is 1.
    EXPECT_EQ(WifiBatchExitStatus(rows), 1);
}

TEST(WifiBatchApply, WhatTheSearchDoesNotConfirmIsNeverDone) {
    struct Case {
        const char* name;
        std::vector<ListedCamera> listed;
        std::string failure;
        BatchStatus status;
        std::string detail;
    };
    // Every case applies to camera 1 alone, which plans the fixed 10.77.0.121. Only the search's
    // listing and failure text change.
    const Case cases[] = {
        {"found nowhere",
         {},
         "",
         BatchStatus::NotTaken,
         "not found on Wi-Fi: no answer by its wireless MAC 02:53:4d:a0:00:01, nor by its wired "
         "MAC"},
        {"on Wi-Fi at another address",
         {Answered(WirelessMac(1), "10.77.0.77")},
         "",
         BatchStatus::NotTaken,
         "on Wi-Fi (02:53:4d:a0:00:01) at 10.77.0.77, not at the planned "
         "10.77.0.121"},
        {"another camera's wireless MAC",
         {Answered(WirelessMac(2), "10.77.0.121")},
         "",
         BatchStatus::NotTaken,
         "not found on Wi-Fi: no answer by its wireless MAC 02:53:4d:a0:00:01, nor by its wired "
         "MAC"},
        {"a search that failed",
         {Answered(WirelessMac(1), "10.77.0.121")},
         "the follow-up search failed",
         BatchStatus::NotConfirmed,
         "the follow-up search failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WifiApplyHooks hooks;
        // Every send succeeds and the wait is zero, so only the search result decides the row.
        hooks.sendUpdate = [](const WifiBatchRow&) { return true; };
        hooks.joinWaitMs = 0;
        // A non-empty failure text makes the row NotConfirmed even when the listing alone would
        // confirm it.
        hooks.search = [&] { return FollowUpSearchResult{c.listed, c.failure}; };
        const auto rows = ApplyWifiBatch(ReadyRows(1), hooks);
        EXPECT_EQ(rows.at(0).status, c.status);
        EXPECT_EQ(rows.at(0).detail, c.detail);
    }
}

TEST(WifiBatchApply, AStopIsHonouredBeforeTheNextCameraAndDuringTheWait) {
    // A stop after two cameras: the rest are never sent, and nothing is looked for.
    {
        int asked = 0, sent = 0;
        bool searched = false;
        WifiApplyHooks hooks;
        // The first two calls return false, so two cameras are sent. The third call, before camera
        // 3, returns true.
        hooks.stopRequested = [&] { return ++asked > 2; };
        // The comma operator counts the send and then returns true.
        hooks.sendUpdate = [&](const WifiBatchRow&) { return ++sent, true; };
        hooks.joinWaitMs = 0;
        hooks.search = [&] { return searched = true, FollowUpSearchResult{}; };
        const auto rows = ApplyWifiBatch(ReadyRows(4), hooks);
        EXPECT_EQ(sent, 2);
        // After a stop no search runs, so nothing can be confirmed.
        EXPECT_FALSE(searched);
        // Cameras already sent become NotConfirmed, not Done, because nobody looked for them on
        // Wi-Fi.
        EXPECT_EQ(rows[0].status, BatchStatus::NotConfirmed);
        EXPECT_EQ(rows[1].status, BatchStatus::NotConfirmed);
        EXPECT_EQ(rows[1].detail, "stopped during the wait for the cameras to join: not looked "
                                  "for on Wi-Fi");
        // Cameras not yet sent are Refused, with a detail saying they were cancelled.
        EXPECT_EQ(rows[2].status, BatchStatus::Refused);
        EXPECT_EQ(rows[2].detail, "cancelled before it was sent");
        EXPECT_EQ(rows[3].status, BatchStatus::Refused);
    }
    // A stop during the wait ends it within a slice, with nothing confirmed.
    {
        // `slept` is atomic because the stop check reads it and the sleep hook adds to it.
        std::atomic<int> slept{0};
        bool searched = false;
        WifiApplyHooks hooks;
        // The stop turns true once 1000 ms have been slept. The test expects exactly that one 1000
        // ms slice, out of a wait the message gives as 35000 ms.
        hooks.stopRequested = [&] { return slept >= 1000; };
        hooks.sendUpdate = [](const WifiBatchRow&) { return true; };
        hooks.sleep = [&](int ms) { slept += ms; };
        hooks.search = [&] { return searched = true, FollowUpSearchResult{}; };
        const auto rows = ApplyWifiBatch(ReadyRows(2), hooks);
        EXPECT_EQ(slept, 1000) << "of the 35000 ms wait";
        EXPECT_FALSE(searched);
        for (const WifiBatchRow& row : rows)
            EXPECT_EQ(row.status, BatchStatus::NotConfirmed);
    }
}

TEST(WifiBatchApply, NothingReadyMeansNothingSentNoWaitAndNoSearch) {
    std::vector<WifiBatchRow> rows = ReadyRows(2);
    // Setting every row to Refused leaves ApplyWifiBatch nothing Ready to send.
    for (WifiBatchRow& row : rows)
        row.status = BatchStatus::Refused;
    bool anything = false;
    WifiApplyHooks hooks;
    // Every hook sets the same flag, so one check covers sends, sleeps, the notice and the search.
    hooks.sendUpdate = [&](const WifiBatchRow&) { return anything = true; };
    hooks.sleep = [&](int) { anything = true; };
    hooks.announceWait = [&](const std::string&) { anything = true; };
    hooks.search = [&] { return anything = true, FollowUpSearchResult{}; };
    // Rows are passed as a copy and the result is ignored, since only the hooks matter here.
    ApplyWifiBatch(rows, hooks);
    EXPECT_FALSE(anything);
}

} // namespace
} // namespace seekmark
