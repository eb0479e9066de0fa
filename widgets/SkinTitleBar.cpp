/*
 * Title bar of a frameless window, with a caption label, a hand-painted icon, minimise and close
 * buttons at the right, and dragging that moves the whole window. Keyboard shortcuts click the
 * same buttons that mouse clicks do, so both reach MinimiseClicked and CloseClicked by one path.
 * resizeEvent places the children from the bar's height. The press, move and release handlers
 * share dragging_ and dragOffset_.
 */
#include "widgets/SkinTitleBar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QWindow>

#include "widgets/PicturePanel.h"

namespace seekmark {

SkinTitleBar::SkinTitleBar(QWidget* parent)
    : QWidget(parent), caption_(new QLabel(this)), minimise_(new QToolButton(this)),
      close_(new QToolButton(this)) {
    caption_->setObjectName(QStringLiteral("suiForm1Caption"));
    // Plain text keeps a caption that looks like markup from being read as rich text.
    caption_->setTextFormat(Qt::PlainText);
    minimise_->setObjectName(QStringLiteral("suiForm1Minimise"));
    close_->setObjectName(QStringLiteral("suiForm1Close"));
    // A frameless window gets no keys from the window manager's frame: these are the usual ones,
    // anywhere in the window. The buttons themselves take no focus.
    const struct {
        QToolButton* button;
        QList<QKeySequence> keys;
        QString name;
    } actions[] = {
        {minimise_,
         {QKeySequence(Qt::CTRL | Qt::Key_M), QKeySequence(Qt::ALT | Qt::Key_F9)},
         tr("Minimise")},
        {close_,
         {QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)},
         tr("Close")},
    };
    for (const auto& a : actions) {
        a.button->setAccessibleName(a.name);
        a.button->setToolTip(
            tr("%1 (%2)").arg(a.name, a.keys.first().toString(QKeySequence::NativeText)));
        a.button->setAutoRaise(true);
        a.button->setFocusPolicy(Qt::NoFocus);
        for (const QKeySequence& key : a.keys) {
            // Parented to the bar with the default window context, so the shortcut fires wherever
            // the focus is in the window.
            auto* shortcut = new QShortcut(key, this);
            connect(shortcut, &QShortcut::activated, a.button, &QToolButton::click);
        }
    }
    connect(minimise_, &QToolButton::clicked, this, &SkinTitleBar::MinimiseClicked);
    connect(close_, &QToolButton::clicked, this, &SkinTitleBar::CloseClicked);
}

void SkinTitleBar::SetCaption(const QString& caption) {
    caption_->setText(caption);
    setAccessibleDescription(caption);
}

void SkinTitleBar::SetIcon(const QIcon& icon) {
    icon_ = icon;
    update();
}

void SkinTitleBar::SetButtonPictures(const QIcon& minimise, const QIcon& close) {
    minimise_->setIcon(minimise);
    close_->setIcon(close);
}

QRect SkinTitleBar::IconRect() const {
    // A 16 by 16 icon 4 pixels from the left, centred vertically: a bar 24 high puts it at y = 4.
    return QRect(4, (height() - 16) / 2, 16, 16);
}

void SkinTitleBar::resizeEvent(QResizeEvent*) {
    const int h = height();
    // The buttons are squares as tall as the bar. With a width of 400 and a height of 24, close
    // sits at 374 and minimise at 348, and the caption runs from 24 with a width of 320, ending 4
    // pixels before minimise.
    close_->setGeometry(width() - h - 2, 0, h, h);
    minimise_->setGeometry(width() - 2 * h - 4, 0, h, h);
    caption_->setGeometry(24, 0, minimise_->x() - 28, h);
}

void SkinTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(248, 251, 255));
    g.setColorAt(1, QColor(214, 228, 245));
    p.fillRect(rect(), g);
    p.setPen(QColor(170, 190, 215));
    p.drawLine(0, height() - 1, width(), height() - 1);
    // Drawn here rather than by a label so that it is rendered for the ratio painted at.
    if (!icon_.isNull())
        p.drawPixmap(IconRect(), icon_.pixmap(IconRect().size(), PaintPixelRatio(p)));
}

void SkinTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Where the platform can move the window itself (Wayland needs it), let it.
    if (QWindow* w = window()->windowHandle(); w && w->startSystemMove())
        return;
    dragging_ = true;
    // The cursor's offset from the frame's corner, kept so the same point of the window stays
    // under the cursor while dragging.
    dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void SkinTitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        window()->move(event->globalPosition().toPoint() - dragOffset_);
}

void SkinTitleBar::mouseReleaseEvent(QMouseEvent*) {
    // Any button's release ends a drag.
    dragging_ = false;
}

} // namespace seekmark
