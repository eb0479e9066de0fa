#include "platform/system_commands.h"

#include <unistd.h>

#include "platform/command_runner.h"

namespace seekmark {

namespace {

// Removes every rule carrying the mark in $1 from the three places the opening may have used.
// Each rule is found by its mark alone, so a rule made with another port range (the range
// changed since) goes as well.
constexpr const char* kCloseRules = R"sh(
for handle in $(nft -a list chain inet firewalld filter_INPUT 2>/dev/null |
        sed -n "s/.*comment \"$1\" # handle \([0-9][0-9]*\)\$/\1/p"); do
    nft delete rule inet firewalld filter_INPUT handle "$handle"
done
for chain in ufw-user-input INPUT; do
    iptables -w -S "$chain" 2>/dev/null | grep -F -- "--comment $1 " | sed 's/^-A /-D /' |
        while read -r rule; do iptables -w $rule; done
done
)sh";

// Opens UDP from port 4416 to the ephemeral range in the first firewall found running. A
// firewall's own rules would drop what an accept in a table of ours lets through, so the rule
// goes into the firewall's own input chain, at its top, and only into the running set.
constexpr const char* kOpenRule = R"sh(
# (Read whole: dash's byte-wise `read` gets only the first byte of a sysctl file.)
range=$(cat /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null) || exit 0
set -- "$1" $range
low=$2 high=$3
case "$low:$high" in *[!0-9:]*|:*|*:) exit 0 ;; esac
if nft list chain inet firewalld filter_INPUT >/dev/null 2>&1; then
    nft insert rule inet firewalld filter_INPUT udp sport 4416 udp dport "$low-$high" accept \
        comment "\"$1\""
elif iptables -w -n -L ufw-user-input >/dev/null 2>&1; then
    iptables -w -I ufw-user-input -p udp --sport 4416 --dport "$low:$high" \
        -m comment --comment "$1" -j ACCEPT
elif command -v firewall-cmd >/dev/null 2>&1 && firewall-cmd --state >/dev/null 2>&1; then
    iptables -w -I INPUT -p udp --sport 4416 --dport "$low:$high" \
        -m comment --comment "$1" -j ACCEPT
fi
)sh";

void Spawn(const std::string& script) {
    TheCommandRunner().SpawnDetached({"/bin/sh", "-c", script, "sh", FirewallRuleMark()});
}

} // namespace

void RegisterViewerModule(const std::string&) {}
void UnregisterViewerModule(const std::string&) {}

std::string FirewallRuleMark() {
    return "seekmark-discovery-" + std::to_string(getuid());
}

std::string FirewallOpenScript() {
    // One script, so that the stale rule is gone before the new one goes in.
    return std::string(kCloseRules) + kOpenRule;
}

std::string FirewallCloseScript() {
    return kCloseRules;
}

void AddFirewallException(const std::string&, const std::string&) {
    Spawn(FirewallOpenScript());
}

void RemoveFirewallException(const std::string&) {
    Spawn(FirewallCloseScript());
}

} // namespace seekmark
