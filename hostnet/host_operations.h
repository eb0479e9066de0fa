#pragma once
// The host-network operations as the program's window calls them: on this host's own network,
// the alias seeded from the clock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "hostnet/hostnet_state.h"

namespace seekmark {

int GetLocalAddress(char* buffer, std::size_t size);
int GetLocalAddress(std::string& text);
std::optional<bool> HasAutoIpAddress();
std::optional<unsigned> FindAliasInterface();

int AddAutoIpAlias(std::string_view address, std::string_view mask, std::uint32_t& context);
// Whether `address` is reached on one of the host's own links (IsOnAdapterLink), not through a
// router.
bool IsOnHostLink(Ipv4 address);
void PrepareAutoIpAlias(HostNetState& state);
int RemoveAutoIpAlias(const HostNetState& state);
// At start-up: removes the link-local aliases marked as this program's that no running instance
// holds (a crashed run's), so that this run can make its own.
int RemoveStaleAutoIpAliases();

bool ArpProbe(std::string_view destination, std::string_view source);
std::optional<bool> ArpProbeAnswered(std::string_view destination, std::string_view source);
std::optional<std::vector<std::optional<bool>>>
ArpProbeSetAnswered(std::span<const Ipv4> destinations, std::string_view source);
int EchoProbe(HostNetState& state, std::string_view address);

} // namespace seekmark
