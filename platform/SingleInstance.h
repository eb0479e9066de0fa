#pragma once
// One running copy per user. The first instance holds a lock file in the user's runtime
// directory and listens on a local socket beside it; a second start finds the lock taken, asks
// the first through the socket to bring its window forward, and ends. Both live in a folder only
// this user can write (platform/runtime_directory.h), never in the shared temporary folder.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace seekmark {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` names the lock and the socket; it is made unique per user.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance; it then keeps the lock until it ends.
    bool TryAcquire();

    // For a second instance: asks the running one to raise its window. Returns whether the
    // request was delivered.
    bool AskRunningInstanceToRaise(int timeoutMs = 2000);

    // Where the lock and the socket live; both empty when there is no private folder.
    const QString& LockPath() const { return lockPath_; }
    const QString& SocketPath() const { return socketPath_; }

signals:
    // A later start asked this instance to bring its window forward.
    void RaiseRequested();

private:
    QString key_;
    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace seekmark
