#include "resources/Pictures.h"

#include <QFile>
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

QIcon LoadIcon(const QString& name) {
    QIcon icon;
    for (const int side : {16, 20, 24, 32, 40, 48, 64, 256}) {
        const QPixmap pixmap = LoadPicture(name, QSize(side, side), 1.0);
        if (pixmap.isNull()) {
            return {};
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon LoadScaledIcon(const QString& name, const QSize& logicalSize) {
    QIcon icon;
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        QPixmap pixmap = LoadPicture(name, logicalSize, ratio);
        if (pixmap.isNull()) {
            return {};
        }
        // The icon chooses among its pixmaps by pixel size.
        pixmap.setDevicePixelRatio(1.0);
        icon.addPixmap(pixmap);
    }
    return icon;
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
