// Setting up several cameras from the window's dialog, against simulated cameras fresh from the
// box at one factory address: the dry run probes the planned addresses (a plan file's address that
// something answers for is refused, a range passes over it, and every address it plans was probed
// and found free) and sends nothing to any camera; Apply gives each its address from the range in
// the list's order, and the result says per camera what the follow-up search confirmed: done at
// its planned address, or not taken (a camera that refused the login the packet carried keeps its
// address). What reached each camera is read from its journal and its namespace, what the user
// sees from the dialog's table and the window's list. A new administrator password is done only
// once a login with it is accepted at the new address.

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "base/ipv4.h"
#include "camhttp/digest.h"
#include "camhttp/http_requests.h"
#include "batch/BatchSetupDialog.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"
#include <QPushButton>

namespace seekmark {
namespace {

using testnet::CameraOptions;
using testnet::JsonField;
using WindowBatch = test::WindowE2eTest;

quint32 Control(const char* dotted) {
    return Ipv4ToHostValue(*ParseIpv4(dotted));
}

// Every datagram or request a camera's journal shows that sets anything: a LAN set command or a
// form post.
std::vector<std::string> Writes(const testnet::TestNet& net, int cam) {
    std::vector<std::string> writes = net.JournalEntries(cam, "lan_set");
    for (const std::string& entry : net.JournalEntries(cam, "http"))
        if (JsonField(entry, "method").value_or("") == "POST")
            writes.push_back(entry);
    return writes;
}

// The MAC address as the plan file and the dialog write it: "02-53-4D-00-00-01".
std::string PlanMac(const testnet::TestNet& net, int cam) {
    std::string mac = net.Camera(cam).mac;
    std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char c) {
        return c == ':' ? '-' : static_cast<char>(std::toupper(c));
    });
    return mac;
}

// The result table's row of the camera titled `title`, or nullptr.
const QTreeWidgetItem* ResultRow(const QTreeWidget* results, const char* title) {
    for (int i = 0; i < results->topLevelItemCount(); ++i)
        if (results->topLevelItem(i)->text(0) == QLatin1String(title))
            return results->topLevelItem(i);
    return nullptr;
}

