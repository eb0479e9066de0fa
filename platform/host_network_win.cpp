// The Windows side of the host network layer, on the IP Helper API: GetAdaptersAddresses for the
// adapters, GetIpAddrTable for the address table, AddIPAddress and DeleteIPAddress for the
// temporary link-local address (an administrator's right: without it the add is refused with
// EPERM and the program goes on without the address), SendARP and IcmpSendEcho for the probes.
// Windows error codes come back as the errno values host_network.h names.

// Winsock first: the IP Helper headers build on it, and the ICMP header on them.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <icmpapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/host_network.h"
#include "platform/winsock_win.h"

namespace seekmark {

namespace {

using winnet::DottedText;
using winnet::ErrnoFromWindowsError;

bool IsUsableDestination(std::uint32_t address) {
    const std::uint32_t value = ntohl(address);
    return value != 0 && value != 0xFFFFFFFFu && (value >> 28) != 0xE;
}

// The table GetIpAddrTable fills, grown until it fits.
std::vector<unsigned char> ReadIpAddrTable(DWORD& result) {
    ULONG size = 0;
    std::vector<unsigned char> storage(sizeof(MIB_IPADDRTABLE));
    size = static_cast<ULONG>(storage.size());
    result = GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(storage.data()), &size, TRUE);
    for (int attempt = 0; attempt < 3 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        storage.resize(size);
        result = GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(storage.data()), &size, TRUE);
    }
    return storage;
}

bool IsOwnAddress(std::uint32_t address) {
    DWORD result = 0;
    const std::vector<unsigned char> storage = ReadIpAddrTable(result);
    if (result != NO_ERROR)
        return false;
    const auto* table = reinterpret_cast<const MIB_IPADDRTABLE*>(storage.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (table->table[i].dwAddr == address)
            return true;
    }
    return false;
}

// An ICMP status that another host sent back about the request: it answered, if not as asked.
bool IsErrorFromAnotherHost(ULONG status) {
    switch (status) {
    case IP_DEST_NET_UNREACHABLE:
    case IP_DEST_HOST_UNREACHABLE:
    case IP_DEST_PROT_UNREACHABLE:
    case IP_DEST_PORT_UNREACHABLE:
    case IP_TTL_EXPIRED_TRANSIT:
    case IP_PARAM_PROBLEM:
    case IP_SOURCE_QUENCH:
        return true;
    default:
        return false;
    }
}

