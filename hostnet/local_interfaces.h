#pragma once
// Three questions about the host's own IPv4 addresses: its primary address (from the adapter
// list), whether it already holds a link-local address, and which interface a link-local alias
// goes to (both from the address table). Nothing is kept between calls; each asks the platform
// afresh. Failures write a diagnostic line to standard output and nothing else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/ipv4.h"
#include "platform/host_network.h"

namespace seekmark {

// The size of the buffer callers hold an address text in.
inline constexpr std::size_t kAddressTextSize = 32;

// The walk of the adapter list. The answer comes from the first adapter that has an address
// other than "0.0.0.0"; within it, from the first address that contains neither "169.254" nor
// "0.0.0.0" (substring tests), else from its last address. `text` receives the last address
// text looked at and is left alone when there was none. Returns 1 when some adapter has an
// address other than "0.0.0.0", else 0 (also when the list could not be read: then the
// diagnostic line is written).
int PickLocalAddress(const AdapterList& list, std::string& text);

// False, after writing the diagnostic line, when the table could not be read.
bool AddressTableRead(const AddressTable& table);
// Whether the dotted text of any row contains "169.254.".
bool RowsHaveAutoIpAddress(std::span<const AddressRow> rows);
// The interface of the first row that is neither "127.0.0.1" nor "0.0.0.0", else that of the
// last row; no answer for an empty table.
std::optional<unsigned> AliasInterfaceAmong(std::span<const AddressRow> rows);

// Whether `address` lies in the subnet of one of the adapters' addresses (the link-local alias's
// /16 among them): reached on one of the host's own links, not through a router. False for an
// address of the host's own.
bool IsOnAdapterLink(const AdapterList& list, Ipv4 address);

// The same over the platform's current lists. The buffer receives the address text (cut to
// `size` - 1 characters) and is left alone when there was none.
int GetLocalAddress(HostNetwork& network, char* buffer, std::size_t size);
int GetLocalAddress(HostNetwork& network, std::string& text);
// No answer when the table could not be read.
std::optional<bool> HasAutoIpAddress(HostNetwork& network);
// No answer when the table could not be read or is empty.
std::optional<unsigned> FindAliasInterface(HostNetwork& network);
// False also when the adapter list could not be read.
bool IsOnHostLink(HostNetwork& network, Ipv4 address);

} // namespace seekmark
