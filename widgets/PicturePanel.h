#pragma once
// A panel of the window's skin that draws a background picture under its children.

#include <QPixmap>
#include <QWidget>

#include <functional>

class QPainter;

namespace seekmark {

// Renders a picture at a size in device-independent pixels for a device pixel ratio. The skin
// widgets ask again whenever they are painted at another ratio (a window moved to a screen of
// another scale, or rendered into an image of another ratio), so pictures are never scaled up.
using PictureSource = std::function<QPixmap(const QSize& logicalSize, qreal devicePixelRatio)>;

// The device pixel ratio `painter` paints at, taking the device's ratio and any scaling into
// account.
qreal PaintPixelRatio(const QPainter& painter);

// `cached`, or a new rendering from `source` when `cached` has not been rendered for `size` at
// `ratio`. With no source, `cached` as it is.
const QPixmap& PictureAt(const PictureSource& source, QPixmap& cached, const QSize& size,
                         qreal ratio);

class PicturePanel : public QWidget {
    Q_OBJECT
public:
    explicit PicturePanel(QWidget* parent = nullptr);
    void SetPicture(const QPixmap& picture);
    // The background drawn from `source` at the ratio of every paint.
    void SetPictureSource(PictureSource source);
    // The picture last rendered (or set).
    const QPixmap& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PictureSource source_;
    QPixmap picture_;
};

} // namespace seekmark
