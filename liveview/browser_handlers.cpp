// The browser hand-off: a double click on a row opens the camera's web page.

#include <QTreeWidget>

#include "app/AppServices.h"
#include "app/FlowSteps.h"
#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "hostnet/hostnet_state.h"
#include "liveview/live_view_addresses.h"
#include "platform/host_network.h"
#include "ui_Unit1.h"

namespace seekmark {

void TForm1::suitemplvListDblClick() {
    if (OperationRunning())
        return;
    OperationScope operation;
    DeviceTables& tables = TheDeviceTables();
    const int index = tables.CurrentDeviceIndex;
    // Nothing happens when the list is empty or the current index lies outside the device table,
    // that is, outside 0 to kMaxDevices - 1.
    if (ui->lvList->topLevelItemCount() == 0 || index < 0 || index >= kMaxDevices)
        return;
    DeviceRecord& device = tables.DeviceTable[index];
    // RunBlocking runs the echo probing, and PickBrowserTarget rewrites device.UsePrimaryAddress,
    // which the live view later reads to pick its host.
    const BrowserTarget target = RunBlocking(
        [&] { return PickBrowserTarget(device, SystemHostNetwork(), TheHostNetState()); });
    if (target.linkLocal)
        ShowLinkLocalWarning();
    const std::string address = WebPageAddress(device, FormatIpv4(target.address));
    // Without an openUrl service the address is built but never opened.
    if (Services().openUrl)
        Services().openUrl(address);
}

} // namespace seekmark
