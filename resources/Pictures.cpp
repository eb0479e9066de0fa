#include "resources/Pictures.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <utility>

// The resource file is compiled into a static library; registering it from here keeps it linked
// in whenever these functions are used. Registering twice is harmless. Q_INIT_RESOURCE must be
// used outside any namespace.
static void EnsureResourcesRegistered() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
}

namespace seekmark {

namespace {

// Larger renderings than this are refused: no picture of the window needs them, and a bad size
// must not allocate gigabytes.
constexpr int kMaxPixelSide = 4096;

bool IsPlainName(const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) {
            return false;
        }
    }
    return true;
}

} // namespace

QPixmap LoadPicture(const QString& name, const QSize& logicalSize, qreal devicePixelRatio) {
    EnsureResourcesRegistered();
    if (!IsPlainName(name) || logicalSize.isEmpty()) {
        return {};
    }
    const qreal dpr =
        (std::isfinite(devicePixelRatio) && devicePixelRatio > 0) ? devicePixelRatio : 1.0;
    const qreal pixelWidth = std::max<qreal>(1.0, std::round(logicalSize.width() * dpr));
    const qreal pixelHeight = std::max<qreal>(1.0, std::round(logicalSize.height() * dpr));
    if (pixelWidth > kMaxPixelSide || pixelHeight > kMaxPixelSide) {
        return {};
    }
    const QSize pixelSize(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));

    // The ratio is part of the key so that a cached pixmap is handed out as it is, never detached
    // and copied to change its ratio.
    const QString cacheKey = QStringLiteral("seekmark/picture/%1/%2x%3@%4")
                                 .arg(name)
                                 .arg(pixelSize.width())
                                 .arg(pixelSize.height())
                                 .arg(dpr, 0, 'g', 6);
    QPixmap pixmap;
    if (!QPixmapCache::find(cacheKey, &pixmap)) {
        const QString path = QStringLiteral(":/pictures/") + name;
        if (!QFile::exists(path)) {
            return {};
        }
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) {
            return {};
        }
        QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixelSize)));
        painter.end();
        pixmap = QPixmap::fromImage(std::move(image));
        pixmap.setDevicePixelRatio(dpr);
        QPixmapCache::insert(cacheKey, pixmap);
    }
    return pixmap;
}

namespace {

// An icon drawn from its picture at the pixel size asked for, when asked: nothing is rendered
// until the icon is first painted, and every size is as sharp as the picture.
class PictureIconEngine final : public QIconEngine {
public:
    explicit PictureIconEngine(QString name) : name_(std::move(name)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return LoadPicture(name_, size, 1.0);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }
    QIconEngine* clone() const override { return new PictureIconEngine(name_); }
    QString key() const override { return QStringLiteral("seekmark-picture"); }

private:
    QString name_;
};

} // namespace

QIcon LoadIcon(const QString& name) {
    EnsureResourcesRegistered();
    if (!IsPlainName(name) || !QFile::exists(QStringLiteral(":/pictures/") + name))
        return {};
    return QIcon(new PictureIconEngine(name));
}

std::function<QPixmap(const QSize&, qreal)> PictureSourceOf(const QString& name) {
    return [name](const QSize& logicalSize, qreal ratio) {
        return LoadPicture(name, logicalSize, ratio);
    };
}

QString LoadSkinStyleSheet() {
    EnsureResourcesRegistered();
    QFile file(QStringLiteral(":/skin/skin.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace seekmark