TEST_F(WindowBatch, CamerasAtOneFactoryAddressEachEndAtTheirPlannedAddressVerified) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    // In the list's order (by title); each gets the next free address from 10.77.0.100, which
    // passes over 10.77.0.101: something else answers for it.
    struct Camera {
        const char* title;
        const char* password; // the typed login is "sorel"
        const char* planned;
        const char* status;  // in the result table
        const char* address; // where the camera is afterwards
    };
    const Camera cameras[] = {
        {"Cam A", "sorel", "10.77.0.100", "done", "10.77.0.100/24"},
        {"Cam B", "sorel", "10.77.0.102", "done", "10.77.0.102/24"},
        {"Cam C", "other", "10.77.0.103", "not taken", "10.77.0.168/24"},
        {"Cam D", "sorel", "10.77.0.104", "done", "10.77.0.104/24"},
    };
    testnet::TestNet net;
    std::vector<int> cams;
    for (const Camera& camera : cameras) {
        cams.push_back(net.AddCamera(CameraOptions()
                                         .Address("10.77.0.168/24")
                                         .Set("title", camera.title)
                                         .Set("password", camera.password)));
        net.StartCamsim(cams.back());
    }
    // Answers ARP for 10.77.0.101 but is no camera: a namespace without camsim.
    net.AddCamera(CameraOptions().Address("10.77.0.101/24"));

    test::WindowOnHost w(net);
    w.form.sbSearchClick();
    ASSERT_EQ(test::Titles(w.c.lvList),
              (std::vector<std::string>{"Cam A", "Cam B", "Cam C", "Cam D"}));

    QAction* item = nullptr;
    for (QAction* action : w.c.lvList->actions())
        if (action->text().remove(QLatin1Char('&')) == QStringLiteral("Set up several cameras..."))
            item = action;
    ASSERT_NE(item, nullptr);
    item->trigger();
    auto* dialog = w.form.findChild<BatchSetupDialog*>();
    ASSERT_NE(dialog, nullptr);
    const BatchSetupDialog::Widgets& d = dialog->Controls();
    ASSERT_EQ(d.lvCameras->topLevelItemCount(), 4);
    d.edPassword->setText(QStringLiteral("sorel"));

    // A plan file's address that something answers for is refused; a free one is ready, probed.
    const auto planFile = net.TempDir() / "plan.csv";
    std::ofstream(planFile) << "mac,mode,ip,mask,gateway,dns1,dns2\n"
                            << PlanMac(net, cams[0])
                            << ",static,10.77.0.101,255.255.255.0,10.77.0.254,,\n"
                            << PlanMac(net, cams[1])
                            << ",static,10.77.0.120,255.255.255.0,10.77.0.254,,\n";
    dialog->LoadPlanFile(QString::fromStdString(planFile.string()));
    dialog->sbDryRunClick();
    ASSERT_EQ(d.lvResults->topLevelItemCount(), 2) << d.lbStatus->text().toStdString();
    const QTreeWidgetItem* inUse = ResultRow(d.lvResults, "Cam A");
    ASSERT_NE(inUse, nullptr);
    EXPECT_EQ(inUse->text(4).toStdString(), "refused") << inUse->text(5).toStdString();
    EXPECT_EQ(inUse->text(5).toStdString(), "address 10.77.0.101 is in use");
    const QTreeWidgetItem* probedFree = ResultRow(d.lvResults, "Cam B");
    ASSERT_NE(probedFree, nullptr);
    EXPECT_EQ(probedFree->text(4).toStdString(), "ready") << probedFree->text(5).toStdString();
    EXPECT_EQ(probedFree->text(5).toStdString(), "") << "probed and found free";

    // The range: every camera would get its address, and none of them hears a thing.
    for (int i = 0; i < d.lvCameras->topLevelItemCount(); ++i)
        d.lvCameras->topLevelItem(i)->setCheckState(0, Qt::Checked);
    d.rbRange->setChecked(true);
    d.ipStart->SetAddress(Control("10.77.0.100"));
    d.ipMask->SetAddress(Control("255.255.255.0"));
    d.ipGateway->SetAddress(Control("10.77.0.254"));
    dialog->sbDryRunClick();
    ASSERT_EQ(d.lvResults->topLevelItemCount(), 4) << d.lbStatus->text().toStdString();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cameras[i].title);
        const QTreeWidgetItem* row = d.lvResults->topLevelItem(i);
        EXPECT_EQ(row->text(0).toStdString(), cameras[i].title);
        EXPECT_EQ(row->text(4).toStdString(), "ready") << row->text(5).toStdString();
        EXPECT_EQ(row->text(5).toStdString(), "") << "probed and found free";
        EXPECT_TRUE(row->toolTip(3).contains(
            QStringLiteral("Would get: ") + QLatin1String(cameras[i].planned) +
            QStringLiteral(" / 255.255.255.0, gateway 10.77.0.254")))
            << row->toolTip(3).toStdString();
        EXPECT_EQ(Writes(net, cams[i]), std::vector<std::string>{}) << "the dry runs sent nothing";
    }

    // Apply: one packet to each camera by its MAC, one follow-up search, each checked.
    dialog->sbApplyClick();
    ASSERT_FALSE(dialog->Busy());
    std::map<std::string, std::pair<std::string, std::string>> result;
    for (int i = 0; i < d.lvResults->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = d.lvResults->topLevelItem(i);
        result[row->text(0).toStdString()] = {row->text(4).toStdString(),
                                              row->text(5).toStdString()};
    }
    ASSERT_EQ(result.size(), 4u) << d.lbStatus->text().toStdString();
    for (std::size_t i = 0; i < std::size(cameras); ++i) {
        const Camera& camera = cameras[i];
        SCOPED_TRACE(camera.title);
        EXPECT_EQ(result[camera.title].first, camera.status) << result[camera.title].second;
        EXPECT_EQ(net.CameraAddresses(cams[i]), std::vector<std::string>{camera.address});
        const std::vector<std::string> sets = net.JournalEntries(cams[i], "lan_set");
        // Every camera hears every packet; the one addressed to it is the one it acts on.
        int addressed = 0;
        for (const std::string& entry : sets) {
            if (QString::fromStdString(JsonField(entry, "target_mac").value_or(""))
                    .compare(QString::fromStdString(net.Camera(cams[i]).mac),
                             Qt::CaseInsensitive) == 0) {
                ++addressed;
                EXPECT_EQ(JsonField(entry, "ip").value_or(""), camera.planned);
            }
        }
        EXPECT_EQ(addressed, 1) << "sent once, never retried";
        // The window's list shows the camera where the follow-up search found it.
        const auto listed =
            w.c.lvList->findItems(QString::fromLatin1(camera.title), Qt::MatchExactly);
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0]->text(1).toStdString() + "/24", camera.address);
    }
    EXPECT_NE(result["Cam C"].second.find("10.77.0.168"), std::string::npos)
        << "a camera that did not take its settings says what it reports instead: "
        << result["Cam C"].second;
}

