// Batch set-up through the command line, run as built inside the host namespace of a test
// network: cameras fresh from the box that share one factory address each end at their planned
// address and are verified by the follow-up search; a camera that ignores the set packet is not
// taken; a wrong password is reported for its camera alone; a dry run refuses a planned address
// something answers for and sends nothing, nor does a plan with a malformed line (the cameras'
// journals show it; the dry run's check is shared with the Windows build, cli_batch_checks.h);
// --set takes a form-post camera; a new password is reported done only once a login with it is
// accepted at the camera's new address.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <signal.h>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "camhttp/digest.h"
#include "camhttp/http_requests.h"
#include "tests/e2e/cli_batch_checks.h"
#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
using testnet::CameraOptions;
using testnet::FactoryCamera;
using testnet::JsonField;
using testnet::LanSetResults;
using testnet::RowField;

// The program with `arguments`, after the command `wrapper` when one is given (it runs the rest).
testnet::CommandResult RunProgram(const testnet::TestNet& net,
                                  const std::vector<std::string>& arguments,
                                  std::vector<std::string> wrapper = {}) {
    std::vector<std::string> argv = std::move(wrapper);
    for (const char* word : {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                             "QT_QPA_PLATFORM", SEEKMARK_PROGRAM})
        argv.push_back(word);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return net.RunInHostCommand(argv, 120s);
}

// Whether the journal at `path` has a line of `kind`. Reads the file itself: it runs beside the
// test's thread, which owns the TestNet.
bool JournalHasKind(const std::filesystem::path& path, std::string_view kind) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (JsonField(line, "kind") == kind)
            return true;
    return false;
}

