// The program's command line, run as built (the shipped Seekmark) inside the host namespace of a
// test network, without a display: `--list` in its three forms against simulated cameras, a
// burst beyond the window's 256 rows, a search that finds nothing and says why, `--interface`,
// and the usage errors with their exit statuses.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/cli_listing_checks.h"
#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The shipped program with `arguments`, in the host namespace, with no display of any kind.
testnet::CommandResult RunProgram(const testnet::TestNet& net,
                                  const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", SEEKMARK_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return net.RunInHostCommand(argv, 60s);
}

std::string LinkLocalAddresses(const testnet::TestNet& net) {
    return net.RunInHostCommand({"sh", "-c", "ip -4 -o addr show | grep 169.254 || true"}).out;
}

using CommandLineList = testnet::NetworkTest;

TEST_F(CommandLineList, ListsTheCamerasInTitleOrderAsLinesCsvAndJson) {
    testnet::TestNet net;
    net.StartCamsim(net.AddCamera(testnet::CameraOptions()
                                      .Address("10.77.0.11/24")
                                      .Mac("02:53:4d:00:00:0b")
                                      .Set("title", "Charlie gate")));
    net.StartCamsim(net.AddCamera(testnet::CameraOptions()
                                      .Address("10.77.0.12/24")
                                      .Mac("02:53:4d:00:00:0c")
                                      .Set("title", "alpha door")
                                      .Set("http_port", "8080")));
    // Text a camera chose: a quote and a comma, which CSV must quote and JSON escape.
    net.StartCamsim(net.AddCamera(testnet::CameraOptions()
                                      .Address("10.77.0.13/24")
                                      .LinkLocal("169.254.13.13")
                                      .Mac("02:53:4d:00:00:0d")
                                      .Set("title", "Bravo \"yard\", west")
                                      .Set("model", "VX-9")
                                      .Set("dhcp", "on")
                                      .Set("https_enabled", "yes")
                                      .Set("https_scheme", "https")
                                      .Set("https_port", "8443")));

    const auto lines = RunProgram(net, {"--list", "--timeout", "2"});
    EXPECT_EQ(lines.exit_code, 0) << lines.Describe();
    EXPECT_EQ(Lines(lines.out),
              (std::vector<std::string>{"alpha door\t10.77.0.12\t8080\t02-53-4D-00-00-0C",
                                        "Bravo \"yard\", west\t10.77.0.13\t80\t02-53-4D-00-00-0D",
                                        "Charlie gate\t10.77.0.11\t80\t02-53-4D-00-00-0B"}))
        << lines.Describe();
    EXPECT_EQ(lines.err, "");
    EXPECT_EQ(LinkLocalAddresses(net), "") << "the temporary address outlived the search";

    const auto json = RunProgram(net, {"--list", "--json", "--timeout=2"});
    EXPECT_EQ(json.exit_code, 0) << json.Describe();
    const std::vector<std::string> objects = testnet::JsonArray(json.out);
    ASSERT_EQ(objects.size(), 3u) << json.out;
    testnet::ExpectTheThreeListedCameras(objects);

    const auto csv = RunProgram(net, {"--list", "--csv", "--timeout", "2"});
    EXPECT_EQ(csv.exit_code, 0) << csv.Describe();
    const std::vector<std::string> rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 4u) << csv.out;
    EXPECT_EQ(rows[0].rfind("title,model,ip,", 0), 0u) << rows[0];
    EXPECT_EQ(rows[2].rfind("\"Bravo \"\"yard\"\", west\",VX-9,10.77.0.13,", 0), 0u) << rows[2];
}

