#include "window/AppServices.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <mutex>
#include <thread>

#include "hostnet/host_operations.h"
#include "platform/discovery_port.h"
#include "platform/module_loader.h"
#include "platform/system_commands.h"

namespace seekmark {

namespace {

// The name the program's firewall opening goes by (as the window's start-up gives it).
constexpr const char* kFirewallRuleName = "Orvane II";
// How long the end of the run waits for the firewall commands still queued (the closing last).
constexpr std::chrono::seconds kFirewallExitWait{10};
// How long a search waits for the opening to follow its socket to a new port.
constexpr std::chrono::seconds kFirewallMoveWait{3};

// Where this run's opening stands. The opening follows the discovery port only while it is open:
// a run that never opened (a test of the window with its firewall service recorded) binds the
// same way and changes no firewall, and nothing opens again once the closing is queued. The
// lock makes deciding and queueing one step, so that no opening is queued behind the closing.
enum class Opening { kNotAsked, kOpen, kClosed };
std::mutex g_openingLock;
Opening g_opening = Opening::kNotAsked;

// The run's discovery port. When a search had to bind another port, the opening moves to it
// before the search sends its request, so that the replies are let in.
DiscoveryPort& TheDiscoveryPort() {
    static DiscoveryPort port([](std::uint16_t moved) {
        {
            std::lock_guard lock(g_openingLock);
            if (g_opening != Opening::kOpen)
                return;
            AddFirewallException(ProgramPath(), kFirewallRuleName, moved);
        }
        WaitForFirewallCommands(kFirewallMoveWait);
    });
    return port;
}

} // namespace

AppServices RealServices() {
    AppServices s;
    // The opening is queued from the event loop, once the window is up: its commands would
    // otherwise compete with the window for the processor while it first appears. The first
    // search, a second after the window shows, is what needs it. It is for the run's discovery
    // port, picked here; with none to be had, the first search's bind picks one and opens it.
    s.addFirewallException = [](const std::string& path, const std::string& rule) {
        QTimer::singleShot(0, [path, rule] {
            std::lock_guard lock(g_openingLock);
            if (g_opening != Opening::kNotAsked)
                return;
            g_opening = Opening::kOpen;
            if (const std::uint16_t port = TheDiscoveryPort().Pick())
                AddFirewallException(path, rule, port);
        });
    };
    // The closing runs after any opening still queued; the end of the run waits for it (a
    // bounded wait: a firewall tool that hangs does not keep the program from ending).
    s.removeFirewallException = [](const std::string& rule) {
        {
            std::lock_guard lock(g_openingLock);
            g_opening = Opening::kClosed;
            RemoveFirewallException(rule);
        }
        WaitForFirewallCommands(kFirewallExitWait);
    };
    s.registerViewer = RegisterViewerModule;
    s.unregisterViewer = UnregisterViewerModule;
    s.prepareAutoIpAlias = [] { PrepareAutoIpAlias(TheHostNetState()); };
    s.removeAutoIpAlias = [] { RemoveAutoIpAlias(TheHostNetState()); };
    s.getLocalAddress = [] {
        std::string text;
        GetLocalAddress(text);
        return text;
    };
    s.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    s.bindDiscoverySocket = [](UdpSocket& socket) { return TheDiscoveryPort().Bind(socket); };
    s.openUrl = [](const std::string& url) {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    return s;
}

AppServices& Services() {
    static AppServices services = RealServices();
    return services;
}

} // namespace seekmark
