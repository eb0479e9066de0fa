#pragma once
// The host changes the program asks for at start-up and shutdown: registering the viewer module
// and opening the firewall for discovery replies. None of them holds the caller.

#include <chrono>
#include <cstdint>
#include <string>

namespace seekmark {

// Makes the viewer module in `programDir` (with a trailing separator) known to the system.
// On Linux the module is found beside the executable, so there is nothing to register.
void RegisterViewerModule(const std::string& programDir);
void UnregisterViewerModule(const std::string& programDir);

// Lets the discovery replies through the host's firewall while the program runs: UDP from the
// cameras' port 4416 to the one local port `port` the discovery socket is bound to, coming in on
// the interfaces the search sends on (those up with an IPv4 address now), nothing else. On Linux
// the rule goes into the running firewall only (firewalld's nftables table, ufw's
// user chain, or firewalld's iptables INPUT chain), never into a saved configuration, so a
// reboot or firewall reload drops it too. It is marked as this user's; a marked rule already
// there (from a run that crashed, or for the port the discovery socket had before) is removed
// first, so a second call moves the opening to the new port. Needs the right to change the
// firewall; without it nothing changes. Never blocks: the commands are queued to one worker
// that runs the openings and closings one after another, in the order they were asked for.
// `executablePath` and `ruleName` name the program to firewalls that filter by program (none on
// Linux).
void AddFirewallException(const std::string& executablePath, const std::string& ruleName,
                          std::uint16_t port);

// Removes the rule AddFirewallException made, at the end of the run: queued behind any opening
// still to run, so that it never runs before it.
void RemoveFirewallException(const std::string& ruleName);

// Waits until every firewall command queued so far has ended, at most `bound`. True when they
// have; false when one still runs (a firewall tool that hangs does not hold the program).
bool WaitForFirewallCommands(std::chrono::milliseconds bound);

// The search path the firewall commands run with, and nothing else of the program's environment:
// `/usr/bin/env -i PATH=<kFirewallPath> /bin/sh -c SCRIPT sh MARK PORT INTERFACE...` opens,
// `... /bin/sh -c SCRIPT sh MARK` closes.
inline constexpr const char* kFirewallPath = "/usr/sbin:/usr/bin:/sbin:/bin";
// The shell script each of them runs, for tests.
std::string FirewallOpenScript();
std::string FirewallCloseScript();
// The mark of this user's rule: "seekmark-discovery-<uid>".
std::string FirewallRuleMark();

} // namespace seekmark
