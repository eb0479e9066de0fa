// Wi-Fi for many cameras through the command line (`--wifi-apply`), run as built inside the host
// namespace of a test network: cameras that see an office network and a WEP workshop join them
// and are found by their wireless MAC at their planned address; a camera whose survey lacks the
// network and one without Wi-Fi are refused by the dry run and sent nothing; a camera given a
// wrong key is sent its update and not taken; one that never comes up is not taken either. The
// dry run sends no update; Apply sends each camera one update holding the planned values and its
// own settings unchanged; the cameras' journals show it. An interrupt during the wait leaves the
// camera sent, not confirmed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <signal.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/cli_batch_checks.h"
#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"
#include "tools/demo/demo_cameras.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
using testnet::CameraOptions;
using testnet::JsonArray;
using testnet::JsonField;
using testnet::RowField;

const char* const kOffice = "00:1D:7E:4A:21:10|Office|Infrastructure|6|WPA2-PSK|92|WPA2PSK|AES";
const char* const kWorkshop = "C8:3A:35:10:7B:02|Workshop|Infrastructure|11|WEP|61||";
const char* const kNeighbour =
    "A0:F3:C1:55:09:E4|Neighbour|Infrastructure|1|WPA-PSK|34|WPAPSK|TKIP";
const char* const kOfficeKey = "office key 2024";

testnet::CommandResult RunProgram(const testnet::TestNet& net,
                                  const std::vector<std::string>& arguments,
                                  std::vector<std::string> wrapper = {}) {
    std::vector<std::string> argv = std::move(wrapper);
    for (const char* word : {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                             "QT_QPA_PLATFORM", SEEKMARK_PROGRAM})
        argv.push_back(word);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return net.RunInHostCommand(argv, 180s);
}

std::string WriteFile(const testnet::TestNet& net, const std::string& name,
                      const std::string& text) {
    const auto path = net.TempDir() / name;
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(path, std::filesystem::perms(0600));
    return path.string();
}

// A camera with Wi-Fi whose survey lists `networks` and that knows the office and workshop keys;
// its own wireless settings are an old network on WEP key 1, shared authentication, TKIP.
CameraOptions WifiCamera(const std::string& address, const std::string& mac, const char* title,
                         const std::vector<const char*>& networks) {
    CameraOptions options;
    options.Address(address + "/24")
        .Mac(mac)
        .Set("title", title)
        .Set("password", "sorel")
        .Set("header_version", "02")
        .Set("info_version", "5A")
        .Set("wireless", "yes")
        .Set("network_key", std::string("Office|") + kOfficeKey)
        .Set("network_key", "Workshop|Shop1")
        .Set("param.Network.Wireless.ESSID", "Old Net")
        .Set("param.Network.Wireless.SecurityMode", "wep")
        .Set("param.Network.Wireless.W0.SecurityMode", "TKIP")
        .Set("param.Network.Wireless.WEP.Authentication", "shared")
        .Set("param.Network.Wireless.WEP.Key1", "abcde")
        .Set("wireless_up_delay_ms", "2000");
    for (const char* network : networks)
        options.Set("survey_network", network);
    return options;
}

// The update requests a camera's journal holds.
std::vector<std::string> Updates(const testnet::TestNet& net, int cam) {
    std::vector<std::string> updates;
    for (const std::string& entry : net.JournalEntries(cam, "http"))
        if (JsonField(entry, "action").value_or("") == "update")
            updates.push_back(entry);
    return updates;
}

// "Name=raw" of each item of an update, in order.
std::vector<std::string> Items(const std::string& update) {
    std::vector<std::string> items;
    for (const std::string& item : JsonArray(JsonField(update, "items").value_or("")))
        items.push_back(JsonField(item, "name").value_or("") + "=" +
                        JsonField(item, "raw").value_or(""));
    return items;
}

using CommandLineWifiBatch = testnet::NetworkTest;

