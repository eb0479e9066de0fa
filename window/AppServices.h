#pragma once
// The host services the window's start-up, shutdown and search use. The program runs with the
// real ones; window tests put recording stand-ins in their place, so that creating a window in a
// test never changes the host (its addresses, its firewall) or sends anything.

#include <functional>
#include <string>

#include "platform/udp_socket.h"

namespace seekmark {

struct AppServices {
    // Opens the firewall to the discovery replies, for the port the run's discovery sockets use.
    std::function<void(const std::string& executablePath, const std::string& ruleName)>
        addFirewallException;
    // Closes what addFirewallException opened; start-up's caller runs it when the window is gone.
    // Returns once the closing has run (or a bounded wait for it ended).
    std::function<void(const std::string& ruleName)> removeFirewallException;
    std::function<void(const std::string& programDir)> registerViewer;
    std::function<void(const std::string& programDir)> unregisterViewer;
    // The temporary link-local address: made at start-up and at every discovery socket set-up,
    // removed at shutdown.
    std::function<void()> prepareAutoIpAlias;
    std::function<void()> removeAutoIpAlias;
    // The host's primary IPv4 address in dotted form, or "" when it has none.
    std::function<std::string()> getLocalAddress;
    std::function<void(int milliseconds)> sleep;
    // Binds a discovery socket to the run's discovery port (the one the firewall opening admits).
    std::function<bool(UdpSocket&)> bindDiscoverySocket;
    // Hands an address to the desktop's URL handler (the browser); false when none could be
    // started for it.
    std::function<bool(const std::string& url)> openUrl;
};

// The services in use; the real ones unless a test replaced them.
AppServices& Services();
AppServices RealServices();

} // namespace seekmark