// A site with a thousand cameras on one segment, far more than the window's table holds: every
// one of them is listed.
TEST_F(CommandLineList, ListsABurstBeyondTheWindowsTable) {
    testnet::TestNet net;
    const int burst = net.AddCamera(testnet::CameraOptions()
                                        .Address("10.77.0.20/16")
                                        .Mac("02:53:4d:10:00:00")
                                        .Set("title", "Burst"));
    net.StartCamsim(burst, {"--burst", "1000"});

    const auto run = RunProgram(net, {"--list", "--timeout", "4"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines.size(), 1000u) << run.err;
    std::set<std::string> titles;
    for (const std::string& line : lines)
        titles.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(titles.size(), 1000u);
    EXPECT_TRUE(titles.count("Burst 1") && titles.count("Burst 1000"));
}

TEST_F(CommandLineList, NothingFoundEndsWithStatusOneAndSaysWhatItSaw) {
    const struct {
        const char* name;
        std::string hostAddress;
        bool strayCamera; // a "camera" whose answers are too short to be replies
        std::vector<std::string> said;
    } rows[] = {
        {"nobody answers",
         "10.77.0.1/24",
         false,
         {"No camera found.", "The request was broadcast on: eth0.", "Nothing at all came back."}},
        {"no address on the host",
         "",
         false,
         {"No camera found.", "No network interface is up with an IPv4 address"}},
        {"only stray datagrams",
         "10.77.0.1/24",
         true,
         {"No camera found.", "datagram(s) arrived that were not a camera's reply."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testnet::TestNetOptions options;
        options.host_address = row.hostAddress;
        testnet::TestNet net(options);
        if (row.strayCamera)
            net.StartCamsim(net.AddCamera(
                testnet::CameraOptions().Address("10.77.0.30/24").Set("short", "40")));

        const auto json = RunProgram(net, {"--list", "--json", "--timeout", "1"});
        EXPECT_EQ(json.exit_code, 1) << json.Describe();
        EXPECT_EQ(json.out, "[]\n") << "still a document a script can read";
        for (const std::string& text : row.said)
            EXPECT_NE(json.err.find(text), std::string::npos) << text << "\n" << json.err;
        EXPECT_EQ(LinkLocalAddresses(net), "");
    }
}

// A host with no interface besides loopback (a fresh network namespace of its own, loopback up
// or down): the search says so in this system's terms, and standard output stays the document.
TEST_F(CommandLineList, AHostWithOnlyLoopbackIsExplainedInLinuxTerms) {
    const struct {
        const char* name;
        const char* loopback;
    } rows[] = {{"loopback up", "up"}, {"loopback down", "down"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto run = testnet::RunCommand(
            {"unshare", "--net", "sh", "-c",
             std::string("ip link set lo ") + row.loopback +
                 " && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$0\" --list "
                 "--json --timeout 1",
             SEEKMARK_PROGRAM},
            60s);
        EXPECT_EQ(run.exit_code, 1) << run.Describe();
        EXPECT_EQ(run.out, "[]\n") << run.Describe();
        // First and alone at the top: what happened (a firewall note may follow).
        const std::string said = "No camera found.\nNo network interface is up with an IPv4 "
                                 "address: the request went nowhere.\n";
        EXPECT_EQ(run.err.substr(0, said.size()), said) << run.Describe();
    }
}

TEST_F(CommandLineList, TheInterfaceOptionLimitsTheBroadcast) {
    testnet::TestNetOptions options;
    options.second_segment = true;
    testnet::TestNet net(options);
    net.StartCamsim(net.AddCamera(
        testnet::CameraOptions().Address("10.77.0.40/24").Set("title", "First segment")));
    net.StartCamsim(net.AddCamera(
        testnet::CameraOptions().Address("10.78.0.40/24").Segment(1).Set("title", "Second one")));

    const struct {
        std::vector<std::string> interface;
        std::vector<std::string> titles;
    } rows[] = {
        {{}, {"First segment", "Second one"}},
        {{"--interface", "eth0"}, {"First segment"}},
        {{"--interface=eth1"}, {"Second one"}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> arguments = {"--list", "--timeout", "2"};
        arguments.insert(arguments.end(), row.interface.begin(), row.interface.end());
        const auto run = RunProgram(net, arguments);
        EXPECT_EQ(run.exit_code, 0) << run.Describe();
        std::vector<std::string> titles;
        for (const std::string& line : Lines(run.out))
            titles.push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(titles, row.titles) << run.Describe();
    }
}

// Usage and system errors end with status 2 and one line on standard error; help, version and
// the missing display need no network, but run in the namespace all the same, since a mistake
// here would open the window and search.
TEST_F(CommandLineList, UsageErrorsHelpVersionAndNoDisplay) {
    testnet::TestNet net;
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out; // the start of standard output
        std::string err; // the start of standard error
        bool oneErrorLine;
    } rows[] = {
        {{"--list", "--bogus"}, 2, "", "Seekmark: unknown argument '--bogus'", true},
        {{"--list", "--json", "--csv"}, 2, "", "Seekmark: --json and --csv exclude", true},
        {{"--list", "--timeout", "0"}, 2, "", "Seekmark: --timeout takes whole seconds", true},
        {{"--list", "--interface", "nosuch0"}, 2, "", "Seekmark: no interface 'nosuch0'", true},
        {{"--help"}, 0, "Usage: Seekmark ", "", false},
        {{"--version"}, 0, "Seekmark ", "", false},
        {{}, 2, "", "Seekmark: no display to open the window on", false},
    };
    for (const auto& row : rows) {
        const auto run = RunProgram(net, row.arguments);
        EXPECT_EQ(run.exit_code, row.status) << run.Describe();
        EXPECT_EQ(run.out.substr(0, row.out.size()), row.out) << run.Describe();
        EXPECT_EQ(run.err.substr(0, row.err.size()), row.err) << run.Describe();
        if (row.oneErrorLine)
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.Describe();
    }
    const auto noDisplay = RunProgram(net, {});
    EXPECT_NE(noDisplay.err.find("--list"), std::string::npos) << "says how to use it";
    EXPECT_EQ(LinkLocalAddresses(net), "") << "nothing of the window ran";
}

} // namespace
} // namespace seekmark
