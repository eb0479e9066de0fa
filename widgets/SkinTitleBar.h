#pragma once
// The window's own title bar: icon, caption, minimise and close; dragging it moves the window.
// Alt+F4 and Ctrl+W close, Ctrl+M and Alt+F9 minimise, as the buttons do.

#include <QIcon>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QToolButton>
#include <QWidget>

namespace seekmark {

class SkinTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit SkinTitleBar(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    QString Caption() const { return caption_->text(); }
    void SetIcon(const QIcon& icon);
    void SetButtonPictures(const QIcon& minimise, const QIcon& close);
    // Where the icon is drawn.
    QRect IconRect() const;

signals:
    void MinimiseClicked();
    void CloseClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    QLabel* caption_;
    QToolButton* minimise_;
    QToolButton* close_;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace seekmark
