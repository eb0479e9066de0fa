// The window's pictures (SVG, compiled in under ":/pictures/<NAME>") and the skin style sheet
// (":/skin/skin.qss"), rendered for the screen they are shown on. Use from the GUI thread only.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

namespace seekmark {

// Renders the picture ":/pictures/<name>" (e.g. "BT_SEARCH_EN") at logicalSize device-independent
// pixels for a screen of devicePixelRatio, so it stays crisp at 200 %: the pixmap holds
// logicalSize * devicePixelRatio pixels and carries that ratio. A ratio that is not a positive
// number counts as 1. Returns a null pixmap for an unknown name, an empty size or a size too big
// to render.
QPixmap LoadPicture(const QString& name, const QSize& logicalSize, qreal devicePixelRatio);

// The picture "name" (normally "ICON_16") as an icon with renderings of 16, 20, 24, 32, 40, 48, 64
// and 256 pixels: the 16-pixel icon of the title bar and task bar is drawn without scaling at
// 100, 125, 150, 200, 250, 300 and 400 %. Returns a null icon for an unknown name.
QIcon LoadIcon(const QString& name);

// The picture "name" as an icon of logicalSize with a rendering for each usual screen scale (100
// to 300 %), so a tool button draws it sharp wherever the window is. Null for an unknown name.
QIcon LoadScaledIcon(const QString& name, const QSize& logicalSize);

// LoadPicture bound to a name, for the skin widgets that render again at every new ratio.
std::function<QPixmap(const QSize&, qreal)> PictureSourceOf(const QString& name);

// The text of the skin style sheet, or an empty string if it is not compiled in.
QString LoadSkinStyleSheet();

} // namespace seekmark
