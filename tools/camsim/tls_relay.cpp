/*
 * Pumps bytes both ways between a TLS client socket and a plain inner socket on the event loop:
 * ReadClient decrypts into to_inner_ and FlushInner sends it on, while ReadInner fills to_client_
 * and FlushClient encrypts it back. A direction unwatches its source when its buffer reaches
 * kMaxBuffered, and watches it again once the buffer is empty. Work that cannot finish now is
 * retried by Later on a 1 ms timer. End closes everything once, and on_end_ runs from a later
 * turn.
 */
#include "tools/camsim/tls_relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace seekmark::camsim {

namespace {

using namespace std::chrono_literals;

constexpr auto kRetry = 1ms; // next try of a write the socket could not take

} // namespace

TlsRelay::TlsRelay(EventLoop& loop, int client_fd, std::unique_ptr<TlsSession> session,
                   int inner_fd, std::string to_inner, std::function<void()> on_end)
    : loop_(loop), client_fd_(client_fd), session_(std::move(session)), inner_fd_(inner_fd),
      to_inner_(std::move(to_inner)), on_end_(std::move(on_end)),
      alive_(std::make_shared<TlsRelay*>(this)) {
    loop_.Watch(client_fd_, [this] { ReadClient(); });
    loop_.Watch(inner_fd_, [this] { ReadInner(); });
    // The session may hold decrypted data already, which poll cannot see.
    Later(kReadClient);
    // to_inner_ may already hold the client's request head, which has to reach the plain side
    // before anything read later.
    Later(kFlushInner);
}

TlsRelay::~TlsRelay() {
    // Reset first, so that every pending timer's weak lock fails from here on.
    alive_.reset();
    // End has already unwatched and closed both descriptors, so they are released here only when
    // End never ran.
    if (!ended_) {
        loop_.Unwatch(client_fd_);
        loop_.Unwatch(inner_fd_);
        session_.reset();
        ::close(client_fd_);
        ::close(inner_fd_);
    }
}

void TlsRelay::Run(Step step) {
    switch (step) {
    case kReadClient:
        ReadClient();
        return;
    case kReadInner:
        ReadInner();
        return;
    case kFlushInner:
        FlushInner();
        return;
    case kFlushClient:
        FlushClient();
        return;
    case kSteps:
        return;
    }
}

void TlsRelay::Later(Step step) {
    if (scheduled_[step] || ended_)
        return;
    scheduled_[step] = true;
    std::weak_ptr<TlsRelay*> weak = alive_;
    loop_.After(kRetry, [weak, step] {
        if (const auto self = weak.lock()) {
            (*self)->scheduled_[step] = false;
            (*self)->Run(step);
        }
    });
}

void TlsRelay::Pause(int fd, bool& paused) {
    if (paused)
        return;
    loop_.Unwatch(fd);
    paused = true;
}

void TlsRelay::Resume(int fd, bool& paused, Step read) {
    if (!paused || ended_)
        return;
    paused = false;
    // A read is scheduled as well, because the TLS session may already hold decrypted data that
    // poll cannot see.
    loop_.Watch(fd, [this, read] { Run(read); });
    Later(read);
}

void TlsRelay::ReadClient() {
    if (ended_ || client_paused_)
        return;
    // The limit counts what to_inner_ already holds, so the buffer never exceeds kMaxBuffered. A
    // WantRead return means the session is drained, and the socket watch brings the next read.
    const TlsStatus status = session_->Read(to_inner_, kMaxBuffered);
    if (status == TlsStatus::Closed || status == TlsStatus::Failed) {
        End();
        return;
    }
    // WantWrite has no writable-socket watch to wake it, so the read is retried on a timer.
    if (status == TlsStatus::WantWrite)
        Later(kReadClient);
    if (to_inner_.size() >= kMaxBuffered)
        Pause(client_fd_, client_paused_);
    FlushInner();
}

void TlsRelay::FlushInner() {
    if (ended_)
        return;
    std::size_t sent = 0;
    while (sent < to_inner_.size()) {
        const ssize_t n = ::send(inner_fd_, to_inner_.data() + sent, to_inner_.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // EINTR is retried at once. EAGAIN leaves the rest for a timer. A zero return or any other
        // error ends the relay.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        End();
        return;
    }
    to_inner_.erase(0, sent);
    if (!to_inner_.empty()) {
        Later(kFlushInner);
        return;
    }
    Resume(client_fd_, client_paused_, kReadClient);
}

void TlsRelay::ReadInner() {
    if (ended_ || inner_paused_ || inner_ended_)
        return;
    char buffer[16 * 1024];
    // Each recv asks only for the space left, so to_client_ stops at exactly kMaxBuffered: with
    // 500 KiB buffered, min(16 KiB, 12 KiB) asks for 12 KiB.
    while (to_client_.size() < kMaxBuffered) {
        const ssize_t n =
            ::recv(inner_fd_, buffer, std::min(sizeof buffer, kMaxBuffered - to_client_.size()),
                   MSG_DONTWAIT);
        if (n > 0) {
            to_client_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The plain side has closed (or failed): the client still gets what is buffered.
        inner_ended_ = true;
        loop_.Unwatch(inner_fd_);
        break;
    }
    // No pause after the plain side has ended, because its watch is already gone.
    if (to_client_.size() >= kMaxBuffered && !inner_ended_)
        Pause(inner_fd_, inner_paused_);
    FlushClient();
}

void TlsRelay::FlushClient() {
    if (ended_)
        return;
    std::size_t sent = 0;
    while (sent < to_client_.size()) {
        std::size_t written = 0;
        // The pending data only ever grows at its end, as a repeated TLS write requires.
        const TlsStatus status =
            session_->Write(std::string_view(to_client_).substr(sent), written);
        sent += written;
        if (status == TlsStatus::Ok)
            continue;
        // Neither case has a socket watch to wake it, so both are left to the timer.
        if (status == TlsStatus::WantWrite || status == TlsStatus::WantRead)
            break;
        End();
        return;
    }
    to_client_.erase(0, sent);
    if (!to_client_.empty()) {
        Later(kFlushClient);
        return;
    }
    // The plain side's end ends the relay only once everything buffered has reached the client.
    if (inner_ended_) {
        End();
        return;
    }
    Resume(inner_fd_, inner_paused_, kReadInner);
}

void TlsRelay::End() {
    if (ended_)
        return;
    ended_ = true;
    loop_.Unwatch(client_fd_);
    loop_.Unwatch(inner_fd_);
    session_->Shutdown();
    session_.reset();
    ::close(client_fd_);
    ::close(inner_fd_);
    // The owner destroys the relay from a later turn, never from inside one of its handlers.
    std::weak_ptr<TlsRelay*> weak = alive_;
    loop_.After(0ms, [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Taken out first: calling it may destroy the relay, and the function with it.
        const auto on_end = std::move((*self)->on_end_);
        if (on_end)
            on_end();
    });
}

} // namespace seekmark::camsim