// A form-post camera on a subnet the host has no route to, reached through its link-local
// address (the demo's "Office 2nd floor"): the dry run tries it where Apply sends the form, so
// "ready" is followed by "done", and the form reaches the camera once.
TEST_F(WindowBatch, AFormPostCameraOnAnotherSubnetIsReadyAndThenDone) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int away = net.AddCamera(CameraOptions()
                                       .Address("192.168.20.30/24")
                                       .LinkLocal("169.254.77.30")
                                       .Set("title", "Office 2nd floor")
                                       .Set("info_version", "10")
                                       .Set("header_version", "02")
                                       .Set("password", "sorel"));
    net.StartCamsim(away);

    test::WindowOnHost w(net);
    w.form.sbSearchClick();
    ASSERT_EQ(test::Titles(w.c.lvList), std::vector<std::string>{"Office 2nd floor"});
    w.c.sbSeveral->click();
    auto* dialog = w.form.findChild<BatchSetupDialog*>();
    ASSERT_NE(dialog, nullptr);
    const BatchSetupDialog::Widgets& d = dialog->Controls();
    ASSERT_EQ(d.lvCameras->topLevelItemCount(), 1);
    d.lvCameras->topLevelItem(0)->setCheckState(0, Qt::Checked);
    d.ipStart->SetAddress(Control("10.77.0.141"));
    d.ipMask->SetAddress(Control("255.255.255.0"));
    d.ipGateway->SetAddress(Control("10.77.0.254"));
    d.edPassword->setText(QStringLiteral("sorel"));

    for (const char* step : {"dry run", "apply"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "dry run")
            dialog->sbDryRunClick();
        else
            dialog->sbApplyClick();
        ASSERT_FALSE(dialog->Busy());
        ASSERT_EQ(d.lvResults->topLevelItemCount(), 1) << d.lbStatus->text().toStdString();
        const QTreeWidgetItem* row = d.lvResults->topLevelItem(0);
        EXPECT_EQ(row->text(4).toStdString(), std::string(step) == "dry run" ? "ready" : "done")
            << row->text(5).toStdString();
    }
    EXPECT_EQ(Writes(net, away).size(), 1u) << "one form post, after the dry run sent none";
    EXPECT_EQ(net.CameraAddresses(away).front(), "10.77.0.141/24");
}

TEST_F(WindowBatch, ANewPasswordIsDoneOnceALoginWithItIsAcceptedAtTheNewAddress) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    std::vector<int> cams;
    for (const char* title : {"Cam A", "Cam B"}) {
        cams.push_back(net.AddCamera(CameraOptions()
                                         .Address("10.77.0.168/24")
                                         .Set("title", title)
                                         .Set("password", "sorel")));
        net.StartCamsim(cams.back());
    }
    test::WindowOnHost w(net);
    w.form.sbSearchClick();
    ASSERT_EQ(test::Titles(w.c.lvList), (std::vector<std::string>{"Cam A", "Cam B"}));
    for (QAction* action : w.c.lvList->actions())
        if (action->text().remove(QLatin1Char('&')) == QStringLiteral("Set up several cameras..."))
            action->trigger();
    auto* dialog = w.form.findChild<BatchSetupDialog*>();
    ASSERT_NE(dialog, nullptr);
    const BatchSetupDialog::Widgets& d = dialog->Controls();
    for (int i = 0; i < d.lvCameras->topLevelItemCount(); ++i)
        d.lvCameras->topLevelItem(i)->setCheckState(0, Qt::Checked);
    d.rbRange->setChecked(true);
    d.ipStart->SetAddress(Control("10.77.0.110"));
    d.ipMask->SetAddress(Control("255.255.255.0"));
    d.ipGateway->SetAddress(Control("10.77.0.254"));
    d.edPassword->setText(QStringLiteral("sorel"));
    d.ckNewPassword->setChecked(true);
    d.edNewPassword1->setText(QStringLiteral("n3w-pass"));
    d.edNewPassword2->setText(QStringLiteral("n3w-pass"));

    dialog->sbApplyClick();
    ASSERT_FALSE(dialog->Busy());
    ASSERT_EQ(d.lvResults->topLevelItemCount(), 2) << d.lbStatus->text().toStdString();
    const char* const addresses[] = {"10.77.0.110", "10.77.0.111"};
    for (int i = 0; i < 2; ++i) {
        const QTreeWidgetItem* row = d.lvResults->topLevelItem(i);
        SCOPED_TRACE(row->text(0).toStdString());
        EXPECT_EQ(row->text(4).toStdString(), "done") << row->text(5).toStdString();
        // The dialog's own login with the new password reached the camera at its new address.
        bool loggedIn = false;
        for (const std::string& entry :
             net.JournalEntries(cams[static_cast<std::size_t>(i)], "http"))
            loggedIn = loggedIn || JsonField(entry, "verified").value_or("") == "true";
        EXPECT_TRUE(loggedIn);
        const auto request = BuildDigestRequest(
            "admin", "n3w-pass", "/param.cgi?action=list&group=Network.Bonjour.Enabled",
            RandomClientNonce());
        ASSERT_TRUE(request.has_value());
        const std::string reply = net.TcpExchangeFromHost(addresses[i], 80, *request);
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 200 OK");
    }
    dialog->close();
}

} // namespace
} // namespace seekmark
