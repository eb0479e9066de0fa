#include "platform/SingleInstance.h"

#include <QLocalSocket>

#include <unistd.h>

#include "platform/runtime_directory.h"

namespace seekmark {

namespace {
constexpr char kRaiseRequest[] = "raise\n";
} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), key_(key + QStringLiteral("-") + QString::number(getuid())) {
    const std::string dir = UserRuntimeDirectory();
    if (!dir.empty()) {
        const QString base = QString::fromStdString(dir) + QLatin1Char('/') + key_;
        lockPath_ = base + QStringLiteral(".lock");
        // A full path: a bare name would put the socket in the shared temporary folder.
        socketPath_ = base + QStringLiteral(".socket");
    }
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryAcquire() {
    // Without a private folder there is no safe place for the lock: the program runs all the
    // same, only without the guard against a second copy.
    if (lockPath_.isEmpty())
        return true;
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // A lock left by a crashed instance is recognised by its dead process and taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath_); // a socket file left by a crashed instance
    server_->listen(socketPath_);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().startsWith("raise"))
                    emit RaiseRequested();
                client->disconnectFromServer();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return true;
}

bool SingleInstance::AskRunningInstanceToRaise(int timeoutMs) {
    if (socketPath_.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaiseRequest);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

} // namespace seekmark
