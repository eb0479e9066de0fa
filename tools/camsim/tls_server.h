#pragma once
// TLS for the simulated cameras' HTTPS service: a key and self-signed certificate made at
// start-up, as a camera makes its own, and one non-blocking server session per connection.

#include <cstddef>
#include <string>
#include <string_view>

using SSL_CTX = struct ssl_ctx_st;
using SSL = struct ssl_st;

namespace seekmark::camsim {

class TlsContext {
public:
    // A fresh P-256 key and a certificate it signs itself, for the name "camsim": valid from a
    // day ago for a year, or, with `expired`, ended a year ago. Throws std::runtime_error.
    explicit TlsContext(bool expired);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* Native() const { return ctx_; }

private:
    SSL_CTX* ctx_ = nullptr;
};

enum class TlsStatus {
    Ok,        // the step finished (or, for Read, all waiting data was taken)
    WantRead,  // call again once the socket is readable
    WantWrite, // call again once the socket is writable
    Closed,    // the peer ended the session
    Failed,
};

// The server side of one TLS connection over a non-blocking socket it does not own.
class TlsSession {
public:
    TlsSession(const TlsContext& context, int fd);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    TlsStatus Handshake();
    // Appends what is waiting to `out`, at most `limit` bytes in all. WantRead once drained.
    TlsStatus Read(std::string& out, std::size_t limit);
    // Writes some of `data`; `written` tells how much went.
    TlsStatus Write(std::string_view data, std::size_t& written);
    // Sends the closing alert; does not wait for the peer's.
    void Shutdown();

private:
    TlsStatus Status(int result);
    SSL* ssl_ = nullptr;
};

} // namespace seekmark::camsim
