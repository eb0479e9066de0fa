// The device list and the information panel: selection, sorting, and what the panel shows for
// the selected camera.

#include <QHeaderView>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "app/FlowSteps.h"
#include "app/Unit1.h"
#include "discovery/device_information.h"
#include "discovery/device_table.h"
#include "discovery/discovery_state.h"
#include "discovery/list_compare.h"
#include "ui_Unit1.h"

namespace seekmark {

namespace {

void SetIfGiven(QLabel* label, const std::optional<std::string>& text) {
    if (text)
        label->setText(QString::fromStdString(*text));
}

// -1 when nothing is selected, which every caller here treats as no row.
int SelectedRow(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
}

} // namespace

// The MAC column of every row, top to bottom, in the form SyncDeviceTable takes to put the device
// tables in row order.
std::vector<std::string> TForm1::DeviceListMacTexts() const {
    std::vector<std::string> rows;
    for (int i = 0; i < ui->lvList->topLevelItemCount(); ++i)
        rows.push_back(ui->lvList->topLevelItem(i)->text(kMacColumn).toStdString());
    return rows;
}

void TForm1::ShowDeviceInformation(int index) {
    // The window's tables hold kMaxDevices records, so this bound keeps the read inside
    // DeviceTable.
    if (index < 0 || index >= kMaxDevices)
        return;
    Ui::TForm1& c = *ui;
    const DeviceInformation info = DescribeDevice(TheDeviceTables().DeviceTable[index]);
    c.lbModel->setText(CameraText(info.model));
    SetIfGiven(c.lbStatus, info.network);
    SetIfGiven(c.lbDHCP, info.dhcp);
    SetIfGiven(c.lbWIFI, info.wifi);
    SetIfGiven(c.lbConnect, info.connection);
    SetIfGiven(c.lbKOVS, info.kovs);
    c.sbLink->setEnabled(info.liveView);
    c.sbLAN->setEnabled(info.lan);
    c.sbWireless->setEnabled(info.wireless);
}

void TForm1::suitemplvListSelectItem() {
    Ui::TForm1& c = *ui;
    const int row = SelectedRow(c.lvList);
    // A disabled or empty list, or a click that leaves nothing selected, changes nothing.
    if (!c.lvList->isEnabled() || c.lvList->topLevelItemCount() == 0 || row < 0)
        return;
    DeviceTables& tables = TheDeviceTables();
    // Choosing another camera drops the live view: status reset, media URL cleared, and the player
    // stopped once the index has changed.
    c.lbConnect->setText(QStringLiteral("Not Connected"));
    c.Cam->SetMediaURL(QString());
    ShowDeviceInformation(row);
    // The counter is one-based: the third of five rows shows "3/5".
    c.lbCount->setText(QString::number(row + 1) + QLatin1Char('/') +
                       QString::number(tables.DeviceCount));
    tables.CurrentDeviceIndex = row;
    c.Cam->Stop();
}

void TForm1::lvListColumnClick(int column) {
    DeviceTables& tables = TheDeviceTables();
    if (tables.DeviceCount == 0)
        return;
    std::int8_t& direction = TheDiscoveryState().SortDirection;
    // From -1 (never sorted) this gives 0, ascending; after that each click flips between 0 and 1,
    // whichever column is clicked.
    direction = direction == 0 ? 1 : 0;
    lvListTag_ = column;
    // The selected row stays selected through the sort; the panel still shows the same camera.
    ui->lvList->sortByColumn(column, direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The widget has reordered its rows; the device tables are rebuilt from the new MAC order so
    // DeviceTable[i] again describes row i.
    SyncDeviceTable(tables, DeviceListMacTexts());
    // The current index follows the selected camera to its new row.
    if (const int row = SelectedRow(ui->lvList); row >= 0)
        tables.CurrentDeviceIndex = row;
}

} // namespace seekmark
