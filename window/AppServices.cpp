#include "window/AppServices.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <thread>

#include "hostnet/host_operations.h"
#include "platform/system_commands.h"

namespace seekmark {

namespace {

// How long the end of the run waits for the firewall commands still queued (the closing last).
constexpr std::chrono::seconds kFirewallExitWait{10};

} // namespace

AppServices RealServices() {
    AppServices s;
    // The opening is started from the event loop, once the window is up: its commands would
    // otherwise compete with the window for the processor while it first appears. The first
    // search, a second after the window shows, is what needs it.
    s.addFirewallException = [](const std::string& path, const std::string& rule) {
        QTimer::singleShot(0, [path, rule] { AddFirewallException(path, rule); });
    };
    // The closing runs after any opening still queued; the end of the run waits for it (a
    // bounded wait: a firewall tool that hangs does not keep the program from ending).
    s.removeFirewallException = [](const std::string& rule) {
        RemoveFirewallException(rule);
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
    s.bindDiscoverySocket = [](UdpSocket& socket) { return socket.Bind(0); };
    s.openUrl = [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    return s;
}

AppServices& Services() {
    static AppServices services = RealServices();
    return services;
}

} // namespace seekmark
