#pragma once
// A private network of Linux network namespaces for end-to-end tests, with simulated cameras.
//
//   switch namespace:  bridge br0 (and br1 for a second segment), one port per attached namespace
//   host namespace:    eth0 (10.77.0.1/24 by default, no default route), optionally eth1
//   camera namespaces: eth0 with the camera's MAC, its address and/or its 169.254.x.y/16 address
//
// Everything is created inside namespaces of our own (the veth pairs are created with both ends
// already inside them), so the machine's own interfaces, addresses and firewall are never touched.
// Namespace names start with `smt-<pid>-<counter>-`; they are removed by the destructor, by a
// guardian process when the test process dies without running it (crash, SIGKILL, timeout), and by
// the sweep of every new TestNet (or tests/net/cleanup.sh) as a last resort. Interface names
// (br0, h0, c<n>, eth0) exist only inside our namespaces, so they need no prefix to stay apart from
// parallel runs and remain far below the kernel's 15-character limit.
//
// No Qt and no test framework here; SEEKMARK_SKIP_WITHOUT_TESTNET() is for gtest users.
// A TestNet is not thread-safe: use it from one thread (code run in a namespace may use threads).

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace seekmark::testnet {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------
// Whether this machine can build the network: root (or CAP_SYS_ADMIN and CAP_NET_ADMIN), the `ip`
// command, and network namespace support (checked by creating and removing a probe namespace).
// Computed once per process.
struct Availability {
    bool available = false;
    std::string reason; // why not, when unavailable
};
const Availability& CheckAvailability();

// Whether an end-to-end test that cannot run here fails instead of being skipped: when the
// environment variable CI is set (not empty, not "0" or "false"), as CI services set it and
// .ci/run does, so that a CI run without root, namespaces or Wine is never green.
bool CannotRunIsFailure();

// For gtest: an end-to-end test that cannot run here (`why`) is skipped, loudly; under CI it
// fails (CannotRunIsFailure).
#define SEEKMARK_CANNOT_RUN(why)                                                                   \
    do {                                                                                           \
        if (::seekmark::testnet::CannotRunIsFailure())                                             \
            GTEST_FAIL() << "NOT RUN, and CI is set: " << (why);                                   \
        else                                                                                       \
            GTEST_SKIP() << "SKIPPED end-to-end test: " << (why);                                  \
    } while (false)

// For gtest: skips the test loudly (fails it under CI) when the network cannot be built.
#define SEEKMARK_SKIP_WITHOUT_TESTNET()                                                            \
    do {                                                                                           \
        const auto& seekmark_availability = ::seekmark::testnet::CheckAvailability();              \
        if (!seekmark_availability.available)                                                      \
            SEEKMARK_CANNOT_RUN("the namespace test network is unavailable: " +                    \
                                seekmark_availability.reason);                                     \
    } while (false)

// ---------------------------------------------------------------------------------------------
// Subprocesses.
struct CommandResult {
    int exit_code = -1; // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if any
    bool timed_out = false;
    std::string out;
    std::string err;
    bool Ok() const { return exit_code == 0; }
    // The command line, status and output, for failure messages.
    std::string Describe() const;
    std::string command;
};

// Runs `argv` (argv[0] looked up in PATH) with stdin from /dev/null, collects stdout and stderr,
// and kills it when `timeout` passes.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = 30s);

// Runs `argv` inside a namespace (through `ip netns exec`, which also gives it the namespace's
// view of /sys).
CommandResult RunCommandIn(const std::string& ns, const std::vector<std::string>& argv,
                           std::chrono::milliseconds timeout = 30s);

// ---------------------------------------------------------------------------------------------
// Running code in a namespace.
namespace detail {
int OpenNamespace(const std::string& ns); // throws std::runtime_error
void EnterNamespace(int fd);              // setns on the calling thread; throws
void CloseFd(int fd);
} // namespace detail

// Runs `f` on a new thread that has entered the network namespace `ns`, waits for it and returns
// its result (exceptions are passed on). Sockets created inside stay in that namespace whichever
// thread later uses them, and threads started inside start in it too.
template <typename F> auto RunInNamespace(const std::string& ns, F&& f) {
    using Result = std::decay_t<std::invoke_result_t<F&>>;
    const int fd = detail::OpenNamespace(ns);
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    std::thread worker([&] {
        try {
            detail::EnterNamespace(fd);
            if constexpr (std::is_void_v<Result>) {
                f();
                result.emplace(true);
            } else {
                result.emplace(f());
            }
        } catch (...) {
            error = std::current_exception();
        }
    });
    worker.join();
    detail::CloseFd(fd);
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

// Moves the calling thread into the network namespace `ns` for the life of the object and back
// afterwards. For code that must run on a particular thread, such as a window's user-interface
// thread; elsewhere prefer RunInNamespace.
class ScopedNamespace {
public:
    explicit ScopedNamespace(const std::string& ns);
    ~ScopedNamespace();
    ScopedNamespace(const ScopedNamespace&) = delete;
    ScopedNamespace& operator=(const ScopedNamespace&) = delete;

private:
    int original_;
};

// ---------------------------------------------------------------------------------------------
// The network.
struct TestNetOptions {
    std::string host_interface = "eth0";
    std::string host_address = "10.77.0.1/24"; // empty: no address
    std::string host_gateway;                  // empty: no default route
    bool second_segment = false;               // a second bridge and host interface
    std::string second_interface = "eth1";
    std::string second_address = "10.78.0.1/24"; // empty: no address
    // Empty: the SEEKMARK_CAMSIM environment variable, else the path this library was built with.
    std::string camsim_path;
};

struct CameraOptions {
    std::string mac;        // "02:53:4d:..."; empty: derived from the camera's index
    std::string address;    // "10.77.0.10/24"; empty: none
    std::string link_local; // "169.254.10.10" (always /16); empty: none
    std::string gateway;    // default route in the camera's namespace; empty: none
    int segment = 0;        // 0: with the host's first interface, 1: the second segment
    // camsim settings (`key`, `value`), applied after those derived from the fields above, which
    // are: title "Camera <n>", mac, ip (with its mask), autoip, gateway; a camera with only a
    // link-local address reports it as its IP address, with DHCP on, as one whose DHCP failed.
    std::vector<std::pair<std::string, std::string>> settings;

    // Chainable setters: CameraOptions().Address("10.77.0.10/24").Set("title", "Gate").
    CameraOptions& Mac(std::string text) { return Assign(mac, std::move(text)); }
    CameraOptions& Address(std::string cidr) { return Assign(address, std::move(cidr)); }
    CameraOptions& LinkLocal(std::string text) { return Assign(link_local, std::move(text)); }
    CameraOptions& Gateway(std::string text) { return Assign(gateway, std::move(text)); }
    CameraOptions& Segment(int index) {
        segment = index;
        return *this;
    }
    CameraOptions& Set(std::string key, std::string value) {
        settings.emplace_back(std::move(key), std::move(value));
        return *this;
    }

private:
    CameraOptions& Assign(std::string& field, std::string text) {
        field = std::move(text);
        return *this;
    }
};

class TestNet {
public:
    // Sweeps stale namespaces of dead runs, then builds the switch and host namespaces.
    // Throws std::runtime_error (after removing what it built) when that fails.
    explicit TestNet(TestNetOptions options = {});
    ~TestNet();
    TestNet(const TestNet&) = delete;
    TestNet& operator=(const TestNet&) = delete;

    const std::string& Prefix() const { return prefix_; }
    const std::string& HostNamespace() const { return host_ns_; }
    const std::string& SwitchNamespace() const { return switch_ns_; }
    const std::string& HostInterface(int segment = 0) const;
    // The interface index inside the host namespace.
    int HostInterfaceIndex(int segment = 0) const;
    const std::filesystem::path& TempDir() const { return temp_dir_; }

    // Adds a camera namespace attached to its segment; returns the camera's index.
    int AddCamera(const CameraOptions& setup);
    int CameraCount() const { return static_cast<int>(cameras_.size()); }
    const std::string& CameraNamespace(int camera) const;
    // The camera as built (the derived MAC filled in).
    const CameraOptions& Camera(int camera) const;

    // Makes the camera's kernel ignore ICMP echo requests (it still answers ARP).
    void SetIcmpEchoIgnored(int camera, bool ignored);
    // The IPv4 addresses the camera's namespace holds on its eth0, as "a.b.c.d/len", sorted as
    // text: what a camera that changed its own address holds now.
    std::vector<std::string> CameraAddresses(int camera) const;

    // Starts camsim in the camera's namespace with a config generated from the setup, the journal
    // and ready file in TempDir(), plus `extra_args` (e.g. {"--burst", "5"}); returns once camsim
    // has bound its sockets. Throws with camsim's output when it does not come up.
    void StartCamsim(int camera, const std::vector<std::string>& extra_args = {});
    // SIGTERM, then SIGKILL after a few seconds; returns camsim's exit code (-1: killed).
    int StopCamsim(int camera);
    pid_t CamsimPid(int camera) const; // 0 when not running
    std::filesystem::path JournalPath(int camera) const;
    std::filesystem::path ConfigPath(int camera) const;
    std::string CamsimLog(int camera) const; // what camsim wrote to stdout and stderr
    std::vector<std::string> JournalLines(int camera) const;
    // The journal lines whose "kind" is `kind`, in order.
    std::vector<std::string> JournalEntries(int camera, std::string_view kind) const;
    // Waits until at least `count` journal lines contain `needle`; returns the lines that do
    // (fewer than `count` when `timeout` passed first).
    std::vector<std::string> WaitForJournal(int camera, std::string_view needle, std::size_t count,
                                            std::chrono::milliseconds timeout = 5s) const;

    // Runs `f` on a thread in the host namespace (see RunInNamespace).
    template <typename F> auto RunInHost(F&& f) const {
        return RunInNamespace(host_ns_, std::forward<F>(f));
    }
    CommandResult RunInHostCommand(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds timeout = 30s) const {
        return RunCommandIn(host_ns_, argv, timeout);
    }

    // From the host namespace: sends `datagram` to 255.255.255.255:`port` out of the host's
    // interface on `segment` (as the program broadcasts) from an ephemeral port, and returns the
    // datagrams that come back to that port within `listen`.
    std::vector<std::vector<std::uint8_t>> BroadcastFromHost(std::span<const std::uint8_t> datagram,
                                                             std::uint16_t port,
                                                             std::chrono::milliseconds listen,
                                                             int segment = 0) const;
    // From the host namespace: connects to `address`:`port`, sends `request`, and returns what
    // the peer sends until it closes, what has come contains `until` (when not empty), or
    // `timeout` passes; with `read_reply` false, closes right after sending, as a client that
    // does not wait for an answer. Throws when it cannot connect.
    std::string TcpExchangeFromHost(const std::string& address, std::uint16_t port,
                                    std::string_view request, bool read_reply = true,
                                    std::chrono::milliseconds timeout = 10s,
                                    std::string_view until = {}) const;
    // Broadcasts the discovery request from the host, again and again, until the camera whose
    // MAC address (as "02:53:4d:...", any case) announces itself; its reply, or nothing when it
    // has not answered within `timeout`.
    std::optional<std::vector<std::uint8_t>>
    DiscoveryReplyOf(std::string_view mac, std::chrono::milliseconds timeout = 5s,
                     int segment = 0) const;

private:
    struct CameraState {
        CameraOptions setup;
        std::string ns;
        pid_t camsim = 0;
    };

    void Build();
    void AddSegment(int segment);
    void Teardown() noexcept;
    void StartGuardian();
    CameraState& State(int camera);
    const CameraState& State(int camera) const;

    TestNetOptions options_;
    std::string prefix_;
    std::string switch_ns_;
    std::string host_ns_;
    std::vector<std::string> created_namespaces_;
    std::vector<CameraState> cameras_;
    std::filesystem::path temp_dir_;
    int guardian_fd_ = -1; // closing it tells the guardian that we are gone
};

// ---------------------------------------------------------------------------------------------
// Housekeeping and helpers.

// The namespaces (under /run/netns) whose names start with `prefix`.
std::vector<std::string> NamespacesWithPrefix(std::string_view prefix);

// Removes the namespaces (and temporary folders) of runs whose process is gone, killing what
// still runs inside them; returns the namespaces removed. A run is identified by the pid in
// `smt-<pid>-`, so live runs, parallel ones included, are left alone.
std::vector<std::string> SweepStaleNamespaces();

// The machine's own interfaces, IPv4 addresses and routes as text, to compare before and after a
// test. Only reads.
std::string RootNetworkSnapshot();

// The value of a top-level field of a JSON object on one line (a journal line): a string value
// unescaped, any other value as its JSON text. Empty when absent.
std::optional<std::string> JsonField(std::string_view line, std::string_view key);

// The fields of a discovery reply that tests of a camera's changing settings read, at the
// protocol's offsets (bytes beyond a short reply read as zero).
struct Announcement {
    std::string mac;     // "02:53:4d:00:00:01"
    std::string ip;      // dotted
    std::string mask;    // dotted
    std::string gateway; // dotted
    std::string dns1;    // dotted; 255.255.255.255 for none
    std::string dns2;
    bool static_address = false; // bit 0 of the address flags; clear: DHCP
    int network_type = 0;        // 1 wired, 2 wireless, -1 undetermined
};
Announcement ReadAnnouncement(std::span<const std::uint8_t> reply);

// The elements of a JSON array text (such as JsonField gives for an array), each as its JSON
// text, in order; empty for an empty array or a text that is not an array. An element that is
// an object can be read with JsonField in turn.
std::vector<std::string> JsonArray(std::string_view json);

} // namespace seekmark::testnet