// The program with `arguments`, sent SIGINT as soon as `when` holds (asked every 20 ms while the
// program runs); it is never sent one when `when` does not hold before it ends.
testnet::CommandResult RunProgramInterruptedWhen(const testnet::TestNet& net,
                                                 const std::vector<std::string>& arguments,
                                                 const std::function<bool()>& when) {
    // The shell writes its process id and becomes `env`, which becomes the program.
    const std::filesystem::path pidFile = net.TempDir() / "program.pid";
    std::filesystem::remove(pidFile);
    std::atomic<bool> ended{false};
    std::thread interrupter([&] {
        while (!ended) {
            if (when()) {
                pid_t pid = 0;
                std::ifstream(pidFile) >> pid;
                if (pid > 0)
                    ::kill(pid, SIGINT);
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    testnet::CommandResult run = RunProgram(
        net, arguments, {"sh", "-c", "echo $$ > \"$0\" && exec \"$@\"", pidFile.string()});
    ended = true;
    interrupter.join();
    return run;
}

std::string WriteFile(const testnet::TestNet& net, const std::string& name,
                      const std::string& text) {
    const auto path = net.TempDir() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

using CommandLineBatch = testnet::NetworkTest;

TEST_F(CommandLineBatch, ABatchOfCamerasSharingOneAddressEndsVerifiedEachAtItsOwn) {
    testnet::TestNet net;
    const int a = FactoryCamera(net, "02:53:4d:00:01:01", "Fresh A");
    const int b = FactoryCamera(net, "02:53:4d:00:01:02", "Fresh B");
    const int c = FactoryCamera(net, "02:53:4d:00:01:03", "Fresh C"); // given a wrong password
    const int d = net.AddCamera(CameraOptions()
                                    .Address("10.77.0.30/24")
                                    .Mac("02:53:4d:00:01:04")
                                    .Set("title", "Deaf D")
                                    .Set("password", "sorel")
                                    .Set("ignore_lan_set", "yes"));
    for (int cam : {a, b, c, d})
        net.StartCamsim(cam);

    const std::string plan =
        WriteFile(net, "plan.csv",
                  "mac,mode,ip,mask,gateway,dns1,dns2,user,password\n"
                  "02-53-4D-00-01-01,static,10.77.0.101,255.255.255.0,10.77.0.254,,10.77.0.53,,\n"
                  "02-53-4D-00-01-02,static,10.77.0.102,255.255.255.0,10.77.0.254,,,,\n"
                  "02-53-4D-00-01-03,static,10.77.0.103,255.255.255.0,10.77.0.254,,,admin,wrong\n"
                  "02-53-4D-00-01-04,static,10.77.0.104,255.255.255.0,10.77.0.254,,,,\n");
    const std::string password = WriteFile(net, "password", "sorel\n");

    const auto run =
        RunProgram(net, {"--apply", plan, "--password-file", password, "--json", "--timeout", "2"});
    EXPECT_EQ(run.exit_code, 1) << run.Describe();
    const auto rows = testnet::BatchRowsByMac(run.out);
    ASSERT_EQ(rows.size(), 4u) << run.Describe();

    EXPECT_EQ(RowField(rows, "02-53-4D-00-01-01", "status"), "done") << run.out;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-01-01", "current_ip"), "192.168.1.168");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-01-01", "ip"), "10.77.0.101");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-01-02", "status"), "done") << run.out;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-01-03", "status"), "not taken") << run.out;
    EXPECT_NE(RowField(rows, "02-53-4D-00-01-03", "detail").find("192.168.1.168"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(RowField(rows, "02-53-4D-00-01-04", "status"), "not taken") << run.out;
    EXPECT_NE(RowField(rows, "02-53-4D-00-01-04", "detail").find("10.77.0.30"), std::string::npos)
        << run.out;

    // Each camera was sent its settings exactly once: no retry.
    EXPECT_EQ(LanSetResults(net, a), std::vector<std::string>{"accepted"});
    EXPECT_EQ(LanSetResults(net, b), std::vector<std::string>{"accepted"});
    EXPECT_EQ(LanSetResults(net, c), std::vector<std::string>{"refused: wrong password"});
    EXPECT_EQ(LanSetResults(net, d), std::vector<std::string>{"ignored: ignore_lan_set"});
    // DNS1 was kept as the camera reported it, DNS2 set as planned.
    const auto packets = net.JournalEntries(a, "lan_set");
    const auto toA = std::find_if(packets.begin(), packets.end(), [](const std::string& e) {
        return JsonField(e, "result").value_or("") == "accepted";
    });
    ASSERT_NE(toA, packets.end());
    EXPECT_EQ(JsonField(*toA, "dns2"), "10.77.0.53");
    EXPECT_EQ(JsonField(*toA, "user"), "admin");
    EXPECT_EQ(JsonField(*toA, "password"), "sorel");

    // A search of its own finds them where the report says.
    const auto list = RunProgram(net, {"--list", "--json", "--timeout", "2"});
    std::map<std::string, std::string> listed;
    for (const std::string& camera : testnet::JsonArray(list.out))
        listed[JsonField(camera, "mac").value_or("?")] = JsonField(camera, "ip").value_or("?");
    EXPECT_EQ(listed["02-53-4D-00-01-01"], "10.77.0.101") << list.Describe();
    EXPECT_EQ(listed["02-53-4D-00-01-02"], "10.77.0.102");
    EXPECT_EQ(listed["02-53-4D-00-01-03"], "192.168.1.168");
    EXPECT_EQ(listed["02-53-4D-00-01-04"], "10.77.0.30");
}

// The dry run checks every row of a plan, probes the planned fixed addresses (one something
// answers for is refused, a free one is ready as probed) and sends nothing; a plan with a
// malformed line sends nothing either.
TEST_F(CommandLineBatch, DryRunAndMalformedPlanSendNothing) {
    testnet::TestNet net;
    const testnet::DryRunCameras cams = testnet::BuildDryRunNetwork(net);
    const std::string password = WriteFile(net, "password", "sorel");

    const std::string plan = WriteFile(net, "plan.json", testnet::kDryRunPlan);
    const auto dry = RunProgram(net, {"--apply", plan, "--dry-run", "--json", "--password-file",
                                      password, "--timeout", "2"});
    EXPECT_EQ(dry.exit_code, 1) << dry.Describe();
    const auto rows = testnet::BatchRowsByMac(dry.out);
    testnet::ExpectTheDryRunRows(rows, dry.Describe());
    testnet::ExpectTheProbedRows(rows, dry.Describe());

    const std::string malformed =
        WriteFile(net, "bad.csv",
                  "mac,mode,ip,mask,gateway,dns1,dns2\n"
                  "02-53-4D-00-02-01,static,10.77.0.111,255.255.255.0,10.77.0.254,,\n"
                  "02-53-4D-00-02-02,static,10.77.0.112,255.255.255.0,,,\n");
    const auto bad = RunProgram(net, {"--apply", malformed, "--password-file", password});
    EXPECT_EQ(bad.exit_code, 2) << bad.Describe();
    EXPECT_NE(bad.err.find("line 3: gateway"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");

    // Neither run sent a set packet or a form post to any camera.
    testnet::ExpectNothingSent(net, cams.All());
}

// A password file or plan is read only as a regular file itself: a link to any file is refused
// before anything is sent. One that other users can read is taken with a warning naming it; the
// password shows nowhere.
TEST_F(CommandLineBatch, OnlyARegularFileIsReadForPasswordsAndOneOthersCanReadIsNamed) {
    testnet::TestNet net;
    const auto link = net.TempDir() / "password-link";
    std::filesystem::create_symlink("/etc/hostname", link);
    const std::string set[] = {"--set",     "02-53-4D-00-06-01", "--dhcp",
                               "--dry-run", "--timeout",         "1"};
    std::vector<std::string> args(std::begin(set), std::end(set));
    args.insert(args.end(), {"--password-file", link.string()});
    const auto linked = RunProgram(net, args);
    EXPECT_EQ(linked.exit_code, 2) << linked.Describe();
    EXPECT_NE(linked.err.find(link.string() + ": not a regular file"), std::string::npos)
        << linked.Describe();

    const std::string plan = WriteFile(net, "plan.csv",
                                       "mac,mode,ip,mask,gateway,dns1,dns2,user,password\n"
                                       "02-53-4D-00-06-01,dhcp,,,,,,admin,sorel-secret\n");
    std::filesystem::create_symlink(plan, net.TempDir() / "plan-link.csv");
    const auto linkedPlan = RunProgram(net, {"--apply", (net.TempDir() / "plan-link.csv").string(),
                                             "--dry-run", "--timeout", "1"});
    EXPECT_EQ(linkedPlan.exit_code, 2) << linkedPlan.Describe();
    EXPECT_NE(linkedPlan.err.find("not a regular file; nothing was sent"), std::string::npos)
        << linkedPlan.Describe();

    const std::string open = WriteFile(net, "password", "sorel-secret");
    std::filesystem::permissions(open, std::filesystem::perms(0644));
    args = std::vector<std::string>(std::begin(set), std::end(set));
    args.insert(args.end(), {"--password-file", open});
    for (const auto& run : {RunProgram(net, args),
                            RunProgram(net, {"--apply", plan, "--dry-run", "--timeout", "1"})}) {
        EXPECT_EQ(run.exit_code, 1) << run.Describe(); // the camera is not found
        EXPECT_NE(run.err.find("warning: "), std::string::npos) << run.Describe();
        EXPECT_NE(run.err.find(" can be read by other users"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("sorel-secret"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("sorel-secret"), std::string::npos) << run.out;
    }
    std::filesystem::permissions(open, std::filesystem::perms(0600));
    const auto mine = RunProgram(net, args);
    EXPECT_EQ(mine.err.find("warning: "), std::string::npos) << mine.Describe();
}

// An interrupt in the cameras' wait after sending ends the run before the follow-up search, and
// the report still comes: the camera that was sent its settings is "sent, not confirmed", never
// done, with the reason.
TEST_F(CommandLineBatch, AnInterruptAfterSendingLeavesTheCameraSentNotConfirmed) {
    testnet::TestNet net;
    const int cam = net.AddCamera(CameraOptions()
                                      .Address("10.77.0.30/24")
                                      .Mac("02:53:4d:00:05:01")
                                      .Set("title", "Own E")
                                      .Set("password", "sorel"));
    net.StartCamsim(cam);
    const std::string password = WriteFile(net, "password", "sorel");

    // The interrupt comes once the camera's journal shows the set packet: the program is then in
    // its wait after sending (8 s), before the follow-up search.
    const std::filesystem::path journal = net.JournalPath(cam);
    const auto run = RunProgramInterruptedWhen(
        net,
        {"--set", "02-53-4D-00-05-01", "--ip", "10.77.0.101", "--mask", "255.255.255.0",
         "--gateway", "10.77.0.254", "--password-file", password, "--json", "--timeout", "1"},
        [&] { return JournalHasKind(journal, "lan_set"); });
    ASSERT_EQ(LanSetResults(net, cam), std::vector<std::string>{"accepted"}) << run.Describe();
    EXPECT_NE(run.exit_code, 0) << run.Describe();
    const auto rows = testnet::BatchRowsByMac(run.out);
    EXPECT_EQ(RowField(rows, "02-53-4D-00-05-01", "status"), "sent, not confirmed")
        << run.Describe();
    EXPECT_EQ(RowField(rows, "02-53-4D-00-05-01", "detail"),
              "interrupted before the follow-up search ended");
}

TEST_F(CommandLineBatch, SetTakesAFormPostCameraAndReportsAWrongPasswordBeforeSending) {
    testnet::TestNet net;
    const int f = net.AddCamera(CameraOptions()
                                    .Address("10.77.0.40/24")
                                    .Mac("02:53:4d:00:03:01")
                                    .Set("title", "Form F")
                                    .Set("info_version", "10")
                                    .Set("password", "sorel"));
    net.StartCamsim(f);
    const std::string wrong = WriteFile(net, "wrong", "sorrel\n");
    const std::string right = WriteFile(net, "right", "sorel\n");
    const std::vector<std::string> set = {
        "--set",         "02-53-4D-00-03-01", "--ip",        "10.77.0.140", "--mask",
        "255.255.255.0", "--gateway",         "10.77.0.254", "--timeout",   "2"};

    // The camera has an address of its own: the login is checked over HTTP before anything
    // is sent, and the wrong password is reported for it.
    std::vector<std::string> withWrong = set;
    withWrong.insert(withWrong.end(), {"--password-file", wrong});
    const auto refused = RunProgram(net, withWrong);
    EXPECT_EQ(refused.exit_code, 1) << refused.Describe();
    EXPECT_NE(refused.out.find("refused\tPassword is incorrect"), std::string::npos)
        << refused.Describe();

    std::vector<std::string> withRight = set;
    withRight.insert(withRight.end(), {"--password-file", right});
    const auto done = RunProgram(net, withRight);
    EXPECT_EQ(done.exit_code, 0) << done.Describe();
    EXPECT_NE(done.out.find("10.77.0.140\tdone"), std::string::npos) << done.Describe();
    const auto posts = net.WaitForJournal(f, "\"action\":\"config_mng\"", 1);
    ASSERT_EQ(posts.size(), 1u); // the refused run sent nothing
    EXPECT_EQ(JsonField(posts[0], "result").value_or(""), "accepted") << posts[0];
}

// A form-post camera on a subnet the host has no route to, reached through its link-local
// address: the dry run tries it where Apply will send the form, so "ready" is followed by
// "done", the form reaching the camera once; a camera that takes no connection anywhere is
// refused in the dry run and by Apply alike, with nothing sent.
TEST_F(CommandLineBatch, TheDryRunTriesAFormPostCameraWhereApplySendsIt) {
    testnet::TestNet net;
    const int away = net.AddCamera(CameraOptions()
                                       .Address("192.168.20.30/24")
                                       .LinkLocal("169.254.77.30")
                                       .Mac("02:53:4d:00:04:01")
                                       .Set("title", "Office 2nd floor")
                                       .Set("info_version", "10")
                                       .Set("header_version", "02")
                                       .Set("password", "sorel"));
    net.StartCamsim(away);
    const std::string password = WriteFile(net, "password", "sorel\n");
    const std::vector<std::string> set = {"--set",
                                          "02-53-4D-00-04-01",
                                          "--ip",
                                          "10.77.0.141",
                                          "--mask",
                                          "255.255.255.0",
                                          "--gateway",
                                          "10.77.0.254",
                                          "--password-file",
                                          password,
                                          "--timeout",
                                          "2"};

    std::vector<std::string> dryRun = set;
    dryRun.push_back("--dry-run");
    const auto checked = RunProgram(net, dryRun);
    EXPECT_EQ(checked.exit_code, 0) << checked.Describe();
    EXPECT_NE(checked.out.find("\tready"), std::string::npos) << checked.Describe();
    for (const std::string& request : net.JournalEntries(away, "http"))
        EXPECT_EQ(request.find("\"action\":\"config_mng\""), std::string::npos)
            << "the dry run sent nothing: " << request;

    const auto applied = RunProgram(net, set);
    EXPECT_EQ(applied.exit_code, 0) << applied.Describe();
    EXPECT_NE(applied.out.find("10.77.0.141\tdone"), std::string::npos) << applied.Describe();
    const auto posts = net.WaitForJournal(away, "\"action\":\"config_mng\"", 1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(JsonField(posts[0], "result").value_or(""), "accepted") << posts[0];
    // The temporary address that reached it went with the run.
    EXPECT_EQ(net.RunInHostCommand({"sh", "-c", "ip -4 -o addr show | grep 169.254 || true"}).out,
              "");
}

// A camera whose answer names an address that only a router leads to is sent no password, by the
// dry run's check neither: whatever answers there (the router itself, here) hears no login, and
// each row says why. A web-form camera so placed is refused; a set-packet camera (its packet goes
// out on the link itself) stays ready, its password not checked.
TEST_F(CommandLineBatch, NoPasswordGoesThroughARouter) {
    testnet::TestNetOptions options;
    options.host_gateway = "10.77.0.254";
    testnet::TestNet net(options);
    // The router answers for both far addresses and runs a web server that notes every request.
    const int router = net.AddCamera(CameraOptions()
                                         .Address("10.77.0.254/24")
                                         .Mac("02:53:4d:00:07:fe")
                                         .Set("title", "Router")
                                         .Set("password", "sorel"));
    for (const char* far : {"192.0.2.50/32", "192.0.2.51/32"}) {
        const auto added = testnet::RunCommandIn(net.CameraNamespace(router),
                                                 {"ip", "addr", "add", far, "dev", "lo"});
        ASSERT_TRUE(added.Ok()) << added.Describe();
    }
    const int packet = net.AddCamera(CameraOptions()
                                         .Address("192.0.2.50/24")
                                         .Mac("02:53:4d:00:07:01")
                                         .Set("title", "Far P")
                                         .Set("password", "sorel"));
    const int form = net.AddCamera(CameraOptions()
                                       .Address("192.0.2.51/24")
                                       .Mac("02:53:4d:00:07:02")
                                       .Set("title", "Far F")
                                       .Set("info_version", "10")
                                       .Set("password", "sorel"));
    for (int cam : {router, packet, form})
        net.StartCamsim(cam);
    const std::string password = WriteFile(net, "password", "sorel\n");
    std::filesystem::permissions(password, std::filesystem::perms(0600));
    const std::string plan = WriteFile(net, "plan.csv",
                                       "mac,mode,ip,mask,gateway,dns1,dns2\n"
                                       "02-53-4D-00-07-01,dhcp,,,,,\n"
                                       "02-53-4D-00-07-02,dhcp,,,,,\n");

    const auto dry = RunProgram(net, {"--apply", plan, "--dry-run", "--json", "--password-file",
                                      password, "--timeout", "2"});
    const auto rows = testnet::BatchRowsByMac(dry.out);
    EXPECT_EQ(RowField(rows, "02-53-4D-00-07-01", "status"), "ready") << dry.Describe();
    EXPECT_EQ(RowField(rows, "02-53-4D-00-07-01", "detail"),
              "password not checked: the camera is reached only through a router");
    EXPECT_EQ(RowField(rows, "02-53-4D-00-07-02", "status"), "refused") << dry.Describe();
    EXPECT_EQ(RowField(rows, "02-53-4D-00-07-02", "detail"),
              "reached only through a router: no password is sent to it");
    EXPECT_EQ(net.JournalEntries(router, "http"), std::vector<std::string>{})
        << "a login went through the router";
}

// The status line of the camera's answer to a Digest login at `ip`.
std::string LoginStatus(const testnet::TestNet& net, const std::string& ip,
                        const std::string& password) {
    const auto request = BuildDigestRequest("admin", password,
                                            "/param.cgi?action=list&group=Network.Bonjour.Enabled",
                                            RandomClientNonce());
    if (!request)
        return "request not built";
    const std::string reply = net.TcpExchangeFromHost(ip, 80, *request);
    return reply.substr(0, reply.find("\r\n"));
}

TEST_F(CommandLineBatch, ANewPasswordIsDoneOnceALoginWithItIsAcceptedAtTheNewAddress) {
    testnet::TestNet net;
    const int a = FactoryCamera(net, "02:53:4d:00:04:01", "Fresh A");
    const int b = FactoryCamera(net, "02:53:4d:00:04:02", "Fresh B");
    for (int cam : {a, b})
        net.StartCamsim(cam);
    const std::string plan =
        WriteFile(net, "plan.csv",
                  "mac,mode,ip,mask,gateway,dns1,dns2\n"
                  "02-53-4D-00-04-01,static,10.77.0.121,255.255.255.0,10.77.0.254,,\n"
                  "02-53-4D-00-04-02,static,10.77.0.122,255.255.255.0,10.77.0.254,,\n");
    const std::string password = WriteFile(net, "password", "sorel\n");
    const std::string fresh = WriteFile(net, "new-password", "n3w-pass\n");

    const auto run = RunProgram(net, {"--apply", plan, "--password-file", password,
                                      "--new-password-file", fresh, "--json", "--timeout", "2"});
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    const auto rows = testnet::BatchRowsByMac(run.out);
    ASSERT_EQ(rows.size(), 2u) << run.Describe();
    // The program's own login with the new password reached each camera at its new address (the
    // dry run asked none: the cameras shared one address then).
    for (int cam : {a, b}) {
        EXPECT_EQ(LanSetResults(net, cam), std::vector<std::string>{"accepted"});
        bool loggedIn = false;
        for (const std::string& entry : net.JournalEntries(cam, "http"))
            loggedIn = loggedIn || JsonField(entry, "verified").value_or("") == "true";
        EXPECT_TRUE(loggedIn) << "camera " << cam;
    }
    for (const auto& [mac, ip] : {std::pair{"02-53-4D-00-04-01", "10.77.0.121"},
                                  std::pair{"02-53-4D-00-04-02", "10.77.0.122"}}) {
        SCOPED_TRACE(mac);
        EXPECT_EQ(RowField(rows, mac, "status"), "done") << run.out;
        EXPECT_EQ(RowField(rows, mac, "new_password"), "yes") << run.out;
        EXPECT_EQ(RowField(rows, mac, "ip"), ip);
        // The camera's web server now takes the new password and no longer the old one.
        EXPECT_EQ(LoginStatus(net, ip, "n3w-pass"), "HTTP/1.1 200 OK");
        EXPECT_EQ(LoginStatus(net, ip, "sorel"), "HTTP/1.1 401 Unauthorized");
    }
}

} // namespace
} // namespace seekmark
