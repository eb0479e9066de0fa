// The network helper against a real kernel, in the test network's host namespace: started as the
// program starts it (one end of a socket pair as its standard input) and sent requests, hostile
// ones first. It runs as root here, so every refusal comes from its own checks, not from a
// missing capability. The program's side of it is in test_hostnet_e2e.cpp and
// test_program_e2e.cpp.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/if_ether.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_network.h"
#include "platform/nethelper_protocol.h"
#include "tests/e2e/capable_copy.h"
#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace {

using namespace seekmark;
using namespace seekmark::testnet;

std::string HelperPath() {
    return (std::filesystem::path(SEEKMARK_PROGRAM).parent_path() / "seekmark-nethelper").string();
}

// The helper copied where every user can reach it, with the package's capabilities.
class CapableHelper : public CapableCopy {
public:
    CapableHelper() : CapableCopy("seekmark-helper-", {HelperPath()}) {}
    std::string Path() const { return CapableCopy::Path("seekmark-nethelper"); }
};

// Two ordinary local users, with no account beyond their numbers.
constexpr uid_t kUserA = 64101;
constexpr uid_t kUserB = 64102;

// Becomes user `uid` (its group of the same number, no other groups): in a child just forked.
void BecomeUser(uid_t uid) {
    if (uid == 0)
        return;
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
        setresuid(uid, uid, uid) != 0)
        _exit(126);
}

// One helper, started inside the host namespace, as the program starts it: as root from the
// build, or as user `uid` from the copy at `path` (a CapableHelper's), so that its powers are
// the file's capabilities.
class Helper {
public:
    explicit Helper(const TestNet& net, uid_t uid = 0, const std::string& path = HelperPath()) {
        if (!std::filesystem::exists(path))
            throw std::runtime_error("seekmark-nethelper is not at " + path);
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            throw std::runtime_error("socketpair");
        net.RunInHost([&] {
            char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
            char* envp[] = {nullptr};
            pid_ = fork();
            if (pid_ == 0) {
                BecomeUser(uid);
                if (dup2(pair[1], STDIN_FILENO) < 0)
                    _exit(126);
                execve(path.c_str(), argv, envp);
                _exit(127);
            }
            if (pid_ < 0)
                throw std::runtime_error("cannot start the helper");
        });
        close(pair[1]);
        fd_ = pair[0];
    }
    ~Helper() {
        Close();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    std::string Ask(const std::string& message) {
        if (!Send(message))
            return "<send failed>";
        return Receive();
    }
    bool Send(const std::string& message) {
        return send(fd_, message.data(), message.size(), MSG_NOSIGNAL) >= 0;
    }
    std::string Receive() {
        char buffer[nethelper::kMaxMessage + 1];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "<no answer>";
    }

    // As when the program ends: the helper sees its end and leaves. Returns its exit status.
    int Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        if (pid_ <= 0)
            return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t Pid() const { return pid_; }

    // As when it is killed with the program.
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        Close();
    }

private:
    int fd_ = -1;
    pid_t pid_ = -1;
};

// Every IPv4 address in the host namespace as "<address>/<prefix> <label>".
std::set<std::string> Addresses(const TestNet& net) {
    const auto listing = net.RunInHostCommand({"ip", "-4", "-o", "addr", "show"});
    if (!listing.Ok())
        throw std::runtime_error(listing.Describe());
    std::set<std::string> addresses;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, cidr;
        while (words >> word && word != "inet") {
        }
        words >> cidr;
        std::string label;
        // The label is the word that ends with the backslash before the lifetimes.
        while (words >> word) {
            if (word.back() == '\\') {
                label = word.substr(0, word.size() - 1);
                break;
            }
        }
        addresses.insert(cidr + " " + label);
    }
    return addresses;
}

std::string R(int error) {
    return "R " + std::to_string(error);
}

using NetHelperE2eTest = NetworkTest;

