/*
 * Wraps OpenSSL for the simulated HTTPS service: TlsContext makes a P-256 key and a self-signed
 * certificate and builds a server context, and each TlsSession attaches a server-mode SSL object
 * to a socket. Session calls zero errno first and map OpenSSL results to TlsStatus through Status,
 * which clears the error queue on failure. Setup failures throw std::runtime_error with OpenSSL's
 * error text.
 */
#include "tools/camsim/tls_server.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

namespace seekmark::camsim {

namespace {

[[noreturn]] void ThrowTls(const std::string& what) {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    throw std::runtime_error("TLS: " + what + ": " + text);
}

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};

} // namespace

TlsContext::TlsContext(bool expired) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
    if (!key)
        ThrowTls("key generation");
    std::unique_ptr<X509, X509Free> cert(X509_new());
    if (!cert)
        ThrowTls("certificate");
    constexpr long kDay = 24L * 60 * 60;
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // kDay is 86400 seconds, so expired gives a validity window from 730 days back to 365 days
    // back. Otherwise the window runs from 1 day back to 365 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), expired ? -730 * kDay : -kDay);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), expired ? -365 * kDay : 365 * kDay);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("camsim"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        ThrowTls("signing the certificate");

    ctx_ = SSL_CTX_new(TLS_server_method());
    if (ctx_ == nullptr)
        ThrowTls("context");
    // ctx_ is freed and nulled here because a constructor that throws never runs the destructor.
    if (SSL_CTX_use_certificate(ctx_, cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx_, key.get()) != 1) {
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
        ThrowTls("installing the certificate");
    }
    // Partial writes let SSL_write_ex report part of a buffer as sent. A moving buffer accepts a
    // retried write from a different address holding the same pending bytes, as happens when
    // FlushClient erases what was sent.
    SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

TlsContext::~TlsContext() {
    SSL_CTX_free(ctx_);
}

TlsSession::TlsSession(const TlsContext& context, int fd) : ssl_(SSL_new(context.Native())) {
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd) != 1) {
        // SSL_free does nothing for null, so this one call serves both failures. The descriptor is
        // left open because the session does not own it.
        SSL_free(ssl_);
        ssl_ = nullptr;
        ThrowTls("session");
    }
    SSL_set_accept_state(ssl_);
}

TlsSession::~TlsSession() {
    SSL_free(ssl_);
}

TlsStatus TlsSession::Status(int result) {
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        return TlsStatus::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return TlsStatus::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return TlsStatus::Closed;
    case SSL_ERROR_SYSCALL:
        // The errno test depends on every caller zeroing errno just before its OpenSSL call.
        ERR_clear_error();
        // A peer that closed without the alert ends the session all the same.
        return errno == 0 ? TlsStatus::Closed : TlsStatus::Failed;
    default:
        ERR_clear_error();
        return TlsStatus::Failed;
    }
}

TlsStatus TlsSession::Handshake() {
    errno = 0;
    const int result = SSL_do_handshake(ssl_);
    return result == 1 ? TlsStatus::Ok : Status(result);
}

TlsStatus TlsSession::Read(std::string& out, std::size_t limit) {
    char buffer[4096];
    // The loop ends only at the limit or at an error status. A drained socket therefore returns
    // WantRead, and Ok means the limit was reached.
    while (out.size() < limit) {
        std::size_t got = 0;
        errno = 0;
        const int result =
            SSL_read_ex(ssl_, buffer, std::min(sizeof buffer, limit - out.size()), &got);
        if (result != 1)
            return Status(result);
        out.append(buffer, got);
    }
    return TlsStatus::Ok;
}

TlsStatus TlsSession::Write(std::string_view data, std::size_t& written) {
    written = 0;
    if (data.empty())
        return TlsStatus::Ok;
    errno = 0;
    const int result = SSL_write_ex(ssl_, data.data(), data.size(), &written);
    return result == 1 ? TlsStatus::Ok : Status(result);
}

void TlsSession::Shutdown() {
    // The result is ignored. The error queue is cleared so that nothing lingers into a later error
    // message.
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

} // namespace seekmark::camsim
