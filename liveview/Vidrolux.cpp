#include "liveview/Vidrolux.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <future>
#include <mutex>

#include "platform/module_loader.h"

namespace seekmark {

TVidrolux::TVidrolux(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Live view"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetAccessibleState(tr("Stopped"));
}

TVidrolux::TVidrolux(QWidget* parent, const VidroApi* api) : TVidrolux(parent) {
    MakePlayer(api);
}

void TVidrolux::MakePlayer() {
    if (!playerMade_)
        MakePlayer(LoadedViewerApi());
}

void TVidrolux::MakePlayer(const VidroApi* api) {
    playerMade_ = true;
    api_ = api;
    if (api_) {
        const VidroCallbacks callbacks{this, &ConnectedFromModule, &DisconnectedFromModule,
                                       &ErrorFromModule, &FrameFromModule};
        player_ = api_->create(&callbacks);
    }
    if (!player_) {
        status_ = tr("Live view unavailable");
        SetAccessibleState(status_);
        update();
        return;
    }
    // What was set before the module was taken, in the order the window sets it.
    if (!rtspStream_.isNull())
        api_->set_text(player_, VIDRO_RTSP_STREAM, rtspStream_.toUtf8().constData());
    if (httpsPort_ != 0)
        api_->set_int(player_, VIDRO_HTTPS_PORT, httpsPort_);
    if (httpPort_ != 0)
        api_->set_int(player_, VIDRO_HTTP_PORT, httpPort_);
    if (!mediaUrl_.isNull())
        api_->set_text(player_, VIDRO_MEDIA_URL, mediaUrl_.toUtf8().constData());
    if (pendingUsername_)
        api_->set_text(player_, VIDRO_MEDIA_USERNAME, pendingUsername_->constData());
    if (pendingPassword_)
        api_->set_text(player_, VIDRO_MEDIA_PASSWORD, pendingPassword_->constData());
    pendingUsername_.reset();
    pendingPassword_.reset();
}

TVidrolux::~TVidrolux() {
    // destroy() stops the stream and guarantees no callback runs afterwards.
    if (player_)
        api_->destroy(player_);
}

// The setters reach the player once it is made; before that (the module not taken yet, so as not
// to load it before a live view plays) Play hands it what they were given.
void TVidrolux::SetHttpPort(int port) {
    httpPort_ = port;
    if (player_)
        api_->set_int(player_, VIDRO_HTTP_PORT, port);
}
void TVidrolux::SetHttpsPort(int port) {
    httpsPort_ = port;
    if (player_)
        api_->set_int(player_, VIDRO_HTTPS_PORT, port);
}
void TVidrolux::SetMediaURL(const QString& url) {
    mediaUrl_ = url.isNull() ? QStringLiteral("") : url;
    if (player_)
        api_->set_text(player_, VIDRO_MEDIA_URL, url.toUtf8().constData());
}
void TVidrolux::SetMediaUsername(const QString& name) {
    if (player_)
        api_->set_text(player_, VIDRO_MEDIA_USERNAME, name.toLatin1().constData());
    else if (!playerMade_)
        pendingUsername_ = name.toLatin1();
}
void TVidrolux::SetMediaPassword(const QString& password) {
    if (player_)
        api_->set_text(player_, VIDRO_MEDIA_PASSWORD, password.toLatin1().constData());
    else if (!playerMade_)
        pendingPassword_ = password.toLatin1();
}
void TVidrolux::SetRTSPStream(const QString& transport) {
    rtspStream_ = transport.isNull() ? QStringLiteral("") : transport;
    if (player_)
        api_->set_text(player_, VIDRO_RTSP_STREAM, transport.toUtf8().constData());
}

void TVidrolux::Play() {
    MakePlayer();
    if (!player_) {
        emit OnError(status_);
        return;
    }
    // The module stops the running stream itself too, but only after this may the epoch change:
    // no callback of the old stream runs once stop() has returned.
    api_->stop(player_);
    BeginNewEpoch();
    frame_ = QImage();
    ShowStatus(tr("Connecting..."));
    api_->play(player_);
}

void TVidrolux::Stop() {
    if (player_)
        api_->stop(player_);
    BeginNewEpoch();
    frame_ = QImage();
    // Before its first use the widget has nothing to stop and is not known to be unavailable.
    const bool available = player_ || !playerMade_;
    ShowStatus(available ? QString() : status_);
    SetAccessibleState(available ? tr("Stopped") : status_);
}

void TVidrolux::BeginNewEpoch() {
    epoch_.fetch_add(1);
    std::lock_guard lock(slotMutex_);
    pendingFrame_ = QImage();
}

void TVidrolux::ShowStatus(const QString& text) {
    status_ = text;
    if (!text.isEmpty())
        SetAccessibleState(text);
    update();
}

void TVidrolux::SetAccessibleState(const QString& state) {
    // Setting the description announces it to a screen reader: only when it changes, not for
    // every picture.
    if (accessibleDescription() != state)
        setAccessibleDescription(state);
}

void TVidrolux::ConnectedFromModule(void* context) {
    QPointer<TVidrolux> self(static_cast<TVidrolux*>(context));
    const unsigned epoch = self->epoch_.load();
    QMetaObject::invokeMethod(
        self,
        [self, epoch] {
            if (self && epoch == self->epoch_.load()) {
                self->ShowStatus(QString());
                self->SetAccessibleState(tr("Connected"));
                emit self->OnConnected();
            }
        },
        Qt::QueuedConnection);
}

void TVidrolux::DisconnectedFromModule(void* context) {
    QPointer<TVidrolux> self(static_cast<TVidrolux*>(context));
    const unsigned epoch = self->epoch_.load();
    QMetaObject::invokeMethod(
        self,
        [self, epoch] {
            if (self && epoch == self->epoch_.load()) {
                self->SetAccessibleState(tr("Disconnected"));
                emit self->OnDisconnected();
            }
        },
        Qt::QueuedConnection);
}

void TVidrolux::ErrorFromModule(void* context, const char* message) {
    QPointer<TVidrolux> self(static_cast<TVidrolux*>(context));
    const QString text = QString::fromUtf8(message ? message : "");
    const unsigned epoch = self->epoch_.load();
    QMetaObject::invokeMethod(
        self,
        [self, text, epoch] {
            if (self && epoch == self->epoch_.load()) {
                self->frame_ = QImage();
                self->ShowStatus(text);
                emit self->OnError(text);
            }
        },
        Qt::QueuedConnection);
}

void TVidrolux::FrameFromModule(void* context, const uint8_t* bgra, int width, int height,
                                int stride) {
    auto* self = static_cast<TVidrolux*>(context);
    if (!bgra || width <= 0 || height <= 0 || stride < width * 4)
        return;
    // Copy now: the module's pixels are valid only during this call. The module fills the fourth
    // byte with 255, which is what RGB32 expects, and RGB32 draws faster than a format with alpha.
    QImage image = QImage(bgra, width, height, stride, QImage::Format_RGB32).copy();
    bool post = false;
    {
        std::lock_guard lock(self->slotMutex_);
        self->pendingFrame_ = std::move(image);
        self->pendingEpoch_ = self->epoch_.load();
        post = !self->wakeUpPosted_;
        self->wakeUpPosted_ = true;
    }
    if (!post)
        return;
    QPointer<TVidrolux> guard(self);
    QMetaObject::invokeMethod(
        self,
        [guard] {
            if (guard)
                guard->TakePendingFrame();
        },
        Qt::QueuedConnection);
}

void TVidrolux::TakePendingFrame() {
    QImage image;
    {
        std::lock_guard lock(slotMutex_);
        wakeUpPosted_ = false;
        if (pendingEpoch_ != epoch_.load())
            return;
        image = std::move(pendingFrame_);
        pendingFrame_ = QImage();
    }
    if (image.isNull())
        return;
    frame_ = std::move(image);
    ++framesShown_;
    status_.clear();
    SetAccessibleState(tr("Playing"));
    update();
}

void TVidrolux::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 28, 36));
    if (!frame_.isNull()) {
        // Letter-boxed: a camera's 4:3 or 16:9 picture keeps its shape in the 196x138 area.
        const QSize shown = frame_.size().scaled(size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), shown);
        target.moveCenter(rect().center());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, frame_);
        return;
    }
    if (!status_.isEmpty()) {
        p.setPen(QColor(220, 226, 235));
        p.drawText(rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, status_);
    }
}

