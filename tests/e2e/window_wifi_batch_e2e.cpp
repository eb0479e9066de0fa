// Putting several cameras on Wi-Fi from the window's dialog, against simulated cameras that see
// an office network: one network filled in once for every checked camera, fixed addresses from a
// start address. The dry run reads each camera and sends no update; a camera whose survey lacks
// the network is refused then. Apply sends each ready camera one update, waits once for all of
// them, searches once, and finds the one that joined by its wireless MAC at its planned address;
// the one whose network key differs is sent its update and not taken.

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "base/ipv4.h"
#include "batch/BatchSetupDialog.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"
#include "wireless/wifi_batch_operations.h"

namespace seekmark {
namespace {

using testnet::CameraOptions;
using testnet::JsonField;
using WindowWifiBatch = test::WindowE2eTest;

const char* const kOffice = "00:1D:7E:4A:21:10|Office|Infrastructure|6|WPA2-PSK|92|WPA2PSK|AES";
const char* const kNeighbour =
    "A0:F3:C1:55:09:E4|Neighbour|Infrastructure|1|WPA-PSK|34|WPAPSK|TKIP";

// A camera with Wi-Fi that sees `networks` and takes `officeKey` as the office network's key; it
// comes up on Wi-Fi at once after its update, as the window's wait is not waited in tests.
CameraOptions WifiCamera(const std::string& address, const std::string& mac, const char* title,
                         const std::vector<const char*>& networks, const char* officeKey) {
    CameraOptions options;
    options.Address(address + "/24")
        .Mac(mac)
        .Set("title", title)
        .Set("password", "sorel")
        .Set("header_version", "02")
        .Set("info_version", "5A")
        .Set("wireless", "yes")
        .Set("network_key", std::string("Office|") + officeKey)
        .Set("param.Network.Wireless.ESSID", "Old Net")
        .Set("wireless_up_delay_ms", "0");
    for (const char* network : networks)
        options.Set("survey_network", network);
    return options;
}

// The update requests a camera's journal holds.
std::vector<std::string> Updates(const testnet::TestNet& net, int cam) {
    std::vector<std::string> updates;
    for (const std::string& entry : net.JournalEntries(cam, "http"))
        if (JsonField(entry, "action").value_or("") == "update")
            updates.push_back(entry);
    return updates;
}

// The result table's status and reason of the camera titled `title`.
std::pair<std::string, std::string> Result(const QTreeWidget* results, const char* title) {
    for (int i = 0; i < results->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = results->topLevelItem(i);
        if (row->text(0) == QLatin1String(title))
            return {row->text(4).toStdString(), row->text(5).toStdString()};
    }
    return {"(no row)", ""};
}

TEST_F(WindowWifiBatch, OneNetworkForTheCheckedCamerasIsCheckedSentOnceAndTested) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int joins = net.AddCamera(WifiCamera("10.77.0.31", "02:53:4d:00:0b:01", "A joins",
                                               {kNeighbour, kOffice}, "office key 2024"));
    const int lacks = net.AddCamera(
        WifiCamera("10.77.0.32", "02:53:4d:00:0b:02", "B lacks", {kNeighbour}, "office key 2024"));
    const int wrongKey = net.AddCamera(
        WifiCamera("10.77.0.33", "02:53:4d:00:0b:03", "C wrong key", {kOffice}, "another key"));
    for (int cam : {joins, lacks, wrongKey})
        net.StartCamsim(cam);

    test::WindowOnHost w(net);
    w.form.sbSearchClick();
    ASSERT_EQ(test::Titles(w.c.lvList),
              (std::vector<std::string>{"A joins", "B lacks", "C wrong key"}));
    w.c.edPass->setText(QStringLiteral("sorel"));
    for (QAction* action : w.c.lvList->actions())
        if (action->text().remove(QLatin1Char('&')) == QStringLiteral("Set up several cameras..."))
            action->trigger();
    auto* dialog = w.form.findChild<BatchSetupDialog*>();
    ASSERT_NE(dialog, nullptr);
    const BatchSetupDialog::Widgets& d = dialog->Controls();

