#pragma once
// TVidrolux: the live-view widget the main window hosts as `Cam`. It wraps a player of the viewer
// module and draws the frames the module delivers, scaled into its area with their shape kept.
//
// Frames reach the user-interface thread through one slot, not a queue: the module's thread puts
// the newest picture in the slot and posts a wake-up only if none is pending; the wake-up takes
// whatever picture is in the slot then. However slow the user-interface thread, at most one
// picture and one wake-up per widget are waiting, and the one shown is the newest.

#include <atomic>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include "liveview/vidro_api.h"

namespace seekmark {

// The viewer module pulls in the media libraries, which stay resident once loaded (some 18 MiB,
// as much as half of what the window holds without them): the program names it at start-up
// (SetViewerModule) and it is loaded, on a thread of its own, only when a live view is first asked
// for (StartLoadingViewerModule at the click, well before the stream is played).
//
// Names the module to load when the live view first needs it; loads nothing.
void SetViewerModule(const QString& path);
// Starts loading the module SetViewerModule named, once per process; returns at once.
void StartLoadingViewerModule();
// Starts loading the module at `path`, once per process; returns at once.
void StartLoadingViewerModule(const QString& path);
// The table of the module: starts loading the named module when no load was started yet, and
// waits for a load in progress; null when there is no module to load or it failed, with `error`
// set then.
const VidroApi* LoadedViewerApi(QString* error = nullptr);
// Loads the module at `path` (once per process) and waits for it.
const VidroApi* LoadViewerModule(const QString& path, QString* error);

class TVidrolux : public QWidget {
    Q_OBJECT
public:
    // Plays through the loaded module, which it takes when it first plays, not before: making the
    // widget or setting its properties never loads or waits for the module.
    explicit TVidrolux(QWidget* parent = nullptr);
    // Plays through `api`; null: the widget shows that live view is unavailable.
    TVidrolux(QWidget* parent, const VidroApi* api);
    ~TVidrolux() override;

    void SetHttpPort(int port);
    void SetMediaURL(const QString& url);
    // The credentials go to the camera as the single-byte text every other channel sends
    // (Latin-1); the window refuses a text with other characters before it plays.
    void SetMediaUsername(const QString& name);
    void SetMediaPassword(const QString& password);
    void SetRTSPStream(const QString& transport);
    void SetHttpsPort(int port);

    // The properties as last written (the password is not kept on this side).
    const QString& MediaURL() const { return mediaUrl_; }
    int HttpPort() const { return httpPort_; }
    int HttpsPort() const { return httpsPort_; }
    const QString& RTSPStream() const { return rtspStream_; }
    const QString& StatusText() const { return status_; }
    // The viewer's state as a screen reader reads it.
    QString AccessibleState() const { return accessibleDescription(); }
    // Pictures shown since the widget was made.
    int FramesShown() const { return framesShown_; }

    // Makes the player now (taking the module, waiting for its load when one is in progress), so
    // that Play does not have to: the media libraries' own start-up is then not counted against
    // the first picture. Play makes it when this was not called.
    void MakePlayerNow() { MakePlayer(); }
    void Play();
    void Stop();

signals:
    void OnConnected();
    void OnDisconnected();
    void OnError(const QString& message);
    void OnLButtonDown();
    void OnLButtonUp();
    void OnLButtonDblClk();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Entry points for the module's thread; they queue the work onto the widget's thread.
    static void ConnectedFromModule(void* context);
    static void DisconnectedFromModule(void* context);
    static void ErrorFromModule(void* context, const char* message);
    static void FrameFromModule(void* context, const uint8_t* bgra, int width, int height,
                                int stride);

    // Takes the loaded module's table, when first used, and makes the player.
    void MakePlayer();
    void MakePlayer(const VidroApi* api);
    void ShowStatus(const QString& text);
    // What a screen reader reads as the viewer's state (its accessible description): "Stopped",
    // "Connecting...", "Connected", "Playing", "Disconnected" or the error text.
    void SetAccessibleState(const QString& state);
    // Ends what the module delivered for the previous Play: events already queued are dropped.
    void BeginNewEpoch();
    void TakePendingFrame();

    const VidroApi* api_ = nullptr;
    bool playerMade_ = false; // MakePlayer has run (player_ may still be null: no module)
    VidroPlayer* player_ = nullptr;
    QString mediaUrl_;
    int httpPort_ = 0;
    int httpsPort_ = 0;
    QString rtspStream_;
    // The credentials set before the player was made, until it takes them.
    std::optional<QByteArray> pendingUsername_;
    std::optional<QByteArray> pendingPassword_;
    int framesShown_ = 0;
    QString status_;
    QImage frame_;

    // Play and Stop start a new epoch; queued events of an older one are ignored, so a picture or
    // an error from a stopped stream never shows up after the Stop.
    std::atomic<unsigned> epoch_{0};
    std::mutex slotMutex_;
    QImage pendingFrame_;       // guarded by slotMutex_
    unsigned pendingEpoch_ = 0; // guarded by slotMutex_
    bool wakeUpPosted_ = false; // guarded by slotMutex_
};

} // namespace seekmark
