// Any bytes, in any pieces, as a camera's reply to the read exchange: the receive loop, the cut at
// the caller's capacity, the draining of the rest, the 401 rule and the Basic retry.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "camhttp/camera_get.h"
#include "camhttp/http_requests.h"

namespace {

using namespace seekmark;

enum class End { Close, Error, Silence, Endless };

// Hands out its stream in pieces whose sizes come from a small generator seeded by the input.
class StreamConnection final : public CameraConnection {
public:
    StreamConnection(std::string_view stream, End end, std::uint32_t seed)
        : stream_(stream), end_(end), state_(seed | 1) {}

    bool SendAll(std::string_view bytes) override { return !bytes.empty(); }
    WaitResult WaitReadable(int) override {
        return offset_ < stream_.size() || end_ != End::Silence ? WaitResult::Ready
                                                                : WaitResult::TimedOut;
    }
    int Receive(std::span<char> buffer) override {
        if (buffer.empty())
            __builtin_trap(); // an empty receive would read as the camera's close
        if (offset_ < stream_.size()) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
            const std::size_t n =
                std::min<std::size_t>({buffer.size(), stream_.size() - offset_, 1 + state_ % 3000});
            std::memcpy(buffer.data(), stream_.data() + offset_, n);
            offset_ += n;
            return static_cast<int>(n);
        }
        if (end_ == End::Endless) {
            std::fill(buffer.begin(), buffer.end(), '4');
            return static_cast<int>(buffer.size());
        }
        return end_ == End::Close ? 0 : -1;
    }

private:
    std::string_view stream_;
    End end_;
    std::size_t offset_ = 0;
    std::uint32_t state_;
};

class StreamNetwork final : public CameraNetwork {
public:
    std::string_view streams[2];
    End ends[2] = {End::Close, End::Close};
    bool connects[2] = {true, true};
    bool httpsFails = false;
    std::uint32_t seed = 1;
    int attempts = 0;

    std::unique_ptr<CameraConnection> Connect(Ipv4, std::uint16_t, int) override {
        const int n = std::min(attempts++, 1);
        if (!connects[n])
            return nullptr;
        return std::make_unique<StreamConnection>(streams[n], ends[n], seed + n);
    }
    std::optional<std::size_t> HttpsGet(const HttpsGetRequest&, std::span<char> body) override {
        if (httpsFails)
            return std::nullopt;
        const std::size_t n = std::min(body.size(), streams[0].size());
        if (n > 0)
            std::memcpy(body.data(), streams[0].data(), n);
        return n;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const std::size_t capacity = (data[0] | (data[1] << 8)) % 4200;
    const std::uint8_t flags = data[2];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 5), size - 5);
    const std::size_t split = bytes.size() * data[4] / 255;

    StreamNetwork network;
    network.seed = data[3];
    network.streams[0] = bytes.substr(0, split);
    network.streams[1] = bytes.substr(split);
    network.connects[0] = (flags & 0x02) == 0;
    network.connects[1] = (flags & 0x04) == 0;
    network.ends[0] = static_cast<End>((flags >> 3) & 3);
    network.ends[1] = static_cast<End>((flags >> 5) & 3);
    network.httpsFails = (flags & 0x80) != 0;

    DeviceRecord device{};
    device.IpAddress = 0x0A00000Au;
    device.UsePrimaryAddress = 1;
    if (flags & 0x01) {
        SetFieldText(device.HttpsEnabled, "yes");
        SetFieldText(device.HttpsScheme, "https");
        device.HttpsPort = 443;
    }
    CameraHttpState state;
    CameraSession session{network, state, device, {}, {}};
    session.options.replyByteLimit = 64 * 1024; // keeps an endless reply short
    session.hooks.credentials = [] { return CameraCredentials{"admin", "pw"}; };

    // Exactly the capacity, so that a write past it is caught.
    std::vector<char> storage(capacity);
    ReplyBuffer reply(storage);
    const CameraGetOutcome outcome =
        CameraGet(session, "/param.cgi?action=list&group=Network", reply);
    if (reply.Size() > capacity)
        __builtin_trap();
    if (outcome == CameraGetOutcome::Failed)
        return 0;
    if ((outcome == CameraGetOutcome::Unauthorized) != IsUnauthorizedReply(reply.Text()))
        __builtin_trap();
    // The reply text is the first bytes of what the answering connection sent (a reply without
    // end never gets here: it fails).
    const bool https = (flags & 0x01) != 0;
    const std::string_view sent = network.streams[https ? 0 : network.attempts - 1];
    if (reply.Text() != sent.substr(0, std::min(capacity, sent.size())))
        __builtin_trap();
    if (!https) {
        // Basic follows exactly when the Digest reply was refused, and is remembered.
        if (network.attempts == 1 &&
            (IsUnauthorizedReply(reply.Text()) || state.UseDigestAuth != 1))
            __builtin_trap();
        if (network.attempts == 2 && state.UseDigestAuth != 0)
            __builtin_trap();
    }
    return 0;
}
