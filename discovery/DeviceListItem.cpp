#include "discovery/DeviceListItem.h"

#include <QTreeWidget>

#include "discovery/list_compare.h"

namespace seekmark {

bool DeviceListItem::operator<(const QTreeWidgetItem& other) const {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QByteArray a = text(column).toLatin1();
    const QByteArray b = other.text(column).toLatin1();
    // The view reverses the order itself for a descending sort.
    return CompareListTexts(column, {a.constData(), static_cast<std::size_t>(a.size())},
                            {b.constData(), static_cast<std::size_t>(b.size())}) < 0;
}

} // namespace seekmark
