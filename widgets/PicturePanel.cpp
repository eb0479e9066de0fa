/*
 * Draws skin backgrounds rendered from a source at the ratio each paint really uses, keeping the
 * last rendering and rendering again only when the size or ratio changes. PaintPixelRatio reads
 * that ratio from the painter, PictureAt decides whether the kept picture still fits, and
 * PicturePanel holds either a fixed picture or a source.
 */
#include "widgets/PicturePanel.h"

#include <QPainter>

#include <cmath>
#include <utility>

namespace seekmark {

qreal PaintPixelRatio(const QPainter& painter) {
    const QTransform t = painter.deviceTransform();
    // The length of the transform's first column is its horizontal scale, so a rotation keeps it:
    // a ratio of 2 turned by 90 degrees gives hypot(0, 2) = 2.
    const qreal ratio = std::hypot(t.m11(), t.m12());
    return ratio > 0 ? ratio : 1.0;
}

const QPixmap& PictureAt(const PictureSource& source, QPixmap& cached, const QSize& size,
                         qreal ratio) {
    if (!source)
        return cached;
    // A ratio within rounding of the one rendered for is the same ratio.
    const bool current = !cached.isNull() && std::abs(cached.devicePixelRatio() - ratio) < 0.01 &&
                         cached.deviceIndependentSize().toSize() == size;
    if (!current)
        cached = source(size, ratio);
    return cached;
}

PicturePanel::PicturePanel(QWidget* parent) : QWidget(parent) {}

void PicturePanel::SetPicture(const QPixmap& picture) {
    source_ = nullptr;
    picture_ = picture;
    update();
}

void PicturePanel::SetPictureSource(PictureSource source) {
    source_ = std::move(source);
    // Emptying the picture makes PictureAt render even if the old one matched, so Picture() holds
    // the new source's rendering before the first paint.
    picture_ = QPixmap();
    PictureAt(source_, picture_, size(), devicePixelRatioF());
    update();
}

void PicturePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap& picture = PictureAt(source_, picture_, size(), PaintPixelRatio(p));
    if (!picture.isNull())
        p.drawPixmap(rect(), picture);
}

} // namespace seekmark
