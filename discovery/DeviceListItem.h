#pragma once
// A row of the device list, ordered by the list's sort column and shared direction.

#include <QTreeWidgetItem>

namespace seekmark {

class DeviceListItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

} // namespace seekmark
