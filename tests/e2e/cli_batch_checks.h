#pragma once
// What the command line's batch set-up must do on a test network, on Linux
// (test_cli_batch_e2e.cpp) and under Wine (tests/windows/wine_e2e.cpp) alike: one network, one
// plan and one check of the dry run's report, so that both programs are held to the same rows.
//
// The dry run's network: cameras fresh from the box at one factory address (A and B), a form-post
// camera on that address too (F), a camera with an address of its own (O), and something that
// answers for 10.77.0.60 but is no camera. The plan gives A a free fixed address, B DHCP, F a
// fixed address, O the address something answers for, and names a camera nobody has.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/testnet.h"

namespace seekmark::testnet {

// The batch report's rows (`--json`) by MAC address.
using BatchRows = std::map<std::string, std::string>;

inline BatchRows BatchRowsByMac(const std::string& json) {
    BatchRows rows;
    for (const std::string& row : JsonArray(json))
        rows[JsonField(row, "mac").value_or("?")] = row;
    return rows;
}

inline std::string RowField(const BatchRows& rows, const std::string& mac, const char* key) {
    const auto it = rows.find(mac);
    if (it == rows.end())
        return "<no row>";
    return JsonField(it->second, key).value_or("<absent>");
}

// What the camera's journal says of the set packets addressed to it: "accepted",
// "refused: <reason>", "ignored: <reason>", one per packet.
inline std::vector<std::string> LanSetResults(const TestNet& net, int cam) {
    const auto upper = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return text;
    };
    std::vector<std::string> results;
    for (const std::string& entry : net.JournalEntries(cam, "lan_set")) {
        if (upper(JsonField(entry, "target_mac").value_or("")) != upper(net.Camera(cam).mac))
            continue;
        const std::string result = JsonField(entry, "result").value_or("");
        const std::string reason = JsonField(entry, "reason").value_or("");
        results.push_back(reason.empty() ? result : result + ": " + reason);
    }
    return results;
}

// A camera fresh from the box: the factory address, the factory password.
inline int FactoryCamera(TestNet& net, const char* mac, const char* title) {
    return net.AddCamera(CameraOptions()
                             .Address("192.168.1.168/24")
                             .Mac(mac)
                             .Set("title", title)
                             .Set("password", "sorel"));
}

// The cameras of the dry run's network, running.
struct DryRunCameras {
    int a = -1; // fresh, planned at the free 10.77.0.111
    int b = -1; // fresh, planned on DHCP
    int f = -1; // a form-post camera on the factory address, planned at 10.77.0.113
    int o = -1; // at 10.77.0.50, planned at 10.77.0.60, which something else answers for
    std::vector<int> All() const { return {a, b, f, o}; }
};

inline DryRunCameras BuildDryRunNetwork(TestNet& net) {
    DryRunCameras cams;
    cams.a = FactoryCamera(net, "02:53:4d:00:02:01", "Fresh A");
    cams.b = FactoryCamera(net, "02:53:4d:00:02:02", "Fresh B");
    // A form-post camera on the same factory address cannot be told apart from the others.
    cams.f = net.AddCamera(CameraOptions()
                               .Address("192.168.1.168/24")
                               .Mac("02:53:4d:00:02:03")
                               .Set("title", "Form F")
                               .Set("info_version", "10")
                               .Set("password", "sorel"));
    cams.o = net.AddCamera(CameraOptions()
                               .Address("10.77.0.50/24")
                               .Mac("02:53:4d:00:02:04")
                               .Set("title", "Own O")
                               .Set("password", "sorel"));
    for (int cam : cams.All())
        net.StartCamsim(cam);
    // Something that answers for 10.77.0.60 (its kernel answers ARP) but is no camera: a
    // namespace without camsim.
    net.AddCamera(CameraOptions().Address("10.77.0.60/24").Mac("02:53:4d:00:02:05"));
    return cams;
}

inline constexpr const char* kDryRunPlan =
    R"([{"mac": "02-53-4D-00-02-01", "mode": "static", "ip": "10.77.0.111",
         "mask": "255.255.255.0", "gateway": "10.77.0.254"},
        {"mac": "02-53-4D-00-02-02", "mode": "dhcp"},
        {"mac": "02-53-4D-00-02-03", "mode": "static", "ip": "10.77.0.113",
         "mask": "255.255.255.0", "gateway": "10.77.0.254"},
        {"mac": "02-53-4D-00-02-04", "mode": "static", "ip": "10.77.0.60",
         "mask": "255.255.255.0", "gateway": "10.77.0.254"},
        {"mac": "02-53-4D-00-02-09", "mode": "dhcp"}])";

// The rows of the dry run of kDryRunPlan that do not depend on the address probe: every camera
// has its row, what it has now and would get, or why it is refused.
inline void ExpectTheDryRunRows(const BatchRows& rows, const std::string& report) {
    ASSERT_EQ(rows.size(), 5u) << report;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-01", "status"), "ready") << report;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-01", "current_ip"), "192.168.1.168");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-01", "ip"), "10.77.0.111");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-02", "status"), "ready") << report;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-02", "mode"), "dhcp");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-03", "status"), "refused") << report;
    EXPECT_NE(RowField(rows, "02-53-4D-00-02-03", "detail").find("cannot tell them apart"),
              std::string::npos)
        << report;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-09", "status"), "not found") << report;
}

// The rows that show the address probe at work: the planned address something answers for is
// refused, and the free one is ready because the probe found it free, not because it could not
// ask ("address not checked for use"). A probe that cannot tell fails both.
inline void ExpectTheProbedRows(const BatchRows& rows, const std::string& report) {
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-04", "status"), "refused") << report;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-04", "detail"), "address 10.77.0.60 is in use")
        << report;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-01", "status"), "ready") << report;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-02-01", "detail"), "")
        << "the free address was probed and found free: " << report;
}

// Nothing was sent to any of `cams`: no set packet, no form post (their journals show it).
inline void ExpectNothingSent(const TestNet& net, const std::vector<int>& cams) {
    for (int cam : cams) {
        EXPECT_EQ(net.JournalEntries(cam, "lan_set").size(), 0u) << "camera " << cam;
        for (const std::string& entry : net.JournalEntries(cam, "http"))
            EXPECT_EQ(entry.find("config_mng"), std::string::npos) << entry;
    }
}

} // namespace seekmark::testnet
