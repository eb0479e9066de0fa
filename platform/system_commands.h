#pragma once
// The host changes the program asks for at start-up and shutdown: registering the viewer module
// and opening the firewall for discovery replies. All fire-and-forget.

#include <string>

namespace seekmark {

// Makes the viewer module in `programDir` (with a trailing separator) known to the system.
// On Linux the module is found beside the executable, so there is nothing to register.
void RegisterViewerModule(const std::string& programDir);
void UnregisterViewerModule(const std::string& programDir);

// Lets the discovery replies (UDP from port 4416) through the host's firewall for the program at
// `executablePath`, under the rule name `ruleName`. On Linux: firewalld or ufw when one of them
// is active, otherwise nothing. Started detached; never blocks.
void AddFirewallException(const std::string& executablePath, const std::string& ruleName);

} // namespace seekmark