TEST_F(CommandLineWifiBatch, AMixOfCamerasIsCheckedSentOnceEachAndFoundOnWifi) {
    testnet::TestNet net;
    const int a = net.AddCamera(
        WifiCamera("10.77.0.31", "02:53:4d:00:0a:01", "Joins A", {kNeighbour, kOffice}));
    const int b = net.AddCamera(
        WifiCamera("10.77.0.32", "02:53:4d:00:0a:02", "Joins B", {kOffice, kWorkshop}));
    const int w = net.AddCamera(
        WifiCamera("10.77.0.33", "02:53:4d:00:0a:03", "Workshop W", {kOffice, kWorkshop}));
    const int l = net.AddCamera(
        WifiCamera("10.77.0.34", "02:53:4d:00:0a:04", "Lacks L", {kNeighbour, kWorkshop}));
    const int k =
        net.AddCamera(WifiCamera("10.77.0.35", "02:53:4d:00:0a:05", "Wrong key K", {kOffice}));
    const int n = net.AddCamera(WifiCamera("10.77.0.36", "02:53:4d:00:0a:06", "Never N", {kOffice})
                                    .Set("wireless_never_up", "yes"));
    const int e = net.AddCamera(
        WifiCamera("10.77.0.37", "02:53:4d:00:0a:07", "Ethernet E", {}).Set("wireless", "no"));
    const std::vector<int> all = {a, b, w, l, k, n, e};
    for (int cam : all)
        net.StartCamsim(cam);

    const std::string plan = WriteFile(
        net, "plan.csv",
        "mac,ssid,security,key,mode,ip,mask,gateway,interface_mode,wep_index\n"
        "02-53-4D-00-0A-01,Office,wpa,,static,10.77.0.121,255.255.255.0,10.77.0.254,auto,\n"
        "02-53-4D-00-0A-02,Office,wpa,office key 2024,dhcp,,,,auto,\n"
        "02-53-4D-00-0A-03,Workshop,wep,Shop1,static,10.77.0.123,255.255.255.0,10.77.0.254,auto,2\n"
        "02-53-4D-00-0A-04,Office,wpa,office key 2024,dhcp,,,,auto,\n"
        "02-53-4D-00-0A-05,Office,wpa,,dhcp,,,,auto,\n"
        "02-53-4D-00-0A-06,Office,wpa,office key 2024,dhcp,,,,auto,\n"
        "02-53-4D-00-0A-07,Office,wpa,office key 2024,dhcp,,,,auto,\n");
    const std::string keys = WriteFile(net, "keys.csv",
                                       "mac,key\n"
                                       "02-53-4D-00-0A-01,office key 2024\n"
                                       "02-53-4D-00-0A-05,not the office key\n");
    const std::string password = WriteFile(net, "password", "sorel\n");
    const std::vector<std::string> common = {
        "--wifi-apply", plan,     "--key-file", keys, "--password-file",
        password,       "--json", "--timeout",  "2"};

    // The dry run: every camera read, the two that cannot join refused, nothing sent.
    std::vector<std::string> dryRun = common;
    dryRun.push_back("--dry-run");
    const auto dry = RunProgram(net, dryRun);
    EXPECT_EQ(dry.exit_code, 1) << dry.Describe();
    const auto checked = testnet::BatchRowsByMac(dry.out);
    ASSERT_EQ(checked.size(), 7u) << dry.Describe();
    for (const char* mac : {"02-53-4D-00-0A-01", "02-53-4D-00-0A-02", "02-53-4D-00-0A-03",
                            "02-53-4D-00-0A-05", "02-53-4D-00-0A-06"})
        EXPECT_EQ(RowField(checked, mac, "status"), "ready") << mac << ": " << dry.out;
    EXPECT_EQ(RowField(checked, "02-53-4D-00-0A-01", "current_ssid"), "Old Net");
    EXPECT_EQ(RowField(checked, "02-53-4D-00-0A-01", "wireless_mac"), "02:53:4D:80:0A:01");
    EXPECT_EQ(RowField(checked, "02-53-4D-00-0A-04", "status"), "refused");
    EXPECT_EQ(RowField(checked, "02-53-4D-00-0A-04", "detail"),
              "does not see the network \"Office\": its survey lists \"Neighbour\", "
              "\"Workshop\"");
    EXPECT_EQ(RowField(checked, "02-53-4D-00-0A-07", "status"), "refused");
    EXPECT_EQ(RowField(checked, "02-53-4D-00-0A-07", "detail"),
              "no Wi-Fi: the camera reports \"Ethernet Only\"");
    for (int cam : all) {
        EXPECT_EQ(Updates(net, cam).size(), 0u) << "the dry run sent an update to camera " << cam;
        EXPECT_EQ(net.JournalEntries(cam, "wireless").size(), 0u);
    }

    // Apply.
    const auto run = RunProgram(net, common);
    EXPECT_EQ(run.exit_code, 1) << run.Describe();
    EXPECT_NE(run.err.find("Unplug their LAN cables now"), std::string::npos) << run.err;
    const auto rows = testnet::BatchRowsByMac(run.out);
    ASSERT_EQ(rows.size(), 7u) << run.Describe();
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-01", "status"), "done") << run.out;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-01", "wifi_ip"), "10.77.0.121");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-02", "status"), "done") << run.out;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-02", "wifi_ip"), "10.77.0.32") << "DHCP: it kept it";
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-03", "status"), "done") << run.out;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-03", "wifi_ip"), "10.77.0.123");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-04", "status"), "refused");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-05", "status"), "not taken") << run.out;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-05", "detail"),
              "not found on Wi-Fi: no answer by its wireless MAC 02:53:4D:80:0A:05; it still "
              "answers by its wired MAC, at 10.77.0.35, attached by wire");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-06", "status"), "not taken") << run.out;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0A-07", "status"), "refused");
    for (const char* secret : {kOfficeKey, "not the office key", "Shop1", "sorel", "abcde"}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << secret;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << secret;
    }

    // Each camera that was sent anything got exactly one update; the refused ones none.
    for (int cam : {a, b, w, k, n})
        EXPECT_EQ(Updates(net, cam).size(), 1u) << "camera " << cam;
    for (int cam : {l, e})
        EXPECT_EQ(Updates(net, cam).size(), 0u) << "camera " << cam;
    // The update holds the planned values and the camera's own settings as it reported them.
    ASSERT_EQ(Updates(net, a).size(), 1u);
    EXPECT_EQ(Items(Updates(net, a)[0]),
              (std::vector<std::string>{
                  "Network.Wireless.ESSID=Office", "Network.Wireless.BSSID=00:1D:7E:4A:21:10",
                  "Network.Wireless.Mode=managed", "Network.Wireless.Channel=auto",
                  "Network.Wireless.SecurityMode=wpa-psk", "Network.Wireless.W0.SecurityMode=TKIP",
                  "Network.Wireless.W0.Method=WPA2PSK", "Network.Wireless.W0.SecurityMode=AES",
                  "Network.Wireless.WEP.Authentication=shared", "Network.Wireless.WEP.ActiveKey=1",
                  "Network.Wireless.WEP.Key1=abcde", "Network.Wireless.WEP.GenerationMethod=ASCII",
                  "Network.Wireless.W0.Key=office%20key%202024",
                  "Network.Interface.I1.Link.BootProto=none",
                  "Network.Interface.I1.Manual.IPAddress=10.77.0.121",
                  "Network.Interface.I1.Manual.SubnetMask=255.255.255.0",
                  "Network.Interface.I1.Manual.DefaultRouter=10.77.0.254",
                  "Network.InterfaceSelectMode=auto"}));
    const auto workshop = Items(Updates(net, w).at(0));
    for (const char* item :
         {"Network.Wireless.SecurityMode=wep", "Network.Wireless.WEP.ActiveKey=2",
          "Network.Wireless.WEP.Key2=Shop1", "Network.Wireless.WEP.Authentication=shared"})
        EXPECT_NE(std::find(workshop.begin(), workshop.end(), item), workshop.end()) << item;
    // Why the two sent cameras did not come up, in their own words.
    const auto wrongKey = net.JournalEntries(k, "wireless");
    ASSERT_EQ(wrongKey.size(), 1u);
    EXPECT_NE(JsonField(wrongKey[0], "reason").value_or("").find("wrong key"), std::string::npos);
    const auto never = net.WaitForJournal(n, "\"event\":\"never_up\"", 1);
    EXPECT_EQ(never.size(), 1u);
}

