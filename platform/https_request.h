#pragma once
// What one HTTPS GET to a camera asks for: the request the camera exchanges hand to the
// platform's internet client (platform/https_client.h) or to a stand-in in tests.

#include <cstdint>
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

} // namespace seekmark
