// The browser hand-off: a double click on a row opens the camera's web page.

#include <QTreeWidget>

#include "discovery/search_page.h"
#include "hostnet/hostnet_state.h"
#include "liveview/live_view_addresses.h"
#include "liveview/live_view_page.h"
#include "platform/host_network.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"

namespace seekmark {

void LiveViewPage::suitemplvListDblClick() {
    const OperationScope operation;
    if (!operation)
        return;
    DeviceRecord* const selected = search_.Cameras().SelectedDevice();
    if (search_.Cameras().Count() == 0 || !selected)
        return;
    DeviceRecord& device = *selected;
    const BrowserTarget target = RunBlocking(
        [&] { return PickBrowserTarget(device, SystemHostNetwork(), TheHostNetState()); });
    if (target.linkLocal)
        ShowLinkLocalWarning();
    const std::string address = WebPageAddress(device, FormatIpv4(target.address));
    if (Services().openUrl && Services().openUrl(address))
        return;
    // Without a browser the hand-off would end in silence: the address goes to the person, who
    // can copy it from the box.
    frame_.ShowMessage(QStringLiteral("No web browser could be opened for the camera's web page. "
                                      "Open this address in a browser:\n\n") +
                           QString::fromStdString(address),
                       QStringLiteral("Web page"), QMessageBox::Warning);
}

} // namespace seekmark
