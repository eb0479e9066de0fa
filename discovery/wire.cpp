#include "discovery/wire.h"

#include <cstring>

namespace seekmark {

void WriteDiscoveryRequest(std::span<std::uint8_t, kDiscoveryBufferSize> buffer) {
    DiscoveryRequest request{};
    std::memcpy(request.Header.Magic, "AvCm", 4);
    std::memcpy(request.Header.HeaderVersion, "01", 2);
    WriteLe16(request.Header.HeaderLength, sizeof(DiscoveryHeader));
    WriteLe32(request.Header.HeaderMarker, 0xFFFFFFFFu);
    std::memcpy(buffer.data(), &request, sizeof request);
}

std::size_t DiscoveryRequestWireLength(std::span<const std::uint8_t, kDiscoveryBufferSize> buffer) {
    DiscoveryHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    // The sender puts the first BodyLength + 8 bytes on the wire, never more than the buffer holds.
    const std::size_t length = std::size_t{ReadLe16(header.BodyLength)} + 8;
    return length < kDiscoveryBufferSize ? length : kDiscoveryBufferSize;
}

} // namespace seekmark
