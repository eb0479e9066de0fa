#pragma once
// A host network held in memory for the host-network tests: adapters and an address table the
// test sets up, addresses added and removed by context, ARP and echo answers the test decides,
// and a record of every call.

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostnet/local_interfaces.h"
#include "platform/host_network.h"

namespace seekmark::testing_hostnet {

inline std::uint32_t Addr(std::string_view text) {
    const auto value = ParseIpv4(text);
    return value.value_or(0xDEADBEEF);
}

class FakeHostNetwork final : public HostNetwork {
public:
    struct Installed {
        unsigned index = 0;
        std::uint32_t address = 0;
        std::uint32_t mask = 0;
    };
    struct ArpCall {
        std::uint32_t destination = 0;
        std::uint32_t source = 0;
    };
    struct EchoCall {
        std::uint32_t destination = 0;
        std::vector<std::uint8_t> data;
        int timeoutMs = 0;
    };

    // Set up by the test.
    AdapterList adapters;
    AddressTable table;
    int addError = 0;           // what AddAddress answers instead of adding
    bool addProbes = false;     // whether AddAddress stands for a platform that probes first
    int arpSilence = ETIMEDOUT; // what SendArp answers when nobody answers
    std::function<bool(std::uint32_t destination)> arpAnswered = [](std::uint32_t) {
        return false;
    };
    // When set, how the platform answers a set of ARP probes asked together; else it does not
    // ask together.
    std::function<std::vector<int>(std::span<const std::uint32_t> destinations,
                                   std::uint32_t source)>
        arpSet;
    EchoResult echo;
    // When set, answers per destination instead of `echo`.
    std::function<EchoResult(std::uint32_t destination)> echoFor;

    // Recorded.
    std::map<std::uint32_t, Installed> installed; // by context
    int addCalls = 0;
    std::vector<std::uint32_t> deleteCalls;
    std::vector<ArpCall> arpCalls;
    std::vector<EchoCall> echoCalls;

    AdapterList ListAdapters() override { return adapters; }
    AddressTable ListIpAddressTable() override { return table; }

    int AddAddress(unsigned interfaceIndex, std::uint32_t address, std::uint32_t mask,
                   std::uint32_t& context) override {
        ++addCalls;
        if (addError != 0)
            return addError;
        if (addProbes && arpAnswered(address))
            return EADDRINUSE;
        context = nextContext_++;
        installed[context] = {interfaceIndex, address, mask};
        table.rows.push_back({address, interfaceIndex});
        return 0;
    }

    int DeleteAddress(std::uint32_t context) override {
        deleteCalls.push_back(context);
        const auto found = installed.find(context);
        if (found == installed.end())
            return EINVAL;
        std::erase_if(table.rows, [&](const AddressRow& row) {
            return row.address == found->second.address &&
                   row.interfaceIndex == found->second.index;
        });
        installed.erase(found);
        return 0;
    }

    bool AddedAfterProbe(std::uint32_t context) override {
        return addProbes && installed.count(context) != 0;
    }

    int SendArp(std::uint32_t destination, std::uint32_t source) override {
        arpCalls.push_back({destination, source});
        for (const AddressRow& row : table.rows) {
            if (row.address == destination)
                return 0;
        }
        return arpAnswered(destination) ? 0 : arpSilence;
    }

    std::vector<int> SendArpSet(std::span<const std::uint32_t> destinations,
                                std::uint32_t source) override {
        return arpSet ? arpSet(destinations, source) : std::vector<int>{};
    }

    EchoResult SendEcho(std::uint32_t destination, std::span<const std::uint8_t> data,
                        int timeoutMs) override {
        echoCalls.push_back({destination, {data.begin(), data.end()}, timeoutMs});
        return echoFor ? echoFor(destination) : echo;
    }

private:
    std::uint32_t nextContext_ = 0x51;
};

} // namespace seekmark::testing_hostnet
