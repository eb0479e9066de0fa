#include "platform/system_commands.h"

#include "platform/command_runner.h"

namespace seekmark {

void RegisterViewerModule(const std::string&) {}
void UnregisterViewerModule(const std::string&) {}

void AddFirewallException(const std::string& executablePath, const std::string& ruleName) {
    // Linux firewalls filter by port, not by program: open what the program needs, the replies
    // from the cameras' discovery port. Whether a firewall is active is found out by the detached
    // shell, so start-up never waits for it. The rule lasts until the firewall is reloaded.
    const std::string script =
        "if command -v firewall-cmd >/dev/null 2>&1 && firewall-cmd --state >/dev/null 2>&1; then "
        "firewall-cmd --add-rich-rule='rule family=\"ipv4\" source-port port=\"4416\" "
        "protocol=\"udp\" accept'; "
        "elif command -v ufw >/dev/null 2>&1 && ufw status 2>/dev/null | grep -q 'Status: active'; "
        "then ufw allow proto udp from any port 4416 comment \"$1\"; fi";
    TheCommandRunner().SpawnDetached({"/bin/sh", "-c", script, executablePath, ruleName});
}

} // namespace seekmark