void TVidrolux::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit OnLButtonDown();
}
void TVidrolux::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit OnLButtonUp();
}
void TVidrolux::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit OnLButtonDblClk();
}

namespace {

struct ModuleLoad {
    const VidroApi* api = nullptr;
    QString error;
};

ModuleLoad LoadModule(const QString& path) {
    static LoadedModule module; // mapped until the process ends
    ModuleLoad load;
    if (!module.Load(path.toStdString())) {
        load.error = QString::fromStdString(module.Error());
        return load;
    }
    auto get = reinterpret_cast<VidroGetApiFunction>(module.Symbol("VidroGetApi"));
    const VidroApi* candidate = get ? get() : nullptr;
    if (!candidate || candidate->version != VIDRO_API_VERSION) {
        load.error = QStringLiteral("Vidro.ocx is not a viewer module of this version");
        return load;
    }
    load.api = candidate;
    return load;
}

std::mutex g_loadMutex;
std::shared_future<ModuleLoad> g_load; // guarded by g_loadMutex; valid once a load started
QString g_modulePath;                  // guarded by g_loadMutex; the module SetViewerModule named

// Starts loading the module at `path` unless a load started already; g_loadMutex is held.
void StartLoadLocked(const QString& path) {
    if (!g_load.valid())
        g_load = std::async(std::launch::async, [path] { return LoadModule(path); }).share();
}

} // namespace

void SetViewerModule(const QString& path) {
    std::lock_guard lock(g_loadMutex);
    g_modulePath = path;
}

void StartLoadingViewerModule() {
    std::lock_guard lock(g_loadMutex);
    if (!g_modulePath.isEmpty())
        StartLoadLocked(g_modulePath);
}

void StartLoadingViewerModule(const QString& path) {
    std::lock_guard lock(g_loadMutex);
    StartLoadLocked(path);
}

const VidroApi* LoadedViewerApi(QString* error) {
    std::shared_future<ModuleLoad> load;
    {
        std::lock_guard lock(g_loadMutex);
        if (!g_modulePath.isEmpty())
            StartLoadLocked(g_modulePath);
        load = g_load;
    }
    if (!load.valid()) {
        if (error)
            *error = QStringLiteral("the viewer module was not loaded");
        return nullptr;
    }
    const ModuleLoad& result = load.get();
    if (error && !result.api)
        *error = result.error;
    return result.api;
}

const VidroApi* LoadViewerModule(const QString& path, QString* error) {
    StartLoadingViewerModule(path);
    return LoadedViewerApi(error);
}

} // namespace seekmark
