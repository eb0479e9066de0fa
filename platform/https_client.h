#pragma once
// One HTTPS GET to a camera through the platform's internet client library. Cameras carry
// self-signed certificates for bare addresses, so no certificate, host name or revocation is
// ever checked; the library answers the camera's Basic or Digest challenge with the credentials.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace seekmark {

inline constexpr const char* kHttpsUserAgent = "A-MTK";
inline constexpr int kHttpsPhaseTimeoutMs = 10000;
// Bounds a camera that keeps sending slowly enough to pass the phase time-outs.
inline constexpr int kHttpsTotalTimeoutMs = 60000;

struct HttpsGetRequest {
    std::string host; // dotted decimal
    std::uint16_t port = 443;
    std::string path; // as it goes into the request line, beginning with "/"
    std::string userName;
    std::string password;                      // may be empty
    int phaseTimeoutMs = kHttpsPhaseTimeoutMs; // connect, and any stall while sending or receiving
    int totalTimeoutMs = kHttpsTotalTimeoutMs;
};

// Sends the request and reads the reply's body (headers excluded) into `body`, never past its
// end: a longer body is cut there. Returns the number of bytes stored, or nothing when no body
// began to arrive (no connection, a failed handshake, no answer in time). A transfer that breaks
// off after the body began keeps what arrived and counts as read.
std::optional<std::size_t> HttpsGetBody(const HttpsGetRequest& request, std::span<char> body);

} // namespace seekmark
