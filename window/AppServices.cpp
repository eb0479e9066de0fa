#include "window/AppServices.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <thread>

#include "hostnet/host_operations.h"
#include "platform/system_commands.h"

namespace seekmark {

AppServices RealServices() {
    AppServices s;
    // The opening is started from the event loop, once the window is up: its commands would
    // otherwise compete with the window for the processor while it first appears. The first
    // search, a second after the window shows, is what needs it.
    s.addFirewallException = [](const std::string& path, const std::string& rule) {
        QTimer::singleShot(0, [path, rule] { AddFirewallException(path, rule); });
    };
    s.removeFirewallException = RemoveFirewallException;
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
