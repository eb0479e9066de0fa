// The Windows side of the socket classes' common part: Winsock sockets, closed with closesocket
// and waited for with WSAPoll. A SOCKET is held in the handle's int: Windows keeps handle values
// within 32 bits (so that 32-bit and 64-bit processes can share them), and INVALID_SOCKET becomes
// -1, the handle's "none".

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/socket_handle.h"
#include "platform/winsock_win.h"

namespace seekmark {

namespace winnet {

// Winsock 2.2 is started at most once per process, by the first call from any thread. Later calls
// return that first attempt's result and do not try again.
bool StartWinsock() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

// The address is taken in network byte order. An address inet_ntop cannot format gives an empty
// string.
std::string DottedText(std::uint32_t address) {
    in_addr in{};
    in.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &in, text, sizeof text) ? std::string(text) : std::string();
}

std::string Utf8FromWide(const wchar_t* text) {
    if (!text || !*text)
        return {};
    // With a length of -1, the size counts the terminating zero, so 1 means empty text. The final
    // resize drops the zero: "ab" gives a size of 3 and keeps 2 characters.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty())
        return {};
    // The exact byte count is passed, so the size has no terminator to drop. A conversion that
    // fails returns 0, which leaves the result empty.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size);
    return out;
}

// Win32 and Winsock codes become the errno values the portable layer reports. Access denials
// become EPERM, and any code not listed becomes EIO.
int ErrnoFromWindowsError(unsigned long error) {
    switch (error) {
    case 0:
        return 0;
    case ERROR_ACCESS_DENIED:
    case WSAEACCES:
        return EPERM;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
    case WSAEOPNOTSUPP:
        return EOPNOTSUPP;
    case ERROR_INVALID_PARAMETER:
    case WSAEINVAL:
        return EINVAL;
    case ERROR_OBJECT_ALREADY_EXISTS:
    case ERROR_DUP_DOMAINNAME:
        return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case WSAENOBUFS:
        return ENOMEM;
    case ERROR_NO_DATA:
        return ENODATA;
    case ERROR_BAD_NET_NAME:
    case ERROR_GEN_FAILURE:
    case WSAETIMEDOUT:
        return ETIMEDOUT;
    case ERROR_NETWORK_UNREACHABLE:
    case WSAENETUNREACH:
        return ENETUNREACH;
    case ERROR_HOST_UNREACHABLE:
    case WSAEHOSTUNREACH:
        return EHOSTUNREACH;
    case WSAEADDRNOTAVAIL:
        return EADDRNOTAVAIL;
    default:
        return EIO;
    }
}

} // namespace winnet

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
    if (this != &other) {
        Reset(other.fd_);
        other.fd_ = -1;
    }
    return *this;
}

void SocketHandle::Reset(int fd) {
    // The int is cast back to SOCKET for closing. The check keeps -1, the handle's "none", from
    // reaching closesocket.
    if (fd_ >= 0)
        closesocket(static_cast<SOCKET>(fd_));
    fd_ = fd;
}

int PollWithin(int fd, short events, int timeoutMs) {
    // A negative descriptor is refused here, before the cast would turn -1 into INVALID_SOCKET for
    // WSAPoll.
    if (fd < 0)
        return -1;
    using Clock = std::chrono::steady_clock;
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(fd);
    p.events = events;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int n = WSAPoll(&p, 1, static_cast<INT>(std::max<long long>(0, left.count())));
        // Winsock reports the failure through WSAGetLastError, not errno. Only WSAEINTR repeats
        // the wait, and the deadline stays the same.
        if (n >= 0 || WSAGetLastError() != WSAEINTR)
            return n;
    }
}

WaitResult WaitReadableWithin(int fd, int timeoutMs) {
    if (fd < 0)
        return WaitResult::Failed;
    const int n = PollWithin(fd, POLLRDNORM, timeoutMs);
    if (n < 0)
        return WaitResult::Failed;
    // Any positive count is Ready, including one where only an error or hang-up was reported on
    // the socket.
    return n == 0 ? WaitResult::TimedOut : WaitResult::Ready;
}

} // namespace seekmark
