// The device list and the information panel: selection, sorting, and what the panel shows for
// the selected camera.

#include "discovery/search_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "discovery/device_information.h"
#include "discovery/device_table.h"
#include "discovery/discovery_state.h"
#include "discovery/list_compare.h"
#include "widgets/ImageButton.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"

namespace seekmark {

namespace {

void SetIfGiven(QLabel* label, const std::optional<std::string>& text) {
    if (text)
        label->setText(QString::fromStdString(*text));
}

int SelectedRow(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
}

} // namespace

std::vector<std::string> SearchPage::DeviceListMacTexts() const {
    const QTreeWidget* list = frame_.w.lvList;
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.push_back(list->topLevelItem(i)->text(kMacColumn).toStdString());
    return rows;
}

void SearchPage::ShowDeviceInformation(int index) {
    if (index < 0 || index >= kMaxDevices)
        return;
    const Widgets& c = c_;
    const WindowParts& w = frame_.w;
    const DeviceInformation info = DescribeDevice(TheDeviceTables().DeviceTable[index]);
    c.lbModel->setText(CameraText(info.model));
    SetIfGiven(c.lbStatus, info.network);
    SetIfGiven(c.lbDHCP, info.dhcp);
    SetIfGiven(c.lbWIFI, info.wifi);
    SetIfGiven(c.lbConnect, info.connection);
    SetIfGiven(c.lbKOVS, info.kovs);
    w.sbLink->setEnabled(info.liveView);
    w.sbLAN->setEnabled(info.lan);
    w.sbWireless->setEnabled(info.wireless);
}

void SearchPage::suitemplvListSelectItem() {
    QTreeWidget* list = frame_.w.lvList;
    const int row = SelectedRow(list);
    if (!list->isEnabled() || list->topLevelItemCount() == 0 || row < 0)
        return;
    DeviceTables& tables = TheDeviceTables();
    c_.lbConnect->setText(QStringLiteral("Not Connected"));
    if (viewer_.forget)
        viewer_.forget();
    ShowDeviceInformation(row);
    ShowRowCount(row);
    tables.CurrentDeviceIndex = row;
    if (viewer_.stop)
        viewer_.stop();
}

void SearchPage::lvListColumnClick(int column) {
    DeviceTables& tables = TheDeviceTables();
    if (tables.DeviceCount == 0)
        return;
    std::int8_t& direction = TheDiscoveryState().SortDirection;
    direction = direction == 0 ? 1 : 0;
    lvListTag_ = column;
    // The selected row stays selected through the sort; the panel still shows the same camera.
    frame_.w.lvList->sortByColumn(column,
                                  direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    SyncDeviceTable(tables, DeviceListMacTexts());
    if (const int row = SelectedRow(frame_.w.lvList); row >= 0) {
        tables.CurrentDeviceIndex = row;
        // The counter names the selected camera's place in the list as it is now shown.
        ShowRowCount(row);
    }
}

void SearchPage::ShowRowCount(int row) {
    c_.lbCount->setText(QString::number(row + 1) + QLatin1Char('/') +
                        QString::number(TheDeviceTables().DeviceCount));
}

void SearchPage::SelectCurrentRow() {
    QTreeWidget* list = frame_.w.lvList;
    list->setFocus();
    const int row = TheDeviceTables().CurrentDeviceIndex;
    if (QTreeWidgetItem* item = list->topLevelItem(row)) {
        // The row is the selected camera already: selecting it again must not reset the panel.
        const QSignalBlocker quiet(list);
        list->setCurrentItem(item);
    }
}

bool SearchPage::SelectedIsOnWireless() const {
    return c_.lbStatus->text() == QStringLiteral("Wireless");
}

std::optional<Ipv4> SearchPage::SelectedRowAddress() const {
    const QList<QTreeWidgetItem*> selected = frame_.w.lvList->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return ParseIpv4(selected.first()->text(kAddressColumn).toStdString());
}

} // namespace seekmark