class WindowsHostNetwork final : public HostNetwork {
public:
    AdapterList ListAdapters() override {
        AdapterList list;
        ULONG size = 16 * 1024;
        std::vector<unsigned char> storage;
        ULONG result = ERROR_BUFFER_OVERFLOW;
        for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
            storage.resize(size);
            result = GetAdaptersAddresses(
                AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data()), &size);
        }
        if (result == ERROR_NO_DATA) {
            list.error = ENODATA;
            return list;
        }
        if (result != NO_ERROR) {
            list.error = ErrnoFromWindowsError(result);
            return list;
        }
        for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data()); a; a = a->Next) {
            if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
                continue;
            Adapter adapter;
            adapter.index = a->IfIndex;
            adapter.name = winnet::Utf8FromWide(a->FriendlyName);
            if (adapter.name.empty() && a->AdapterName)
                adapter.name = a->AdapterName;
            for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
                const SOCKADDR* sa = u->Address.lpSockaddr;
                if (!sa || sa->sa_family != AF_INET)
                    continue;
                sockaddr_in in{};
                std::memcpy(&in, sa, sizeof in);
                ULONG mask = 0;
                ConvertLengthToIpv4Mask(u->OnLinkPrefixLength, &mask);
                adapter.addresses.push_back({DottedText(in.sin_addr.s_addr), DottedText(mask)});
            }
            if (adapter.addresses.empty())
                adapter.addresses.push_back({"0.0.0.0", "0.0.0.0"});
            list.adapters.push_back(std::move(adapter));
        }
        std::stable_sort(list.adapters.begin(), list.adapters.end(),
                         [](const Adapter& x, const Adapter& y) { return x.index < y.index; });
        if (list.adapters.empty())
            list.error = ENODATA;
        return list;
    }

    AddressTable ListIpAddressTable() override {
        AddressTable table;
        DWORD result = 0;
        const std::vector<unsigned char> storage = ReadIpAddrTable(result);
        if (result != NO_ERROR) {
            table.error = ErrnoFromWindowsError(result);
            return table;
        }
        const auto* rows = reinterpret_cast<const MIB_IPADDRTABLE*>(storage.data());
        for (DWORD i = 0; i < rows->dwNumEntries; ++i)
            table.rows.push_back({rows->table[i].dwAddr, rows->table[i].dwIndex});
        return table;
    }

    int AddAddress(unsigned interfaceIndex, std::uint32_t address, std::uint32_t mask,
                   std::uint32_t& context) override {
        ULONG nteContext = 0;
        ULONG nteInstance = 0;
        const DWORD result = AddIPAddress(address, mask, interfaceIndex, &nteContext, &nteInstance);
        if (result != NO_ERROR)
            return ErrnoFromWindowsError(result);
        if (nteContext == 0) {
            // A context of 0 could never be removed again: take the address back at once.
            DeleteIPAddress(nteContext);
            return EIO;
        }
        std::lock_guard lock(mutex_);
        contexts_.insert(nteContext);
        context = nteContext;
        return 0;
    }

    int DeleteAddress(std::uint32_t context) override {
        {
            std::lock_guard lock(mutex_);
            if (context == 0 || contexts_.erase(context) == 0)
                return EINVAL;
        }
        return ErrnoFromWindowsError(DeleteIPAddress(context));
    }

    int SendArp(std::uint32_t destination, std::uint32_t source) override {
        if (!IsUsableDestination(destination))
            return EINVAL;
        if (IsOwnAddress(destination))
            return 0;
        if (source != 0 && !IsOwnAddress(source))
            return EADDRNOTAVAIL;
        ULONG mac[2] = {};
        ULONG length = 6;
        const DWORD result = SendARP(destination, source, mac, &length);
        if (result == NO_ERROR)
            return length > 0 ? 0 : ETIMEDOUT;
        return ErrnoFromWindowsError(result);
    }

    EchoResult SendEcho(std::uint32_t destination, std::span<const std::uint8_t> data,
                        int timeoutMs) override {
        EchoResult echo;
        const HANDLE icmp = IcmpCreateFile();
        if (icmp == INVALID_HANDLE_VALUE) {
            echo.error = ErrnoFromWindowsError(GetLastError());
            return echo;
        }
        echo.started = true;
        // Room for the reply, its data and an ICMP error's 8 bytes, as IcmpSendEcho asks.
        std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + data.size() + 8 + 64);
        const DWORD count = IcmpSendEcho(
            icmp, destination, const_cast<std::uint8_t*>(data.data()),
            static_cast<WORD>(std::min<std::size_t>(data.size(), 0xFFFF)), nullptr, reply.data(),
            static_cast<DWORD>(reply.size()), static_cast<DWORD>(std::max(timeoutMs, 0)));
        const DWORD error = count == 0 ? GetLastError() : 0;
        IcmpCloseHandle(icmp);
        if (count == 0) {
            echo.error =
                error == IP_REQ_TIMED_OUT || error == 0 ? ETIMEDOUT : ErrnoFromWindowsError(error);
            return echo;
        }
        const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
        if (first->Status == IP_SUCCESS ||
            (IsErrorFromAnotherHost(first->Status) && !IsOwnAddress(first->Address))) {
            echo.replies = 1;
            return echo;
        }
        echo.error = first->Status == IP_REQ_TIMED_OUT ? ETIMEDOUT : EHOSTUNREACH;
        return echo;
    }

private:
    std::mutex mutex_;
    std::set<std::uint32_t> contexts_; // the addresses this process added and has not removed
};

} // namespace

HostNetwork& SystemHostNetwork() {
    static WindowsHostNetwork network;
    return network;
}

} // namespace seekmark
