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

QTreeWidgetItem* RowItem(const CameraList& cameras, int row) {
    auto* item = new QTreeWidgetItem();
    for (const int column : {kTitleColumn, kAddressColumn, kPortColumn, kMacColumn})
        item->setText(column, CameraText(cameras.RowText(row, column)));
    return item;
}

} // namespace

void SearchPage::AddDeviceRow(int row) {
    c_.lvList->insertTopLevelItem(row, RowItem(cameras_, row));
}

void SearchPage::ShowRows() {
    QTreeWidget* list = c_.lvList;
    // The rows change under a selection that stays the same camera: no selection event.
    const QSignalBlocker quiet(list);
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (int row = 0; row < cameras_.Count(); ++row)
        items.push_back(RowItem(cameras_, row));
    list->addTopLevelItems(items);
    if (const std::optional<int> row = cameras_.SelectedRow())
        list->setCurrentItem(list->topLevelItem(*row));
}

void SearchPage::ShowDeviceInformation(int index) {
    const DeviceTables& tables = cameras_.Tables();
    if (index < 0 || static_cast<std::size_t>(index) >= tables.DeviceTable.size())
        return;
    const Widgets& c = c_;
    const DeviceInformation info =
        DescribeDevice(tables.DeviceTable[static_cast<std::size_t>(index)]);
    c.lbModel->setText(CameraText(info.model));
    SetIfGiven(c.lbStatus, info.network);
    SetIfGiven(c.lbDHCP, info.dhcp);
    SetIfGiven(c.lbWIFI, info.wifi);
    SetIfGiven(c.lbConnect, info.connection);
    SetIfGiven(c.lbKOVS, info.kovs);
    frame_.SetEnabled(kLiveViewButton, info.liveView);
    frame_.SetEnabled(kLanButton, info.lan);
    frame_.SetEnabled(kWirelessButton, info.wireless);
}

void SearchPage::suitemplvListSelectItem() {
    QTreeWidget* list = c_.lvList;
    const int row = SelectedRow(list);
    if (!list->isEnabled() || list->topLevelItemCount() == 0 || row < 0)
        return;
    c_.lbConnect->setText(QStringLiteral("Not Connected"));
    if (viewer_.forget)
        viewer_.forget();
    ShowDeviceInformation(row);
    ShowRowCount(row);
    cameras_.Select(row);
    if (viewer_.stop)
        viewer_.stop();
}

void SearchPage::lvListColumnClick(int column) {
    if (cameras_.Count() == 0)
        return;
    // The selected camera stays selected through the sort; the panel still shows it.
    cameras_.SortBy(column);
    ShowRows();
    c_.lvList->header()->setSortIndicator(
        column, cameras_.SortDirection() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (const std::optional<int> row = cameras_.SelectedRow())
        // The counter names the selected camera's place in the list as it is now shown.
        ShowRowCount(*row);
}

void SearchPage::ShowRowCount(int row) {
    c_.lbCount->setText(QString::number(row + 1) + QLatin1Char('/') +
                        QString::number(cameras_.Count()));
}

void SearchPage::SelectCurrentRow() {
    QTreeWidget* list = c_.lvList;
    list->setFocus();
    const int row = cameras_.Tables().CurrentDeviceIndex;
    if (QTreeWidgetItem* item = list->topLevelItem(row)) {
        // The row is the selected camera already: selecting it again must not reset the panel.
        const QSignalBlocker quiet(list);
        list->setCurrentItem(item);
    }
}

std::optional<Ipv4> SearchPage::SelectedRowAddress() const {
    const QList<QTreeWidgetItem*> selected = c_.lvList->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return ParseIpv4(selected.first()->text(kAddressColumn).toStdString());
}

} // namespace seekmark
