/*
 * Builds the table of host operations the application calls through, with each entry wired to the
 * real host, platform or thread function. Services() builds one shared copy of it on its first
 * call and returns a mutable reference, so callers can replace single entries of that copy.
 */
#include "app/AppServices.h"

#include <chrono>
#include <thread>

#include "hostnet/host_services.h"
#include "platform/system_commands.h"

namespace seekmark {

AppServices RealServices() {
    AppServices s;
    s.addFirewallException = AddFirewallException;
    s.registerViewer = RegisterViewerModule;
    s.unregisterViewer = UnregisterViewerModule;
    s.prepareAutoIpAlias = [] { HostPrepareAutoIpAlias(); };
    s.removeAutoIpAlias = [] { HostRemoveAutoIpAlias(); };
    s.getLocalAddress = [] { return HostLocalAddress(); };
    s.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    s.bindDiscoverySocket = [](UdpSocket& socket) { return socket.Bind(0); };
    return s;
}

AppServices& Services() {
    static AppServices services = RealServices();
    return services;
}

} // namespace seekmark
