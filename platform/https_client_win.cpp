// The Windows side of the HTTPS GET to a camera: WinHTTP, on the system's own TLS, so that no
// TLS library ships with the program. As on Linux: no certificate, host name or revocation
// check, no redirect followed, the camera's Basic or Digest challenge answered once with the
// credentials.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "platform/https_client.h"
#include "platform/winsock_win.h"

namespace seekmark {

namespace {

// The body goes into the caller's buffer in pieces of at most this many bytes, as the Linux side
// reads it.
constexpr DWORD kReadPiece = 255;

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

DWORD StatusCode(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    return status;
}

// Digest when the camera offers it, else Basic; 0 when it offers neither.
DWORD ChosenScheme(HINTERNET request) {
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = 0;
    if (!WinHttpQueryAuthSchemes(request, &supported, &first, &target))
        return 0;
    if (supported & WINHTTP_AUTH_SCHEME_DIGEST)
        return WINHTTP_AUTH_SCHEME_DIGEST;
    if (supported & WINHTTP_AUTH_SCHEME_BASIC)
        return WINHTTP_AUTH_SCHEME_BASIC;
    return 0;
}

} // namespace

std::optional<std::size_t> HttpsGetBody(const HttpsGetRequest& request, std::span<char> body) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(request.totalTimeoutMs);

    const std::wstring agent = winnet::WideFromUtf8(kHttpsUserAgent);
    InternetHandle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return std::nullopt;
    const int phase = std::max(1, request.phaseTimeoutMs);
    WinHttpSetTimeouts(session.get(), phase, phase, phase, phase);

    const std::wstring host = winnet::WideFromUtf8(request.host);
    InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), request.port, 0));
    if (!connection)
        return std::nullopt;
    // The path goes out as the caller wrote it: WinHTTP is told not to escape it again.
    const std::wstring path = winnet::WideFromUtf8(request.path);
    InternetHandle exchange(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE));
    if (!exchange)
        return std::nullopt;
    HINTERNET h = exchange.get();
    DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                     SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    WinHttpSetOption(h, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof security);
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);
    DWORD noKeepAlive = WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &noKeepAlive, sizeof noKeepAlive);

    const std::wstring user = winnet::WideFromUtf8(request.userName);
    const std::wstring password = winnet::WideFromUtf8(request.password);
    bool answered = false;
    for (;;) {
        if (!WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                0) ||
            !WinHttpReceiveResponse(h, nullptr))
            return std::nullopt;
        if (StatusCode(h) != 401 || answered)
            break;
        const DWORD scheme = ChosenScheme(h);
        if (scheme == 0 || !WinHttpSetCredentials(h, WINHTTP_AUTH_TARGET_SERVER, scheme,
                                                  user.c_str(), password.c_str(), nullptr))
            break;
        answered = true;
    }

    std::size_t stored = 0;
    bool began = false;
    while (stored < body.size() && Clock::now() < deadline) {
        const DWORD piece =
            static_cast<DWORD>(std::min<std::size_t>(kReadPiece, body.size() - stored));
        DWORD read = 0;
        if (!WinHttpReadData(h, body.data() + stored, piece, &read))
            break; // a transfer that broke off keeps what arrived
        if (read == 0) {
            began = true; // the whole body arrived (an empty body included)
            break;
        }
        began = true;
        stored += read;
    }
    if (!began && stored == 0 && body.size() > 0)
        return std::nullopt;
    return stored;
}

} // namespace seekmark
