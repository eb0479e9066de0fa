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

// The picture "name" (e.g. "ICON_16", "TB_CLOSE") as an icon rendered at the pixel size it is
// drawn at, when it is first drawn at that size: sharp at every size and screen scale, and nothing
// rendered before it is needed. Returns a null icon for an unknown name.
QIcon LoadIcon(const QString& name);

// LoadPicture bound to a name, for the skin widgets that render again at every new ratio.
std::function<QPixmap(const QSize&, qreal)> PictureSourceOf(const QString& name);

// The text of the skin style sheet, or an empty string if it is not compiled in.
QString LoadSkinStyleSheet();

} // namespace seekmark