    // Wi-Fi shows its own plan in place of the wired one.
    d.rbWifi->setChecked(true);
    EXPECT_TRUE(d.gbWifiPlan->isVisibleTo(dialog));
    EXPECT_FALSE(d.gbWiredPlan->isVisibleTo(dialog));
    for (int i = 0; i < d.lvCameras->topLevelItemCount(); ++i)
        d.lvCameras->topLevelItem(i)->setCheckState(0, Qt::Checked);
    d.edSsid->setText(QStringLiteral("Office"));
    d.cbSecurity->setCurrentIndex(2);
    d.edKey->setText(QStringLiteral("office key 2024"));
    d.rbWifiFixed->setChecked(true);
    d.ipWifiStart->SetAddress(Ipv4ToHostValue(*ParseIpv4("10.77.0.121")));
    d.ipWifiGateway->SetAddress(Ipv4ToHostValue(*ParseIpv4("10.77.0.254")));

    dialog->sbDryRunClick();
    ASSERT_TRUE(dialog->ShowsWifiRows()) << d.lbStatus->text().toStdString();
    ASSERT_EQ(d.lvResults->topLevelItemCount(), 3) << d.lbStatus->text().toStdString();
    EXPECT_EQ(Result(d.lvResults, "A joins").first, "ready")
        << Result(d.lvResults, "A joins").second;
    EXPECT_EQ(Result(d.lvResults, "B lacks"),
              std::make_pair(std::string("refused"),
                             std::string("does not see the network \"Office\": its survey lists "
                                         "\"Neighbour\"")));
    EXPECT_EQ(Result(d.lvResults, "C wrong key").first, "ready");
    EXPECT_EQ(d.lbCounts->text(), QStringLiteral("2 ready · 1 refused"));
    for (int cam : {joins, lacks, wrongKey})
        EXPECT_TRUE(Updates(net, cam).empty()) << "the dry run sent an update to camera " << cam;

    w.services.sleeps.clear();
    dialog->sbApplyClick();
    EXPECT_EQ(Result(d.lvResults, "A joins"),
              std::make_pair(std::string("done"), std::string("on Wi-Fi at 10.77.0.121")))
        << d.lbStatus->text().toStdString();
    EXPECT_EQ(Result(d.lvResults, "B lacks").first, "refused");
    EXPECT_EQ(Result(d.lvResults, "C wrong key").first, "not taken")
        << Result(d.lvResults, "C wrong key").second;
    ASSERT_EQ(dialog->WifiRows().size(), 3u);
    EXPECT_EQ(FormatIpv4(dialog->WifiRows()[0].wifiAddress), "10.77.0.121");
    EXPECT_EQ(d.lbCounts->text(),
              QStringLiteral("1 done · 1 not taken · 1 refused · 0 sent, not confirmed"));
    // One wait for all the cameras, the single-camera flow's.
    EXPECT_EQ(std::accumulate(w.services.sleeps.begin(), w.services.sleeps.end(), 0),
              kWlanJoinWaitMs);
    // The bar measured that wait, and stands full once the search is done.
    EXPECT_EQ(d.pbBatch->maximum(), kWlanJoinWaitMs);
    EXPECT_EQ(d.pbBatch->value(), d.pbBatch->maximum());
    EXPECT_EQ(Updates(net, joins).size(), 1u);
    EXPECT_EQ(Updates(net, lacks).size(), 0u);
    EXPECT_EQ(Updates(net, wrongKey).size(), 1u);
    // The window's list is the search's: the camera that joined answers by its wireless MAC.
    EXPECT_EQ(test::Titles(w.c.lvList).size(), 3u);
    const std::string key = "office key 2024";
    for (int i = 0; i < d.lvResults->topLevelItemCount(); ++i)
        for (int column = 0; column < d.lvResults->columnCount(); ++column)
            EXPECT_EQ(d.lvResults->topLevelItem(i)->toolTip(column).toStdString().find(key),
                      std::string::npos)
                << "the key shows nowhere";
}

} // namespace
} // namespace seekmark