// An interrupt during the wait ends the run before the search, and the report still comes: the
// camera sent its update is "sent, not confirmed", never done.
TEST_F(CommandLineWifiBatch, AnInterruptDuringTheWaitLeavesTheCameraSentNotConfirmed) {
    testnet::TestNet net;
    const int cam =
        net.AddCamera(WifiCamera("10.77.0.41", "02:53:4d:00:0b:01", "Office cam", {kOffice}));
    net.StartCamsim(cam);
    const std::string plan =
        WriteFile(net, "plan.csv",
                  "mac,ssid,security,key,mode,ip,mask,gateway,interface_mode\n"
                  "02-53-4D-00-0B-01,Office,wpa,office key 2024,dhcp,,,,auto\n");
    const std::string password = WriteFile(net, "password", "sorel\n");

    const std::filesystem::path pidFile = net.TempDir() / "program.pid";
    const std::filesystem::path journal = net.JournalPath(cam);
    std::atomic<bool> ended{false};
    std::thread interrupter([&] {
        while (!ended) {
            std::ifstream in(journal);
            bool updated = false;
            for (std::string line; std::getline(in, line);)
                updated = updated || line.find("\"action\":\"update\"") != std::string::npos;
            if (updated) {
                std::this_thread::sleep_for(500ms); // into the wait
                pid_t pid = 0;
                std::ifstream(pidFile) >> pid;
                if (pid > 0)
                    ::kill(pid, SIGINT);
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto run = RunProgram(
        net, {"--wifi-apply", plan, "--password-file", password, "--json", "--timeout", "1"},
        {"sh", "-c", "echo $$ > \"$0\" && exec \"$@\"", pidFile.string()});
    ended = true;
    interrupter.join();
    EXPECT_NE(run.exit_code, 0) << run.Describe();
    EXPECT_EQ(Updates(net, cam).size(), 1u);
    const auto rows = testnet::BatchRowsByMac(run.out);
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0B-01", "status"), "sent, not confirmed")
        << run.Describe();
    EXPECT_EQ(RowField(rows, "02-53-4D-00-0B-01", "detail"),
              "stopped during the wait for the cameras to join: not looked for on Wi-Fi");
}

// The demo's cameras as `scripts/run` starts them: the two that see the office network join it in
// one batch, so the Wi-Fi batch can be tried there; the one that never comes up is not taken.
TEST_F(CommandLineWifiBatch, TheDemosCamerasCanBePutOnWifiInOneBatch) {
    testnet::TestNet net;
    std::map<std::string, int> byTitle;
    for (const demo::DemoCamera& camera : demo::DemoCameras()) {
        const int cam = net.AddCamera(demo::DemoCameraOptions(camera));
        net.StartCamsim(cam);
        byTitle[camera.title] = cam;
    }
    std::string lines = "mac,ssid,security,key,mode,ip,mask,gateway,interface_mode\n";
    const auto planMac = [&](const char* title) {
        std::string mac = net.Camera(byTitle.at(title)).mac;
        std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char c) {
            return c == ':' ? '-' : static_cast<char>(std::toupper(c));
        });
        return mac;
    };
    for (const char* title : {"Front Door", "Garage"})
        lines += planMac(title) + ",Tarrow-Office,wpa,office-demo-key,dhcp,,,,auto\n";
    lines += planMac("Warehouse") + ",Warehouse-AP,wpa,warehouse-key,dhcp,,,,auto\n";
    const std::string plan = WriteFile(net, "plan.csv", lines);
    const std::string password = WriteFile(net, "password", std::string(demo::kDemoPassword));

    const auto run = RunProgram(
        net, {"--wifi-apply", plan, "--password-file", password, "--json", "--timeout", "3"});
    const auto rows = testnet::BatchRowsByMac(run.out);
    ASSERT_EQ(rows.size(), 3u) << run.Describe();
    EXPECT_EQ(RowField(rows, planMac("Front Door"), "status"), "done") << run.out;
    EXPECT_EQ(RowField(rows, planMac("Garage"), "status"), "done") << run.out;
    EXPECT_EQ(RowField(rows, planMac("Warehouse"), "status"), "not taken") << run.out;
    EXPECT_EQ(run.exit_code, 1) << run.Describe();
}

} // namespace
} // namespace seekmark
