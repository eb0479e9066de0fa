#pragma once
// A camera network held in memory for the camhttp tests: each connection answers the request
// sent on it as the test's responder decides (chunks, then a close, an error, silence, or bytes
// without end), and every connection, request and wait is recorded.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camhttp/camera_get.h"

namespace seekmark::testing_camhttp {

// How a connection answers.
struct Answer {
    enum class End { Close, Error, Silence, Endless };
    std::vector<std::string> chunks; // one per receive (cut to the receive's size)
    End end = End::Close;

    static Answer Text(std::string text, End end = End::Close) {
        return Answer{{std::move(text)}, end};
    }
    static Answer Silent() { return Answer{{}, End::Silence}; }
};

// The scheme of a request written by DigestGet or BasicGet.
inline std::string SchemeOf(std::string_view request) {
    if (request.find("\r\nAuthorization: Digest ") != std::string_view::npos)
        return "Digest";
    if (request.find("\r\nAuthorization:Basic ") != std::string_view::npos)
        return "Basic";
    return "none";
}

// The path of the request line.
inline std::string PathOf(std::string_view request) {
    const auto start = request.find(' ');
    const auto end = request.find(" HTTP/1.1\r\n");
    if (start == std::string_view::npos || end == std::string_view::npos || end <= start)
        return {};
    return std::string(request.substr(start + 1, end - start - 1));
}

struct ConnectionRecord {
    Ipv4 address = 0;
    std::uint16_t port = 0;
    int timeoutMs = 0;
    bool made = false;
    std::string sent;
    std::vector<int> waits; // the time-out of every readiness wait
    std::vector<std::size_t> receiveSizes;
    std::size_t delivered = 0; // bytes handed out by receives
};

class FakeCameraNetwork final : public CameraNetwork {
public:
    // Set up by the test. `respond` sees the request text sent on the connection.
    std::function<Answer(const std::string& request)> respond = [](const std::string&) {
        return Answer::Text("HTTP/1.1 200 OK\r\n\r\n");
    };
    // Whether the n-th connection attempt (0-based) is made.
    std::function<bool(int attempt)> connects = [](int) { return true; };
    bool sendFails = false;
    // The HTTPS body, or nothing for a failed request.
    std::function<std::optional<std::string>(const HttpsGetRequest&)> https =
        [](const HttpsGetRequest&) { return std::optional<std::string>("ok"); };

    // Recorded.
    std::vector<std::shared_ptr<ConnectionRecord>> connections;
    std::vector<HttpsGetRequest> httpsRequests;

    std::unique_ptr<CameraConnection> Connect(Ipv4 address, std::uint16_t port,
                                              int timeoutMs) override {
        auto record = std::make_shared<ConnectionRecord>();
        record->address = address;
        record->port = port;
        record->timeoutMs = timeoutMs;
        record->made = connects(static_cast<int>(connections.size()));
        connections.push_back(record);
        if (!record->made)
            return nullptr;
        return std::make_unique<Connection>(*this, record);
    }

    std::optional<std::size_t> HttpsGet(const HttpsGetRequest& request,
                                        std::span<char> body) override {
        httpsRequests.push_back(request);
        const auto text = https(request);
        if (!text)
            return std::nullopt;
        const std::size_t n = std::min(text->size(), body.size());
        std::memcpy(body.data(), text->data(), n);
        return n;
    }

    // The requests made, in order, as "Scheme path".
    std::vector<std::string> Requests() const {
        std::vector<std::string> list;
        for (const auto& c : connections)
            if (c->made)
                list.push_back(SchemeOf(c->sent) + " " + PathOf(c->sent));
        return list;
    }

private:
    class Connection final : public CameraConnection {
    public:
        Connection(FakeCameraNetwork& network, std::shared_ptr<ConnectionRecord> record)
            : network_(network), record_(std::move(record)) {}

        bool SendAll(std::string_view bytes) override {
            if (network_.sendFails)
                return false;
            record_->sent.append(bytes);
            return true;
        }
        WaitResult WaitReadable(int timeoutMs) override {
            record_->waits.push_back(timeoutMs);
            Prepare();
            if (chunk_ < answer_->chunks.size())
                return WaitResult::Ready;
            return answer_->end == Answer::End::Silence ? WaitResult::TimedOut : WaitResult::Ready;
        }
        int Receive(std::span<char> buffer) override {
            Prepare();
            record_->receiveSizes.push_back(buffer.size());
            if (buffer.empty())
                return -1;
            if (chunk_ < answer_->chunks.size()) {
                const std::string& chunk = answer_->chunks[chunk_];
                const std::size_t n = std::min(buffer.size(), chunk.size() - offset_);
                std::memcpy(buffer.data(), chunk.data() + offset_, n);
                offset_ += n;
                if (offset_ == chunk.size()) {
                    ++chunk_;
                    offset_ = 0;
                }
                record_->delivered += n;
                return static_cast<int>(n);
            }
            switch (answer_->end) {
            case Answer::End::Close:
                return 0;
            case Answer::End::Endless:
                std::fill(buffer.begin(), buffer.end(), 'x');
                record_->delivered += buffer.size();
                return static_cast<int>(buffer.size());
            case Answer::End::Error:
            case Answer::End::Silence:
                return -1;
            }
            return -1;
        }

    private:
        void Prepare() {
            if (!answer_)
                answer_ = network_.respond(record_->sent);
        }

        FakeCameraNetwork& network_;
        std::shared_ptr<ConnectionRecord> record_;
        std::optional<Answer> answer_;
        std::size_t chunk_ = 0;
        std::size_t offset_ = 0;
    };
};

// A camera record on the plain transport at 192.168.0.90 (link-local 169.254.7.9).
inline DeviceRecord PlainCamera() {
    DeviceRecord device{};
    device.InfoVersion[0] = '5';
    device.IpAddress = Ipv4FromHostValue(0xC0A8005A);
    device.AutoIpAddress = Ipv4FromHostValue(0xA9FE0709);
    device.UsePrimaryAddress = 1;
    device.HeaderVersion[0] = '0';
    device.HeaderVersion[1] = '2';
    return device;
}

} // namespace seekmark::testing_camhttp
