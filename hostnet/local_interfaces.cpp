/*
 * Answers questions about the host's own IPv4 addresses from the adapter list and the address
 * table a HostNetwork returns. Helpers that take an already-read list do the choosing. The
 * overloads taking a HostNetwork read a fresh list on each call and pass it to those helpers, so
 * no answer is cached and two calls may see different tables.
 */
#include "hostnet/local_interfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace seekmark {

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

} // namespace

int PickLocalAddress(const AdapterList& list, std::string& text) {
    if (list.error != 0 || list.adapters.empty()) {
        std::fputs("Call to GetAdaptersInfo failed.\n", stdout);
        std::fflush(stdout);
        return 0;
    }
    bool found = false;
    for (const Adapter& adapter : list.adapters) {
        if (found)
            break;
        for (const AdapterAddress& entry : adapter.addresses) {
            // Cut to 31 characters, so the text always fits a kAddressTextSize buffer with its
            // terminator.
            text = entry.address.substr(0, kAddressTextSize - 1);
            if (text != "0.0.0.0")
                found = true;
            // A link-local or empty address may still be followed by a better one.
            if (!Contains(text, "169.254") && !Contains(text, "0.0.0.0"))
                break;
        }
    }
    return found ? 1 : 0;
}

bool AddressTableRead(const AddressTable& table) {
    if (table.error == 0)
        return true;
    std::printf("Call to GetIpAddrTable failed with error %d.\n", table.error);
    std::fflush(stdout);
    return false;
}

bool RowsHaveAutoIpAddress(std::span<const AddressRow> rows) {
    for (const AddressRow& row : rows) {
        if (Contains(FormatIpv4(row.address), "169.254."))
            return true;
    }
    return false;
}

std::optional<unsigned> AliasInterfaceAmong(std::span<const AddressRow> rows) {
    for (const AddressRow& row : rows) {
        const std::string text = FormatIpv4(row.address);
        if (text != "127.0.0.1" && text != "0.0.0.0")
            return row.interfaceIndex;
    }
    if (rows.empty())
        return std::nullopt;
    return rows.back().interfaceIndex;
}

bool IsOnAdapterLink(const AdapterList& list, Ipv4 address) {
    for (const Adapter& adapter : list.adapters) {
        for (const AdapterAddress& entry : adapter.addresses) {
            const auto own = ParseIpv4(entry.address);
            const auto mask = ParseIpv4(entry.mask);
            // Unparsable entries, a zero address and a zero mask are skipped, since a zero mask
            // would put every address in the subnet. An entry equal to `address` itself is skipped
            // too.
            if (!own || !mask || *own == 0 || *mask == 0 || *own == address)
                continue;
            if ((*own & *mask) == (address & *mask))
                return true;
        }
    }
    return false;
}

int GetLocalAddress(HostNetwork& network, std::string& text) {
    std::string picked;
    const int result = PickLocalAddress(network.ListAdapters(), picked);
    if (!picked.empty())
        text = picked;
    return result;
}

int GetLocalAddress(HostNetwork& network, char* buffer, std::size_t size) {
    std::string text;
    const int result = GetLocalAddress(network, text);
    if (buffer != nullptr && size > 0 && !text.empty()) {
        const std::size_t length = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
    }
    return result;
}

std::optional<bool> HasAutoIpAddress(HostNetwork& network) {
    const AddressTable table = network.ListIpAddressTable();
    if (!AddressTableRead(table))
        return std::nullopt;
    return RowsHaveAutoIpAddress(table.rows);
}

std::optional<unsigned> FindAliasInterface(HostNetwork& network) {
    const AddressTable table = network.ListIpAddressTable();
    if (!AddressTableRead(table))
        return std::nullopt;
    return AliasInterfaceAmong(table.rows);
}

bool IsOnHostLink(HostNetwork& network, Ipv4 address) {
    const AdapterList list = network.ListAdapters();
    return list.error == 0 && IsOnAdapterLink(list, address);
}

} // namespace seekmark
