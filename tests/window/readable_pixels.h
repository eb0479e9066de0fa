#pragma once
// How readable a row of a list is as drawn: its text against the row's own background, as the
// contrast ratio of their relative luminances (4.5:1 is the least that body text needs).

#include <QAbstractItemView>
#include <QColor>
#include <QImage>
#include <QModelIndex>
#include <QRect>

#include <cmath>
#include <map>

namespace seekmark::test {

inline double RelativeLuminance(const QColor& c) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

inline double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Within `area` of `image`: the background is the colour most pixels have, the ink the pixel
// that stands out from it most; returns their contrast ratio (1 when nothing stands out).
inline double InkContrast(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.empty())
        return 1.0;
    QRgb background = counts.begin()->first;
    for (const auto& [colour, n] : counts)
        if (n > counts[background])
            background = colour;
    double best = 1.0;
    for (const auto& [colour, n] : counts)
        best = std::max(best, ContrastRatio(QColor(colour), QColor(background)));
    return best;
}

// The contrast of the text of `index`'s cell as `view` draws it now, `skip` pixels at the cell's
// left left out (an icon or a check box there is not the text).
inline double CellTextContrast(QAbstractItemView* view, const QModelIndex& index, int skip = 0) {
    const QImage image = view->viewport()->grab().toImage();
    QRect cell = view->visualRect(index);
    cell.setLeft(cell.left() + skip);
    return InkContrast(image, cell);
}

} // namespace seekmark::test