TEST_F(NetHelperE2eTest, RefusesWhatIsNotOursToAskAndChangesNothing) {
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    // An administrator's own link-local address, without our mark.
    ASSERT_TRUE(net.RunInHostCommand({"ip", "addr", "add", "169.254.9.9/16", "dev", "eth0"}).Ok());
    const auto before = Addresses(net);

    Helper helper(net);
    const struct {
        const char* name;
        std::string request;
        std::string answer;
    } cases[] = {
        {"an ordinary address", "ADD " + eth0 + " 10.77.0.50", R(EINVAL)},
        {"the host's own address", "DEL " + eth0 + " 10.77.0.1", R(EINVAL)},
        {"a link-local address without our mark", "DEL " + eth0 + " 169.254.9.9", R(EINVAL)},
        {"an interface that does not exist", "ADD 99999 169.254.3.3", R(ENODEV)},
        {"loopback", "ADD 1 169.254.3.3", R(EINVAL)},
        {"a second link-local address", "ADD " + eth0 + " 169.254.3.3", R(EEXIST)},
        {"a probe asking as somebody else", "ARP " + eth0 + " 10.77.0.20 10.77.0.77",
         R(EADDRNOTAVAIL)},
        {"a probe of the broadcast address", "ARP " + eth0 + " 255.255.255.255 0.0.0.0", R(EINVAL)},
        {"an echo to the broadcast address", "ECHO 255.255.255.255 1000 -", R(EINVAL)},
        {"an echo to the subnet's broadcast", "ECHO 10.77.0.255 1000 -", "E 1 0 13"},
        {"an unknown verb", "SET eth0 up", R(EINVAL)},
        {"a message too long",
         "ADD " + eth0 + " 169.254.3.3" + std::string(nethelper::kMaxMessage, ' '), R(EINVAL)},
        {"bytes that are no text", std::string("\0\xff\x01", 3), R(EINVAL)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helper.Ask(c.request), c.answer) << c.name;
    // Still there and still answering what is allowed.
    EXPECT_EQ(helper.Ask("ARP " + eth0 + " 10.77.0.20 10.77.0.1"), R(0));
    EXPECT_EQ(helper.Ask("ECHO 10.77.0.20 1000 4461"), "E 1 1 0");
    EXPECT_EQ(helper.Close(), 0);
    EXPECT_EQ(Addresses(net), before);
}

TEST_F(NetHelperE2eTest, HoldsOneMarkedAddressAndRemovesItWhenTheProgramGoes) {
    TestNet net;
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    const auto before = Addresses(net);

    Helper helper(net);
    EXPECT_EQ(helper.Ask("ADD " + eth0 + " 169.254.3.3"), R(0));
    auto with = before;
    with.insert("169.254.3.3/16 eth0:sm");
    EXPECT_EQ(Addresses(net), with);
    EXPECT_EQ(helper.Ask("ADD " + eth0 + " 169.254.4.4"), R(EBUSY)) << "one at a time";
    EXPECT_EQ(helper.Close(), 0);
    EXPECT_EQ(Addresses(net), before) << "the helper's address outlived the program";

    Helper again(net);
    EXPECT_EQ(again.Ask("ADD " + eth0 + " 169.254.5.5"), R(0));
    EXPECT_EQ(again.Ask("DEL " + eth0 + " 169.254.5.5"), R(0));
    EXPECT_EQ(again.Ask("DEL " + eth0 + " 169.254.5.5"), R(EADDRNOTAVAIL));
    EXPECT_EQ(Addresses(net), before);
}

// An address is added only after the helper's own probe found nobody holding it on that link,
// and never the metadata service's.
TEST_F(NetHelperE2eTest, AddsOnlyAnAddressNobodyOnTheLinkAnswersFor) {
    TestNet net;
    net.AddCamera(CameraOptions().LinkLocal("169.254.7.7"));
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    const auto before = Addresses(net);

    Helper helper(net);
    const struct {
        const char* name;
        std::string request;
        std::string answer;
    } refused[] = {
        {"a camera's address", "ADD " + eth0 + " 169.254.7.7", R(EADDRINUSE)},
        {"the metadata service's address", "ADD " + eth0 + " 169.254.169.254", R(EINVAL)},
    };
    for (const auto& c : refused)
        EXPECT_EQ(helper.Ask(c.request), c.answer) << c.name;
    EXPECT_EQ(Addresses(net), before);
    EXPECT_EQ(helper.Ask("ADD " + eth0 + " 169.254.7.8"), R(0)) << "a free neighbour";
    EXPECT_EQ(helper.Close(), 0);
}

// Helpers asked at once: the check for a link-local address and the add are one step across
// them, so one address is added and every other helper is told there is one.
TEST_F(NetHelperE2eTest, OfHelpersAskedAtOnceOnlyOneAdds) {
    TestNet net;
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    const auto before = Addresses(net);

    constexpr int kHelpers = 40;
    std::vector<std::unique_ptr<Helper>> helpers;
    for (int i = 0; i < kHelpers; ++i)
        helpers.push_back(std::make_unique<Helper>(net));
    for (int i = 0; i < kHelpers; ++i)
        ASSERT_TRUE(helpers[i]->Send("ADD " + eth0 + " 169.254.20." + std::to_string(i + 1)));
    int added = 0;
    for (const auto& helper : helpers) {
        const std::string answer = helper->Receive();
        if (answer == R(0))
            ++added;
        else
            EXPECT_TRUE(answer == R(EEXIST) || answer == R(EAGAIN)) << answer;
    }
    EXPECT_EQ(added, 1);
    std::size_t aliases = 0;
    for (const auto& address : Addresses(net))
        aliases += address.starts_with("169.254.") ? 1 : 0;
    EXPECT_EQ(aliases, 1u);
    helpers.clear();
    EXPECT_EQ(Addresses(net), before);
}

// The alias's /16 takes no route the host had for the metadata service's address: on a host that
// reaches 169.254.169.254 through its default gateway, an alias on another interface leaves it
// there (a fake service on the alias's link never hears a request), while a camera on that link
// is reached. Whatever the alias added goes with it, when its helper ends and when the next
// start clears up after a killed one.
TEST_F(NetHelperE2eTest, TheAliasMovesNoRouteToTheMetadataService) {
    TestNetOptions options;
    options.second_segment = true;
    options.host_gateway = "10.77.0.254";
    TestNet net(options);
    const int gateway = net.AddCamera(CameraOptions().Address("10.77.0.254/24"));
    const auto service = RunCommandIn(net.CameraNamespace(gateway),
                                      {"ip", "addr", "add", "169.254.169.254/32", "dev", "lo"});
    ASSERT_TRUE(service.Ok()) << service.Describe();
    // Silent to echo requests: only the real service, behind the gateway, answers them.
    const int fake = net.AddCamera(CameraOptions().LinkLocal("169.254.169.254").Segment(1));
    net.SetIcmpEchoIgnored(fake, true);
    net.AddCamera(CameraOptions().LinkLocal("169.254.50.51").Segment(1));
    const std::string eth1 = std::to_string(net.HostInterfaceIndex(1));
    const auto routeToService = [&] {
        return net.RunInHostCommand({"ip", "route", "get", "169.254.169.254"}).out;
    };
    const auto routes = [&] {
        return net.RunInHostCommand({"ip", "-4", "route", "show", "table", "main"}).out +
               net.RunInHostCommand({"ip", "-4", "route", "show", "table", "local"}).out;
    };
    const std::string serviceBefore = routeToService();
    ASSERT_NE(serviceBefore.find("via 10.77.0.254 dev eth0"), std::string::npos) << serviceBefore;
    const std::string before = routes();

    Helper helper(net);
    ASSERT_EQ(helper.Ask("ADD " + eth1 + " 169.254.7.7"), R(0));
    EXPECT_EQ(routeToService(), serviceBefore);
    EXPECT_EQ(helper.Ask("ECHO 169.254.169.254 1000 -"), "E 1 1 0") << "not the real service";
    EXPECT_EQ(helper.Ask("ECHO 169.254.50.51 1000 -"), "E 1 1 0") << "the camera beside the alias";
    EXPECT_EQ(helper.Close(), 0);
    EXPECT_EQ(routes(), before) << "the alias left a route behind";

    Helper killed(net);
    ASSERT_EQ(killed.Ask("ADD " + eth1 + " 169.254.7.8"), R(0));
    killed.Kill();
    EXPECT_EQ(routeToService(), serviceBefore);
    EXPECT_EQ(net.RunInHost([] { return SystemHostNetwork().RemoveUnownedAddresses(); }), 0);
    EXPECT_EQ(routes(), before) << "the clean-up after a killed helper left a route behind";

    // Where the host has no way to the service at all, the alias gives it none.
    ASSERT_TRUE(net.RunInHostCommand({"ip", "route", "del", "default"}).Ok());
    ASSERT_FALSE(net.RunInHostCommand({"ip", "route", "get", "169.254.169.254"}).Ok());
    Helper third(net);
    ASSERT_EQ(third.Ask("ADD " + eth1 + " 169.254.7.9"), R(0));
    EXPECT_FALSE(net.RunInHostCommand({"ip", "route", "get", "169.254.169.254"}).Ok())
        << routeToService();
    EXPECT_EQ(third.Ask("ECHO 169.254.50.51 1000 -"), "E 1 1 0");
}

// Another user's process (nobody's, or `uid`'s), in the test network's host namespace, holding
// listening sockets under the abstract `names`: names the helpers use, taken first. With
// `fillQueues`, every other one with its queue of connections full, so that nobody can ask who
// holds it; with `fillAll`, every one.
class NameSquatter {
public:
    NameSquatter(const TestNet& net, const std::vector<std::string>& names, bool fillQueues = false,
                 uid_t uid = 65534, bool fillAll = false) {
        int ready[2];
        if (pipe(ready) != 0)
            throw std::runtime_error("pipe");
        net.RunInHost([&] {
            pid_ = fork();
            if (pid_ == 0) {
                BecomeUser(uid);
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const std::string& name = names[i];
                    const bool full = fillAll || (fillQueues && i % 2 == 1);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    std::memcpy(address.sun_path + 1, name.data(), name.size());
                    const auto length =
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
                    // Each socket type has names of its own: both taken.
                    const int stream = socket(AF_UNIX, SOCK_STREAM, 0);
                    const int datagram = socket(AF_UNIX, SOCK_DGRAM, 0);
                    if (bind(stream, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
                        listen(stream, full ? 0 : 64) != 0 ||
                        bind(datagram, reinterpret_cast<const sockaddr*>(&address), length) != 0)
                        _exit(1);
                    // A queue of length 0 holds one connection: this one.
                    const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                    if (full &&
                        connect(filler, reinterpret_cast<const sockaddr*>(&address), length) != 0)
                        _exit(1);
                }
                if (write(ready[1], "r", 1) != 1)
                    _exit(1);
                pause();
                _exit(0);
            }
        });
        close(ready[1]);
        char byte = 0;
        ready_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~NameSquatter() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// However many helpers a user starts, only a few of their probes are under way at once; names
// another user binds first, with queues nobody can ask through, do not use up that share.
TEST_F(NetHelperE2eTest, AUserHasOnlyAFewProbesUnderWayAtOnce) {
    const CapableHelper capable;
    ASSERT_TRUE(capable.Granted().Ok()) << capable.Granted().Describe();
    TestNet net;
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back("seekmark-probe/" + std::to_string(kUserA) + "/" +
                        std::to_string(900000 + i));
        names.push_back("seekmark-probe/" + std::to_string(i));
    }
    const NameSquatter squatter(net, names, false, kUserB, true);
    ASSERT_TRUE(squatter.Ready());

    constexpr int kHelpers = 8;
    std::vector<std::unique_ptr<Helper>> helpers;
    for (int i = 0; i < kHelpers; ++i)
        helpers.push_back(std::make_unique<Helper>(net, kUserA, capable.Path()));
    // Each probe of an address nobody holds takes its full second: they all overlap.
    for (const auto& helper : helpers)
        ASSERT_TRUE(helper->Send("ARP " + eth0 + " 10.77.0.99 0.0.0.0"));
    int probed = 0;
    int refused = 0;
    for (const auto& helper : helpers) {
        const std::string answer = helper->Receive();
        if (answer == R(ETIMEDOUT))
            ++probed;
        else if (answer == R(EAGAIN))
            ++refused;
        else
            ADD_FAILURE() << answer;
    }
    EXPECT_GE(probed, 1) << "another user's names blocked the probes";
    EXPECT_LE(probed, 4);
    EXPECT_GE(refused, kHelpers - 4);
    // One at a time, each goes.
    Helper alone(net, kUserA, capable.Path());
    EXPECT_EQ(alone.Ask("ARP " + eth0 + " 10.77.0.99 0.0.0.0"), R(ETIMEDOUT));
    EXPECT_EQ(alone.Ask("ADD " + eth0 + " 169.254.3.3"), R(0));
}

// However many helpers a user starts, their probes together keep to the user's pace, a hundred a
// second, whichever kind; another user's probes go meanwhile all the same. Once the helpers have
// ended, nothing of the pace is left in the host's routing tables.
TEST_F(NetHelperE2eTest, AUsersProbesKeepToOnePaceHoweverManyHelpers) {
    const CapableHelper capable;
    ASSERT_TRUE(capable.Granted().Ok()) << capable.Granted().Describe();
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    const auto schedule = [&] {
        return net.RunInHostCommand({"ip", "-4", "route", "show", "table", "all", "proto", "169"})
            .out;
    };

    constexpr int kHelpers = 40;
    std::vector<std::unique_ptr<Helper>> helpers;
    for (int i = 0; i < kHelpers; ++i)
        helpers.push_back(std::make_unique<Helper>(net, kUserA, capable.Path()));
    Helper other(net, kUserB, capable.Path());
    std::atomic<int> probes{0};
    const auto start = std::chrono::steady_clock::now();
    const auto stop = start + std::chrono::seconds(2);
    std::vector<std::thread> askers;
    for (int i = 0; i < kHelpers; ++i) {
        askers.emplace_back([&, i] {
            const bool arp = i % 2 == 0;
            const std::string request =
                arp ? "ARP " + eth0 + " 10.77.0.20 0.0.0.0" : "ECHO 10.77.0.20 1000 -";
            const std::string sent = arp ? R(0) : "E 1 1 0";
            while (std::chrono::steady_clock::now() < stop)
                if (helpers[static_cast<std::size_t>(i)]->Ask(request) == sent)
                    ++probes;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(other.Ask("ECHO 10.77.0.20 1000 -"), "E 1 1 0") << "another user's probe held up";
    for (auto& asker : askers)
        asker.join();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("%d probes of one user's %d helpers in %lld ms\n", probes.load(), kHelpers,
                static_cast<long long>(elapsed.count()));
    // A hundred a second, and one more for each edge of the time measured.
    EXPECT_LE(probes.load(), elapsed.count() / 10 + 2);

    helpers.clear();
    EXPECT_EQ(other.Close(), 0);
    EXPECT_EQ(schedule(), "");
}

// Another user who binds the names of an address's claim first neither stops the add nor keeps
// the address of a killed helper alive.
TEST_F(NetHelperE2eTest, AnotherUsersNamesAreNoClaim) {
    TestNet net;
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    const auto before = Addresses(net);
    const std::string claim = "seekmark-link-local/" + eth0 + "/169.254.3.3";
    std::vector<std::string> names = {claim, claim + "/1.0", claim + "/2.0"};
    Helper first(net);
    names.push_back(claim + "/" + std::to_string(first.Pid()) + ".0"); // the helper's own
    names.push_back(claim + "/3.0");
    const NameSquatter squatter(net, names, true);
    ASSERT_TRUE(squatter.Ready());

    EXPECT_EQ(first.Ask("ADD " + eth0 + " 169.254.3.3"), R(0));
    Helper second(net);
    EXPECT_EQ(second.Ask("DEL " + eth0 + " 169.254.3.3"), R(EBUSY)) << "the live claim ignored";
    first.Kill();
    EXPECT_NE(Addresses(net), before);
    EXPECT_EQ(second.Ask("DEL " + eth0 + " 169.254.3.3"), R(0)) << "the leftover kept alive";
    EXPECT_EQ(Addresses(net), before);
}

// A listening socket under the abstract `name`, made by a process of user `uid` that hands it to a
// child of its own (which keeps it and never answers a connection) and then ends, or becomes the
// capable helper at `helper` by exec: the kernel still names the maker as the one listening.
class OrphanedName {
public:
    enum class Maker { Ends, BecomesTheHelper };

    OrphanedName(const TestNet& net, uid_t uid, const std::string& name, Maker maker,
                 const std::string& helper) {
        int ready[2];
        int pair[2];
        if (pipe2(ready, O_CLOEXEC) != 0 ||
            socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            throw std::runtime_error("pipe");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
        char* envp[] = {nullptr};
        net.RunInHost([&] {
            maker_ = fork();
            if (maker_ != 0)
                return;
            BecomeUser(uid);
            const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(listening, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
                listen(listening, 64) != 0)
                _exit(1);
            const pid_t keeper = fork();
            if (keeper == 0) {
                close(ready[1]);
                for (;;)
                    pause();
            }
            if (write(ready[1], &keeper, sizeof keeper) != sizeof keeper)
                _exit(1);
            if (maker == Maker::Ends)
                _exit(0);
            close(listening);
            if (dup2(pair[1], STDIN_FILENO) < 0)
                _exit(1);
            execve(helper.c_str(), argv, envp);
            _exit(127);
        });
        close(ready[1]);
        close(pair[1]);
        helper_ = pair[0];
        ready_ = read(ready[0], &keeper_, sizeof keeper_) == sizeof keeper_;
        close(ready[0]);
        if (maker == Maker::Ends) {
            waitpid(maker_, nullptr, 0);
            maker_ = -1;
        } else {
            // Running as the helper once it answers.
            const std::string nonsense = "?";
            char answer[64];
            ready_ = ready_ && send(helper_, nonsense.data(), nonsense.size(), 0) == 1 &&
                     recv(helper_, answer, sizeof answer, 0) > 0;
        }
    }
    ~OrphanedName() {
        close(helper_);
        if (keeper_ > 0)
            kill(keeper_, SIGKILL);
        if (maker_ > 0) {
            kill(maker_, SIGKILL);
            waitpid(maker_, nullptr, 0);
        }
    }
    bool Ready() const { return ready_; }

private:
    pid_t maker_ = -1;
    pid_t keeper_ = -1;
    int helper_ = -1;
    bool ready_ = false;
};

// A claim counts only while the process that made it holds it, alive and capable: a claim name
// whose maker has ended, or has become the capable helper since, keeps no dead instance's
// address, and another user's helper removes it and adds its own. A live instance's claim still
// holds against another user.
TEST_F(NetHelperE2eTest, AClaimCountsOnlyWhileItsCapableMakerHoldsIt) {
    const CapableHelper capable;
    ASSERT_TRUE(capable.Granted().Ok()) << capable.Granted().Describe();
    TestNet net;
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    const auto before = Addresses(net);

    for (const auto maker : {OrphanedName::Maker::Ends, OrphanedName::Maker::BecomesTheHelper}) {
        SCOPED_TRACE(maker == OrphanedName::Maker::Ends ? "its maker ended"
                                                        : "its maker became the helper");
        // An instance of user A that was killed with its helper.
        Helper killed(net, kUserA, capable.Path());
        ASSERT_EQ(killed.Ask("ADD " + eth0 + " 169.254.3.3"), R(0));
        killed.Kill();
        const OrphanedName squatted(net, kUserA, "seekmark-link-local/" + eth0 + "/169.254.3.3/1.0",
                                    maker, capable.Path());
        ASSERT_TRUE(squatted.Ready());

        Helper other(net, kUserB, capable.Path());
        EXPECT_EQ(other.Ask("DEL " + eth0 + " 169.254.3.3"), R(0)) << "a dead alias kept";
        EXPECT_EQ(Addresses(net), before);
        EXPECT_EQ(other.Ask("ADD " + eth0 + " 169.254.4.4"), R(0));
        EXPECT_EQ(other.Close(), 0);
        EXPECT_EQ(Addresses(net), before);
    }

    Helper live(net, kUserA, capable.Path());
    ASSERT_EQ(live.Ask("ADD " + eth0 + " 169.254.5.5"), R(0));
    Helper other(net, kUserB, capable.Path());
    EXPECT_EQ(other.Ask("DEL " + eth0 + " 169.254.5.5"), R(EBUSY)) << "a live claim ignored";
    EXPECT_EQ(live.Close(), 0);
    EXPECT_EQ(Addresses(net), before);
}

// Watches the host namespace's IPv4 addresses come and go (rtnetlink's notifications), to stop a
// helper the moment it takes the host's lock: the marker 127.254.254.254 on loopback.
class LockWatch {
public:
    explicit LockWatch(const TestNet& net) {
        fd_ = net.RunInHost([] {
            const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
            sockaddr_nl local{};
            local.nl_family = AF_NETLINK;
            local.nl_groups = RTMGRP_IPV4_IFADDR;
            if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
                throw std::runtime_error("cannot watch the addresses");
            return fd;
        });
    }
    ~LockWatch() { close(fd_); }

    // Waits (at most `limit`) until the lock is taken, and stops `pid` at once. Whether it was.
    bool StopWhenTaken(pid_t pid, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        alignas(nlmsghdr) char buffer[8192];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd watch{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            const std::size_t size = got > 0 ? static_cast<std::size_t>(got) : 0;
            for (std::size_t at = 0; at + sizeof(nlmsghdr) <= size;) {
                nlmsghdr header{};
                std::memcpy(&header, buffer + at, sizeof header);
                if (header.nlmsg_len < sizeof header || header.nlmsg_len > size - at)
                    break;
                if (header.nlmsg_type == RTM_NEWADDR &&
                    NamesLock(buffer + at + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN)) {
                    kill(pid, SIGSTOP);
                    return true;
                }
                at += NLMSG_ALIGN(header.nlmsg_len);
            }
        }
    }

private:
    // Whether the address message `payload` is of 127.254.254.254.
    static bool NamesLock(const char* payload, std::size_t length) {
        for (std::size_t at = NLMSG_ALIGN(sizeof(ifaddrmsg)); at + sizeof(rtattr) <= length;) {
            rtattr attribute{};
            std::memcpy(&attribute, payload + at, sizeof attribute);
            if (attribute.rta_len < sizeof attribute || attribute.rta_len > length - at)
                return false;
            std::uint32_t value = 0;
            if (attribute.rta_type == IFA_LOCAL && attribute.rta_len == sizeof attribute + 4) {
                std::memcpy(&value, payload + at + sizeof attribute, sizeof value);
                return value == htonl(0x7FFEFEFE);
            }
            at += RTA_ALIGN(attribute.rta_len);
        }
        return false;
    }

    int fd_ = -1;
};

bool LockHeld(const TestNet& net) {
    return net.RunInHostCommand({"ip", "-4", "addr", "show", "dev", "lo"})
               .out.find("127.254.254.254/32") != std::string::npos;
}

// The host's lock is released only by its holder: a helper held up past the lock's life (user
// A's) removes nothing of a newer holder's (user B's) when it goes on, and of the two helpers
// asked for an address, one adds it.
TEST_F(NetHelperE2eTest, AHelperHeldUpPastItsLockRemovesNoNewerHoldersLock) {
    const CapableHelper capable;
    ASSERT_TRUE(capable.Granted().Ok()) << capable.Granted().Describe();
    TestNet net;
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    const auto before = Addresses(net);
    const auto aliases = [&] {
        std::size_t count = 0;
        for (const auto& address : Addresses(net))
            count += address.starts_with("169.254.") ? 1 : 0;
        return count;
    };
    LockWatch watch(net);

    // The lock is held for a few milliseconds: each helper is stopped within them, before any
    // address is in, most of the time; where not, the round is played again.
    bool played = false;
    for (int round = 0; round < 10 && !played; ++round) {
        Helper first(net, kUserA, capable.Path());
        Helper second(net, kUserB, capable.Path());
        struct Resume { // neither is left stopped, whatever happens
            pid_t a, b;
            ~Resume() {
                kill(a, SIGCONT);
                kill(b, SIGCONT);
            }
        } resume{first.Pid(), second.Pid()};

        ASSERT_TRUE(first.Send("ADD " + eth0 + " 169.254.3.3"));
        ASSERT_TRUE(watch.StopWhenTaken(first.Pid(), std::chrono::seconds(5)));
        if (!LockHeld(net) || aliases() != 0)
            continue;
        // The kernel drops the stopped holder's lock after its lifetime.
        for (int i = 0; i < 100 && LockHeld(net); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_FALSE(LockHeld(net));
        ASSERT_TRUE(second.Send("ADD " + eth0 + " 169.254.4.4"));
        ASSERT_TRUE(watch.StopWhenTaken(second.Pid(), std::chrono::seconds(5)));
        if (!LockHeld(net) || aliases() != 0)
            continue;
        played = true;

        kill(first.Pid(), SIGCONT);
        const std::string firstAnswer = first.Receive();
        EXPECT_TRUE(LockHeld(net)) << "the newer holder's lock was removed";
        kill(second.Pid(), SIGCONT);
        const std::string secondAnswer = second.Receive();
        EXPECT_EQ((firstAnswer == R(0)) + (secondAnswer == R(0)), 1)
            << firstAnswer << " and " << secondAnswer;
        EXPECT_EQ(aliases(), 1u);
        EXPECT_FALSE(LockHeld(net));
    }
    EXPECT_TRUE(played) << "never stopped both while they held the lock";
    EXPECT_EQ(Addresses(net), before);
}

// A running instance's address is left alone, by the helper and by the program's start-up; once
// nobody holds it (its helper was killed with its program), it is a leftover either removes.
TEST_F(NetHelperE2eTest, ALiveInstancesAddressStaysAndALeftoverGoes) {
    TestNetOptions options;
    options.host_interface = "abcdefghijklmno"; // the longest name an interface can have
    TestNet net(options);
    const std::string index = std::to_string(net.HostInterfaceIndex());
    const auto before = Addresses(net);

    Helper first(net);
    ASSERT_EQ(first.Ask("ADD " + index + " 169.254.3.3"), R(0));
    auto with = before;
    with.insert("169.254.3.3/16 abcdefghijkl:sm");
    EXPECT_EQ(Addresses(net), with) << "the mark lost on a 15-character name";

    Helper second(net);
    EXPECT_EQ(second.Ask("DEL " + index + " 169.254.3.3"), R(EBUSY));
    EXPECT_EQ(net.RunInHost([] { return SystemHostNetwork().RemoveUnownedAddresses(); }), 0);
    EXPECT_EQ(Addresses(net), with) << "a live instance's address was removed";

    first.Kill();
    EXPECT_EQ(Addresses(net), with) << "nothing removes the address of a killed helper by itself";
    EXPECT_EQ(net.RunInHost([] { return SystemHostNetwork().RemoveUnownedAddresses(); }), 0);
    EXPECT_EQ(Addresses(net), before) << "the leftover stayed";

    // The same through the helper, as a start-up without the capability does it.
    ASSERT_EQ(second.Ask("ADD " + index + " 169.254.4.4"), R(0));
    second.Kill();
    Helper third(net);
    EXPECT_EQ(third.Ask("DEL " + index + " 169.254.4.4"), R(0));
    EXPECT_EQ(Addresses(net), before);
}

// -----------------------------------------------------------------------------------------------
// Sets of probes (ARPS).

// The ARP requests on a camera's link as the camera sees them: each one's target and asking
// addresses, and when it came (the kernel's stamp).
class ArpWatch {
public:
    struct Request {
        std::uint32_t target = 0;
        std::uint32_t sender = 0;
        std::chrono::nanoseconds at{};
    };

    ArpWatch(const TestNet& net, int camera) {
        fd_ = RunInNamespace(net.CameraNamespace(camera), [] {
            const int fd =
                socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ARP));
            const int on = 1;
            const int size = 8 << 20;
            if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
                setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
                throw std::runtime_error("cannot watch the camera's link");
            return fd;
        });
    }
    ~ArpWatch() { close(fd_); }
    ArpWatch(const ArpWatch&) = delete;
    ArpWatch& operator=(const ArpWatch&) = delete;

    // The requests that came since the last call, once the link has been quiet a moment.
    std::vector<Request> Requests() {
        std::vector<Request> requests;
        for (;;) {
            pollfd watch{fd_, POLLIN, 0};
            if (poll(&watch, 1, 300) <= 0)
                return requests;
            std::uint8_t frame[64];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            iovec part{frame, sizeof frame};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (recvmsg(fd_, &message, 0) < 28 || frame[6] != 0 || frame[7] != 1)
                continue; // not a request
            Request request;
            std::memcpy(&request.sender, frame + 14, 4);
            std::memcpy(&request.target, frame + 24, 4);
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
                    timespec stamp{};
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                    request.at = std::chrono::seconds(stamp.tv_sec) +
                                 std::chrono::nanoseconds(stamp.tv_nsec);
                }
            }
            requests.push_back(request);
        }
    }

private:
    int fd_ = -1;
};

std::uint32_t Ip(const std::string& dotted) {
    in_addr value{};
    inet_pton(AF_INET, dotted.c_str(), &value);
    return value.s_addr;
}

// How many requests asked for each target.
std::map<std::string, int> CountByTarget(const std::vector<ArpWatch::Request>& requests) {
    std::map<std::string, int> counts;
    for (const auto& request : requests) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &request.target, text, sizeof text);
        ++counts[text];
    }
    return counts;
}

// One answer for each address, in the order asked: a host there or nobody. Each address is asked
// on the wire, from the source asked for; one that gets no answer is asked once more.
TEST_F(NetHelperE2eTest, ASetOfProbesAnswersForEachAddressInItsOrder) {
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    net.AddCamera(CameraOptions().Address("10.77.0.21/24"));
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    ArpWatch wire(net, 0);
    Helper helper(net);

    for (const std::string source : {"10.77.0.1", "0.0.0.0"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(helper.Ask("ARPS " + eth0 + " " + source +
                             " 10.77.0.20 10.77.0.99 10.77.0.21 10.77.0.98"),
                  "S 0 " + std::to_string(ETIMEDOUT) + " 0 " + std::to_string(ETIMEDOUT));
        const auto requests = wire.Requests();
        EXPECT_EQ(CountByTarget(requests), (std::map<std::string, int>{
                                               {"10.77.0.20", 1},
                                               {"10.77.0.21", 1},
                                               {"10.77.0.98", 2},
                                               {"10.77.0.99", 2},
                                           }));
        for (const auto& request : requests)
            EXPECT_EQ(request.sender, Ip(source));
    }

    // The largest set, the two cameras within it.
    std::string request = "ARPS " + eth0 + " 10.77.0.1";
    std::string expected = "S";
    for (std::size_t i = 0; i < nethelper::kMaxProbeSet; ++i) {
        const bool camera = i == 100 || i == 200;
        request +=
            camera ? (i == 100 ? " 10.77.0.20" : " 10.77.0.21")
                   : " 10.77." + std::to_string(1 + i / 200) + "." + std::to_string(i % 200 + 1);
        expected += camera ? " 0" : " " + std::to_string(ETIMEDOUT);
    }
    EXPECT_EQ(helper.Ask(request), expected);
    EXPECT_EQ(wire.Requests().size(), 2 * nethelper::kMaxProbeSet - 2);
    EXPECT_EQ(helper.Close(), 0);
}

// A set that is malformed, too large or asks what a single probe may not is refused as a whole,
// and nothing goes on the wire for it.
TEST_F(NetHelperE2eTest, RefusesABadSetOfProbesAndSendsNothing) {
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    ArpWatch wire(net, 0);
    std::string tooMany = "ARPS " + eth0 + " 10.77.0.1";
    for (std::size_t i = 0; i <= nethelper::kMaxProbeSet; ++i)
        tooMany += " 10.77." + std::to_string(1 + i / 200) + "." + std::to_string(i % 200 + 1);

    Helper helper(net);
    const std::string set = " 10.77.0.20 10.77.0.99";
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"no address", "ARPS " + eth0 + " 10.77.0.1"},
        {"more addresses than a set holds", tooMany},
        {"an address twice", "ARPS " + eth0 + " 10.77.0.1" + set + " 10.77.0.20"},
        {"the broadcast address", "ARPS " + eth0 + " 10.77.0.1" + set + " 255.255.255.255"},
        {"a multicast address", "ARPS " + eth0 + " 10.77.0.1 224.0.0.251" + set},
        {"loopback", "ARPS " + eth0 + " 10.77.0.1" + set + " 127.0.0.1"},
        {"0.0.0.0", "ARPS " + eth0 + " 10.77.0.1 0.0.0.0" + set},
        {"asking as the broadcast address", "ARPS " + eth0 + " 255.255.255.255" + set},
        {"two spaces", "ARPS " + eth0 + " 10.77.0.1 " + set},
        {"a trailing space", "ARPS " + eth0 + " 10.77.0.1" + set + " "},
        {"a leading zero", "ARPS " + eth0 + " 10.77.0.1 10.77.0.020"},
        {"the verb in small letters", "arps " + eth0 + " 10.77.0.1" + set},
        {"a message too long",
         "ARPS " + eth0 + " 10.77.0.1" + set + std::string(nethelper::kMaxMessage, ' ')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helper.Ask(c.request), R(EINVAL)) << c.name;
    EXPECT_EQ(helper.Ask("ARPS 99999 10.77.0.1" + set), R(ENODEV)) << "no such interface";
    EXPECT_EQ(helper.Ask("ARPS 1 10.77.0.1" + set), R(EINVAL)) << "loopback's interface";
    EXPECT_EQ(helper.Ask("ARPS " + eth0 + " 10.77.0.77" + set), R(EADDRNOTAVAIL))
        << "asking as somebody else";
    EXPECT_EQ(wire.Requests().size(), 0u) << "a refused set sent requests";
    // Still there and still answering what is allowed.
    EXPECT_EQ(helper.Ask("ARPS " + eth0 + " 10.77.0.1" + set), "S 0 " + std::to_string(ETIMEDOUT));
    EXPECT_EQ(helper.Close(), 0);
}

// However many helpers of a user send sets at once, their requests go out at the user's pace, a
// hundred a second, together with the user's single probes: counted on the wire, no more in any
// stretch than its hundredths (and a few for its edges and the machine's delays). Each set still
// gets its answers.
TEST_F(NetHelperE2eTest, SetsOfProbesKeepToTheUsersPaceAcrossHelpers) {
    const CapableHelper capable;
    ASSERT_TRUE(capable.Granted().Ok()) << capable.Granted().Describe();
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    const std::string eth0 = std::to_string(net.HostInterfaceIndex());
    ArpWatch wire(net, 0);

    constexpr int kSets = 3;
    constexpr int kPerSet = 30;
    std::vector<std::unique_ptr<Helper>> helpers;
    std::string expected = "S";
    for (int a = 0; a < kPerSet; ++a)
        expected += " " + std::to_string(ETIMEDOUT);
    for (int h = 0; h < kSets; ++h) {
        helpers.push_back(std::make_unique<Helper>(net, kUserA, capable.Path()));
        std::string request = "ARPS " + eth0 + " 10.77.0.1";
        for (int a = 1; a <= kPerSet; ++a)
            request += " 10.77." + std::to_string(h + 1) + "." + std::to_string(a);
        ASSERT_TRUE(helpers.back()->Send(request));
    }
    // Single probes of the same user meanwhile, each answered at once, each a turn of the pace.
    Helper single(net, kUserA, capable.Path());
    std::atomic<bool> setsAnswered{false};
    std::atomic<int> singles{0};
    std::thread asker([&] {
        while (!setsAnswered)
            if (single.Ask("ARP " + eth0 + " 10.77.0.20 0.0.0.0") == R(0))
                ++singles;
    });
    for (const auto& helper : helpers)
        EXPECT_EQ(helper->Receive(), expected);
    setsAnswered = true;
    asker.join();

    const auto requests = wire.Requests();
    ASSERT_FALSE(requests.empty());
    const auto [first, last] = std::minmax_element(
        requests.begin(), requests.end(),
        [](const ArpWatch::Request& a, const ArpWatch::Request& b) { return a.at < b.at; });
    const auto stretchMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(last->at - first->at).count();
    std::printf("%zu requests of one user's %d sets and %d single probes in %lld ms\n",
                requests.size(), kSets, singles.load(), static_cast<long long>(stretchMs));
    EXPECT_GE(requests.size(), static_cast<std::size_t>(kSets * kPerSet + singles.load()))
        << "an address or a probe missing on the wire";
    EXPECT_GT(singles.load(), 0) << "the single probes were held up until the sets ended";
    EXPECT_LE(static_cast<long long>(requests.size()), stretchMs / nethelper::kProbeTurnMs + 10);
}

// The program's side, run by an ordinary user: a set of probes goes to the capable helper as one
// request and comes back as an answer for each address (the host's own address asked of nobody);
// with a helper that lacks the capabilities, the set is not asked together, and the program asks
// each address on its own.
TEST_F(NetHelperE2eTest, AnOrdinaryUsersProgramAsksItsSetThroughTheHelper) {
    const CapableCopy install("seekmark-probe-set-", {SEEKMARK_HOSTNET_PROBE_TOOL, HelperPath()});
    ASSERT_TRUE(install.Granted().Ok()) << install.Granted().Describe();
    const std::string tool =
        install.Path(std::filesystem::path(SEEKMARK_HOSTNET_PROBE_TOOL).filename().string());
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    ArpWatch wire(net, 0);
    const auto answers = [&] {
        const std::string user = std::to_string(kUserA);
        const auto run = net.RunInHostCommand({"setpriv", "--reuid=" + user, "--regid=" + user,
                                               "--clear-groups", "--", tool, "arpset", "10.77.0.1",
                                               "10.77.0.20", "10.77.0.99", "10.77.0.1"});
        const auto at = run.err.find("answers=");
        return at == std::string::npos ? run.Describe()
                                       : run.err.substr(at, run.err.find('\n', at) - at);
    };

    EXPECT_EQ(answers(), "answers=101");
    EXPECT_EQ(CountByTarget(wire.Requests()),
              (std::map<std::string, int>{{"10.77.0.20", 1}, {"10.77.0.99", 2}}));
    EXPECT_EQ(net.RunInHostCommand({"ip", "neigh", "show", "10.77.0.99"}).out, "")
        << "the kernel's own resolution asked instead of the helper";

    ASSERT_TRUE(RunCommand({"setcap", "-r", install.Path("seekmark-nethelper")}).Ok());
    EXPECT_EQ(answers(), "answers=none");
    EXPECT_TRUE(wire.Requests().empty());
}

} // namespace
