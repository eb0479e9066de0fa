/*
 * Turns the platform's ARP and ICMP echo primitives into presence answers. Each ARP result code is
 * mapped to answered, unanswered or undecided. ArpProbe folds undecided into false, while the set
 * form keeps one answer per destination in its order. EchoProbe records its outcome in
 * HostNetState::EchoReplied.
 */
#include "hostnet/probes.h"

#include <cerrno>
#include <cstdio>

#include "hostnet/local_interfaces.h"

namespace seekmark {

namespace {

void ReportSendFailure(int error) {
    std::printf("\tCall to IcmpSendEcho failed.\n");
    std::printf("\tIcmpSendEcho returned error: %ld\n", static_cast<long>(error));
    std::fflush(stdout);
}

} // namespace

bool ArpProbe(HostNetwork& network, std::string_view destination, std::string_view source) {
    return ArpProbeAnswered(network, destination, source).value_or(false);
}

namespace {

// 0 is an answer. ETIMEDOUT and EHOSTUNREACH mean the request went out and nobody replied. Any
// other code means the probe could not tell.
std::optional<bool> AnsweredOf(int result) {
    if (result == 0)
        return true;
    if (result == ETIMEDOUT || result == EHOSTUNREACH)
        return false;
    return std::nullopt;
}

} // namespace

std::optional<bool> ArpProbeAnswered(HostNetwork& network, std::string_view destination,
                                     std::string_view source) {
    const auto destinationValue = ParseIpv4(destination);
    if (!destinationValue)
        return std::nullopt;
    return AnsweredOf(network.SendArp(*destinationValue, ParseIpv4(source).value_or(0)));
}

std::optional<std::vector<std::optional<bool>>>
ArpProbeSetAnswered(HostNetwork& network, std::span<const Ipv4> destinations,
                    std::string_view source) {
    // The platform is asked before anything is checked. An empty destination list, or a result
    // count that differs from it, discards the results and gives no answer.
    const std::vector<int> results =
        network.SendArpSet(destinations, ParseIpv4(source).value_or(0));
    if (destinations.empty() || results.size() != destinations.size())
        return std::nullopt;
    std::vector<std::optional<bool>> answers;
    for (const int result : results)
        answers.push_back(AnsweredOf(result));
    return answers;
}

int EchoProbe(HostNetwork& network, HostNetState& state, std::string_view address) {
    const auto destination = ParseIpv4(address);
    if (!destination) {
        // Nothing can be sent to it; it reads as a request that got no reply.
        ReportSendFailure(EINVAL);
        state.EchoReplied = 0;
        return 1;
    }
    const EchoResult result = network.SendEcho(*destination, kEchoData, kEchoTimeoutMs);
    if (!result.started) {
        std::printf("\tUnable to open handle.\n");
        std::printf("IcmpCreatefile returned error: %ld\n", static_cast<long>(result.error));
        std::fflush(stdout);
        state.EchoReplied = 0;
        return 0;
    }
    // Any reply counts, whatever result.error holds. Every path writes EchoReplied, so a 1 from an
    // earlier probe never outlives a failed one.
    if (result.replies > 0) {
        state.EchoReplied = 1;
    } else {
        ReportSendFailure(result.error);
        state.EchoReplied = 0;
    }
    return 1;
}

} // namespace seekmark
