// Any plan file, CSV or JSON: the parser either refuses it naming a line inside the text, or
// gives a plan that holds what the file said: at least one camera, no MAC address or fixed
// address twice, fixed addresses never 0.0.0.0, DHCP entries without addresses, entries on
// lines in order. An accepted plan written back out as CSV reads back the same,
// texts byte for byte (nothing cut or re-encoded).
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/ipv4.h"
#include "lan/batch_check.h"
#include "lan/batch_plan.h"

namespace {

using namespace seekmark;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    return out + '"';
}

std::string Address(const std::optional<Ipv4>& address) {
    return address ? FormatIpv4(*address) : std::string();
}

std::string AsCsv(const BatchPlan& plan) {
    std::string out = "mac,mode,ip,mask,gateway,dns1,dns2,user,password,new_password\n";
    for (const PlanEntry& e : plan.entries) {
        out += FormatMacBytes(e.mac) + (e.staticIp ? ",static," : ",dhcp,");
        if (e.staticIp)
            out += FormatIpv4(e.ip) + ',' + FormatIpv4(e.mask) + ',' + FormatIpv4(e.gateway);
        else
            out += ",,";
        out += ',' + Address(e.dns1) + ',' + Address(e.dns2);
        for (const auto* text : {&e.userName, &e.password, &e.newPassword})
            out += ',' + (*text ? Quoted(**text) : std::string());
        out += '\n';
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PlanParseResult result = ParsePlan(text);
    if (!result.plan) {
        Require(!result.error.message.empty());
        const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        Require(result.error.line >= 0 && result.error.line <= lines);
        return 0;
    }
    const BatchPlan& plan = *result.plan;
    Require(!plan.entries.empty() && plan.entries.size() <= kMaxPlanEntries);
    std::set<MacBytes> macs;
    std::set<Ipv4> addresses;
    int previousLine = 0;
    for (const PlanEntry& e : plan.entries) {
        Require(e.line >= previousLine && e.line >= 1);
        previousLine = e.line;
        Require(macs.insert(e.mac).second);
        if (e.staticIp) {
            Require(e.ip != 0 && e.mask != 0 && e.gateway != 0);
            Require(addresses.insert(e.ip).second);
        } else {
            Require(e.ip == 0 && e.mask == 0 && e.gateway == 0);
        }
        for (const auto* t : {&e.userName, &e.password, &e.newPassword}) {
            if (!*t)
                continue;
            Require(!(*t)->empty());
            // Camera bytes are one per character: never longer than the UTF-8 text.
            if (const auto bytes = CameraBytesOfUtf8(**t))
                Require(bytes->size() <= (*t)->size());
        }
    }

    const PlanParseResult again = ParsePlanCsv(AsCsv(plan));
    Require(again.plan.has_value());
    Require(again.plan->entries.size() == plan.entries.size());
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        PlanEntry a = plan.entries[i];
        PlanEntry b = again.plan->entries[i];
        a.line = b.line = 0;
        Require(a == b);
    }
    return 0;
}
