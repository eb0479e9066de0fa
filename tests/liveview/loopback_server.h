#pragma once
// A TCP listener on 127.0.0.1 with a scripted behaviour, standing in for a camera's RTSP or HTTP
// port where a test needs a server that misbehaves in one exact way. It records every connection
// and the request heads it receives, so a test can see where the viewer went and what it sent.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidro::test {

enum class Behaviour {
    Silent,           // accepts, reads, never writes
    CloseAtOnce,      // accepts and closes
    Trickle,          // starts an RTSP answer and sends one more byte every 40 ms, never ending it
    Garbage,          // answers every request head with bytes that are neither RTSP nor HTTP
    RtspUnauthorized, // answers every RTSP request with 401 and a Basic challenge
    RtspNotFound,     // answers every RTSP request with 404
    HttpNotFound,     // answers an HTTP request with 404 and closes
    // With the text given to the constructor:
    RtspDescribe, // a camera's RTSP dialogue whose DESCRIBE answers with that stream description,
                  // SETUP with interleaved TCP and PLAY with 200; then no packet ever
    RtspRedirect, // answers every RTSP request with 302 to that location
    HttpRedirect, // answers an HTTP request with 302 to that location and closes
};

class LoopbackServer {
public:
    explicit LoopbackServer(Behaviour behaviour, std::string text = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    int Connections() const;
    int ClosedByPeer() const;
    std::vector<std::string> RequestHeads() const;
    // The first bytes of every connection, whatever they were (a TLS hello, say).
    std::vector<std::string> FirstBytes() const;

    bool WaitForConnections(int count, std::chrono::milliseconds limit) const;
    bool WaitForRequests(int count, std::chrono::milliseconds limit) const;
    bool WaitForClosedByPeer(int count, std::chrono::milliseconds limit) const;

private:
    struct Connection {
        int fd = -1;
        std::string received;
        bool anyReceived = false;
        bool trickleStarted = false;
        std::chrono::steady_clock::time_point nextTrickle{};
    };

    void Run();
    void Answer(Connection& c, const std::string& head);
    static void Send(int fd, const std::string& bytes);

    const Behaviour behaviour_;
    const std::string text_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int connections_ = 0;
    int closedByPeer_ = 0;
    std::vector<std::string> heads_;
    std::vector<std::string> firstBytes_;

    std::thread thread_;
};

// A loopback port with nothing listening on it (a refused connection).
int UnusedLoopbackPort();

std::string Base64Decode(const std::string& text);

} // namespace vidro::test
