// Setting up several cameras from the device list's context menu: the dialog opens with the
// selected camera checked, Apply needs a checked camera, a plan file with a bad line is named by
// its line and used for nothing, the dry run shows every camera with what it would get or why it
// is refused (and exports that table), and Apply reports nothing as done that the follow-up
// search did not confirm, also when it is cancelled or the dialog is closed midway; Cancel ends
// the follow-up search's listen at once.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/Unit1.h"
#include "base/fixed_text.h"
#include "batch/BatchSetupDialog.h"
#include "discovery/DeviceListExport.h"
#include "discovery/device_table.h"
#include "resources/Pictures.h"
#include "tests/window/readable_pixels.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"

namespace seekmark {
namespace {

struct Cam {
    std::string title; // Latin-1 bytes, as a camera sends them
    const char* ip;
    std::uint8_t macLast;
    const char* infoVersion; // "10": the form post, else the set packet
};

// Two cameras with addresses of their own, and three fresh from the box at one factory address:
// two of them take the form post, which goes by address and so cannot reach one of them alone.
const std::vector<Cam> kCams = {
    {"Alpha", "10.0.0.5", 1, "02"},
    {"Bravo", "10.0.0.6", 2, "02"},
    {"Form A", "192.168.1.168", 3, "10"},
    {"Form B", "192.168.1.168", 4, "10"},
    {"Caf\xe9 <b>north</b>", "192.168.1.168", 5, "02"},
};

testing::AssertionResult Contains(const std::string& text, const char* part) {
    if (text.find(part) != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << text << "\" does not contain \"" << part << '"';
}

const char* const kHeader = "mac,mode,ip,mask,gateway,dns1,dns2\n";

// A plan with refused, ready and not-found rows, each with a reason (as in the dry-run test).
const std::string kMixedPlan = std::string(kHeader) +
                               "02-00-00-00-00-01,static,10.0.0.6,255.255.255.0,10.0.0.1,,\n"
                               "02-00-00-00-00-02,static,10.0.0.50,255.255.255.0,10.0.0.1,,\n"
                               "02-00-00-00-00-03,static,192.168.1.50,255.255.255.0,192.168.1.1,,\n"
                               "02-00-00-00-00-09,dhcp,,,,,\n"
                               "02-00-00-00-00-05,dhcp,,,,,\n";

class BatchSetupTest : public testing::Test {
protected:
    void SetUp() override {
        SetExportFileChooser([this](QWidget*, const QString&, const QString&, const QString&) {
            return chosenPath;
        });
    }
    void TearDown() override { SetExportFileChooser({}); }

    // Stores and lists the cameras as a search does.
    void Fill(const std::vector<Cam>& cams) {
        for (const Cam& cam : cams) {
            DeviceRecord d{};
            CredentialRecord credentials{};
            SetFieldText(d.DeviceTitle, cam.title);
            SetFieldText(d.ModelName, "VX");
            std::memcpy(d.InfoVersion, cam.infoVersion, 2);
            d.IpAddress = *ParseIpv4(cam.ip);
            d.SubnetMask = *ParseIpv4("255.255.255.0");
            d.Gateway =
                *ParseIpv4(std::string(cam.ip).rfind("10.", 0) == 0 ? "10.0.0.1" : "192.168.1.1");
            d.StaticIp = 1;
            d.HttpPort = 80;
            const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, cam.macLast};
            std::memcpy(d.MacAddress, mac, 6);
            d.NetworkType = 1;
            credentials.PrimaryDns = *ParseIpv4("10.0.0.53");
            form.ListCamera(d, credentials);
        }
        form.SelectFirstCamera();
    }

    QAction* SetUpItem() {
        for (QAction* action : c.lvList->actions()) {
            if (action->text().remove(QLatin1Char('&')) ==
                QStringLiteral("Set up several cameras..."))
                return action;
        }
        ADD_FAILURE() << "the list's context menu has no set-up item";
        return nullptr;
    }

    // Opens the dialog as the context menu item does, with the row titled `title` selected.
    BatchSetupDialog* Open(const QString& title) {
        for (int i = 0; i < c.lvList->topLevelItemCount(); ++i) {
            if (c.lvList->topLevelItem(i)->text(0) == title)
                c.lvList->setCurrentItem(c.lvList->topLevelItem(i));
        }
        QAction* item = SetUpItem();
        if (!item)
            return nullptr;
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        auto* dialog = form.findChild<BatchSetupDialog*>();
        EXPECT_NE(dialog, nullptr);
        if (dialog)
            dialog->Controls().edPassword->setText(QStringLiteral("sorel"));
        return dialog;
    }

    // The dialog opened with Bravo selected, after a dry run of kMixedPlan: refused, ready and
    // not-found rows in its table.
    BatchSetupDialog* OpenAfterAMixedDryRun() {
        Fill(kCams);
        BatchSetupDialog* d = Open(QStringLiteral("Bravo"));
        if (!d)
            return nullptr;
        d->LoadPlanFile(PlanFile(kMixedPlan));
        d->sbDryRunClick();
        return d;
    }

    QString PlanFile(const std::string& text) {
        const QString path = dir.filePath(QStringLiteral("plan-%1").arg(++planFiles));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    }

    static std::set<std::string> CheckedMacs(const BatchSetupDialog& d) {
        std::set<std::string> macs;
        const QTreeWidget* list = d.Controls().lvCameras;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
                macs.insert(list->topLevelItem(i)->text(1).toStdString());
        }
        return macs;
    }

    static void SetChecked(BatchSetupDialog& d, const std::set<std::string>& macs) {
        QTreeWidget* list = d.Controls().lvCameras;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(
                0, macs.count(list->topLevelItem(i)->text(1).toStdString()) ? Qt::Checked
                                                                            : Qt::Unchecked);
    }

    // The result table as MAC -> {status, reason}.
    static std::map<std::string, std::pair<std::string, std::string>>
    Table(const BatchSetupDialog& d) {
        std::map<std::string, std::pair<std::string, std::string>> table;
        const QTreeWidget* list = d.Controls().lvResults;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            table[row->text(1).toStdString()] = {row->text(4).toStdString(),
                                                 row->text(5).toStdString()};
        }
        return table;
    }

    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    QTemporaryDir dir;
    QString chosenPath;
    int planFiles = 0;
};

const std::string kAlpha = "02-00-00-00-00-01";
const std::string kBravo = "02-00-00-00-00-02";
const std::string kFormA = "02-00-00-00-00-03";
const std::string kCafe = "02-00-00-00-00-05";

TEST_F(BatchSetupTest, TheDialogListsTheCamerasAndApplyNeedsACheckedOne) {
    QAction* item = SetUpItem();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled()) << "an empty list has nothing to set up";

    Fill(kCams);
    BatchSetupDialog* d = Open(QStringLiteral("Bravo"));
    ASSERT_NE(d, nullptr);
    const BatchSetupDialog::Widgets& w = d->Controls();
    ASSERT_EQ(w.lvCameras->topLevelItemCount(), static_cast<int>(kCams.size()));
    EXPECT_EQ(CheckedMacs(*d), std::set<std::string>{kBravo}) << "the selected row starts checked";
    // The camera's title as it sent it: its Latin-1 letter and its markup shown as text.
    EXPECT_EQ(w.lvCameras->findItems(QString::fromLatin1("Caf\xe9 <b>north</b>"), Qt::MatchExactly)
                  .size(),
              1);
    EXPECT_TRUE(w.sbApply->isEnabled());
    // Where the person chooses to send, the dialog says that the packet carries the passwords
    // in clear.
    const auto* inClear = d->findChild<QLabel*>(QStringLiteral("lbInClear"));
    ASSERT_NE(inClear, nullptr);
    EXPECT_TRUE(inClear->isVisible());
    EXPECT_TRUE(
        inClear->text().contains(QStringLiteral("password in clear on the network segment")));

    struct Step {
        const char* name;
        std::function<void()> act;
        std::set<std::string> checked;
        bool applyEnabled;
    };
    const std::string planOfOthers =
        std::string(kHeader) + "02-00-00-00-00-77,dhcp,,,,,\n02-00-00-00-00-78,dhcp,,,,,\n";
    const std::string planOfTwo = std::string(kHeader) +
                                  "02-00-00-00-00-01,static,10.0.0.50,255.255.255.0,10.0.0.1,,\n"
                                  "02-00-00-00-00-05,dhcp,,,,,\n";
    const Step steps[] = {
        {"every camera unchecked", [&] { SetChecked(*d, {}); }, {}, false},
        {"one checked again", [&] { SetChecked(*d, {kAlpha}); }, {kAlpha}, true},
        {"a plan file naming only cameras the list does not hold",
         [&] { d->LoadPlanFile(PlanFile(planOfOthers)); },
         {},
         false},
        {"a plan file naming two listed cameras",
         [&] { d->LoadPlanFile(PlanFile(planOfTwo)); },
         {kAlpha, kCafe},
         true},
        {"those two unchecked by hand", [&] { SetChecked(*d, {}); }, {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(CheckedMacs(*d), step.checked);
        EXPECT_EQ(w.sbApply->isEnabled(), step.applyEnabled);
        EXPECT_TRUE(w.sbDryRun->isEnabled());
    }
}

TEST_F(BatchSetupTest, APlanFileWithAMalformedLineIsNamedByItsLineAndUsedForNothing) {
    Fill(kCams);
    struct Case {
        const char* name;
        std::string text;
        const char* line; // what the status must name
    };
    const Case cases[] = {
        {"an address out of range",
         std::string(kHeader) + "02-00-00-00-00-01,dhcp,,,,,\n" +
             "02-00-00-00-00-02,static,10.0.0.300,255.255.255.0,10.0.0.1,,\n",
         "line 3"},
        {"an unknown mode", std::string(kHeader) + "02-00-00-00-00-01,fixed,,,,,\n", "line 2"},
        {"a MAC address that is not one",
         std::string(kHeader) + "02-00-00-00-00-01,dhcp,,,,,\n\n" + "02-00-00-00-zz,dhcp,,,,,\n",
         "line 4"},
        {"JSON with a bad object",
         "[\n  {\"mac\": \"02-00-00-00-00-01\", \"mode\": \"dhcp\"},\n"
         "  {\"mac\": \"02-00-00-00-00-02\", \"mode\": \"sometimes\"}\n]\n",
         "line 3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BatchSetupDialog* d = Open(QStringLiteral("Bravo"));
        ASSERT_NE(d, nullptr);
        const BatchSetupDialog::Widgets& w = d->Controls();
        d->LoadPlanFile(PlanFile(k.text));
        EXPECT_TRUE(w.lbStatus->text().contains(QLatin1String(k.line)))
            << w.lbStatus->text().toStdString();
        EXPECT_EQ(CheckedMacs(*d), std::set<std::string>{kBravo})
            << "a refused file checks nothing";
        // The dry run reads the file again and refuses it again, before anything is checked.
        d->sbDryRunClick();
        EXPECT_TRUE(w.lbStatus->text().contains(QLatin1String(k.line)))
            << w.lbStatus->text().toStdString();
        EXPECT_TRUE(d->Rows().empty());
        EXPECT_EQ(w.lvResults->topLevelItemCount(), 0);
        d->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(form.findChild<BatchSetupDialog*>(), nullptr) << "the dialog is gone when closed";
    }
}

TEST_F(BatchSetupTest, TheDryRunShowsWhatEachCameraWouldGetOrWhyItIsRefused) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: the dry run probes addresses";
    Fill(kCams);
    BatchSetupDialog* d = Open(QStringLiteral("Alpha"));
    ASSERT_NE(d, nullptr);
    const BatchSetupDialog::Widgets& w = d->Controls();
    const std::string plan = std::string(kHeader) +
                             // Bravo's address, which Bravo reports.
                             "02-00-00-00-00-01,static,10.0.0.6,255.255.255.0,10.0.0.1,,\n"
                             "02-00-00-00-00-02,static,10.0.0.50,255.255.255.0,10.0.0.1,,\n"
                             // A form-post camera at the shared factory address.
                             "02-00-00-00-00-03,static,192.168.1.50,255.255.255.0,192.168.1.1,,\n"
                             "02-00-00-00-00-09,dhcp,,,,,\n"
                             // A packet camera at the shared address: the packet finds it by MAC.
                             "02-00-00-00-00-05,dhcp,,,,,\n";
    d->LoadPlanFile(PlanFile(plan));
    d->sbDryRunClick();
    ASSERT_FALSE(d->Busy());

    struct Expected {
        std::string mac;
        const char* status;
        const char* reason; // a part of it; "" for none
        const char* planned;
    };
    const Expected expected[] = {
        {kAlpha, "refused", "in use by camera", ""},
        // The DNS servers the plan leaves empty are those the camera has. This namespace has no
        // link to ask about 10.0.0.50 on, and the row says so.
        {kBravo, "ready", "address not checked for use",
         "10.0.0.50 / 255.255.255.0, gateway 10.0.0.1, DNS 10.0.0.53, 0.0.0.0"},
        {kFormA, "refused", "cannot tell them apart", ""},
        {"02-00-00-00-00-09", "not found", "not found", ""},
        {kCafe, "ready", "", "DHCP"},
    };
    const auto table = Table(*d);
    ASSERT_EQ(table.size(), std::size(expected)) << w.lbStatus->text().toStdString();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.mac);
        ASSERT_EQ(table.count(e.mac), 1u);
        EXPECT_EQ(table.at(e.mac).first, e.status);
        if (*e.reason)
            EXPECT_TRUE(Contains(table.at(e.mac).second, e.reason));
        else
            EXPECT_EQ(table.at(e.mac).second, "");
        for (int i = 0; i < w.lvResults->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = w.lvResults->topLevelItem(i);
            // The whole planned settings are the change's tooltip.
            if (row->text(1).toStdString() == e.mac && *e.planned)
                EXPECT_TRUE(row->toolTip(3).endsWith(QStringLiteral("Would get: ") +
                                                     QLatin1String(e.planned)))
                    << row->toolTip(3).toStdString();
        }
    }
    // What each camera has now stands beside it; the title as the camera sent it.
    const auto alpha = w.lvResults->findItems(QString::fromStdString(kAlpha), Qt::MatchExactly, 1);
    ASSERT_EQ(alpha.size(), 1);
    EXPECT_TRUE(alpha[0]->toolTip(3).startsWith(QStringLiteral("Now: 10.0.0.5 / 255.255.255.0")));
    EXPECT_EQ(
        w.lvResults->findItems(QString::fromStdString(kCafe), Qt::MatchExactly, 1)[0]->text(0),
        QString::fromLatin1("Caf\xe9 <b>north</b>"));
    EXPECT_TRUE(w.lbStatus->text().contains(QStringLiteral("nothing was sent")));

    // The table exports as the list does, every row with its status.
    chosenPath = dir.filePath(QStringLiteral("result.json"));
    ASSERT_TRUE(w.sbExportJson->isEnabled());
    w.sbExportJson->click();
    QFile file(chosenPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(rows.size(), static_cast<int>(std::size(expected)));
    for (const QJsonValue& row : rows) {
        const std::string mac = row[QStringLiteral("mac")].toString().toStdString();
        ASSERT_EQ(table.count(mac), 1u) << mac;
        EXPECT_EQ(row[QStringLiteral("status")].toString().toStdString(), table.at(mac).first);
        EXPECT_EQ(row[QStringLiteral("detail")].toString().toStdString(), table.at(mac).second);
    }
}

TEST_F(BatchSetupTest, ARangeGivesTheCheckedCamerasTheFreeAddressesInTheListsOrder) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: the range probes addresses";
    Fill(kCams);
    BatchSetupDialog* d = Open(QStringLiteral("Alpha"));
    ASSERT_NE(d, nullptr);
    const BatchSetupDialog::Widgets& w = d->Controls();
    // Checked out of the list's order; the addresses still follow it.
    SetChecked(*d, {kCafe, kAlpha});
    w.ipStart->SetAddress(Ipv4ToHostValue(*ParseIpv4("10.0.0.5")));
    w.ipMask->SetAddress(Ipv4ToHostValue(*ParseIpv4("255.255.255.0")));
    w.ipGateway->SetAddress(Ipv4ToHostValue(*ParseIpv4("10.0.0.1")));
    w.ipDNS1->SetAddress(Ipv4ToHostValue(*ParseIpv4("10.0.0.2")));
    d->sbDryRunClick();
    // 10.0.0.5 and 10.0.0.6 are Alpha's and Bravo's: listed cameras answer for them.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {kAlpha, "10.0.0.7 / 255.255.255.0, gateway 10.0.0.1, DNS 10.0.0.2, 0.0.0.0"},
        {kCafe, "10.0.0.8 / 255.255.255.0, gateway 10.0.0.1, DNS 10.0.0.2, 0.0.0.0"},
    };
    ASSERT_EQ(w.lvResults->topLevelItemCount(), static_cast<int>(expected.size()))
        << w.lbStatus->text().toStdString();
    for (int i = 0; i < w.lvResults->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = w.lvResults->topLevelItem(i);
        SCOPED_TRACE(expected[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(row->text(1).toStdString(), expected[static_cast<std::size_t>(i)].first);
        EXPECT_TRUE(row->toolTip(3).endsWith(
            QStringLiteral("Would get: ") +
            QString::fromStdString(expected[static_cast<std::size_t>(i)].second)))
            << row->toolTip(3).toStdString();
        EXPECT_EQ(row->text(4).toStdString(), "ready") << row->text(5).toStdString();
    }

    // Two cameras from 10.0.0.254: the subnet ends first, and the range is refused before
    // anything is checked.
    w.ipStart->SetAddress(Ipv4ToHostValue(*ParseIpv4("10.0.0.254")));
    d->sbDryRunClick();
    EXPECT_TRUE(w.lbStatus->text().startsWith(QStringLiteral("No plan was made")))
        << w.lbStatus->text().toStdString();
}

TEST_F(BatchSetupTest, ApplyReportsNothingAsDoneThatTheFollowUpSearchDidNotConfirm) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: Apply sends and searches";
    struct Case {
        const char* name;
        // Runs on the window's thread during the pause before the follow-up search.
        std::function<void(BatchSetupDialog&)> duringPause;
        bool searched;      // the follow-up search ran (and, alone in its namespace, found none)
        const char* status; // of the two cameras sent their settings
        bool dialogStays;
    };
    const Case cases[] = {
        {"the search finds neither camera", nullptr, true, "not found", true},
        {"Cancel in the pause", [](BatchSetupDialog& d) { d.Controls().sbCancel->click(); }, false,
         "sent, not confirmed", true},
        {"the dialog closed in the pause", [](BatchSetupDialog& d) { d.close(); }, false,
         "sent, not confirmed", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        form.Cameras().Clear();
        c.lvList->clear();
        Fill(kCams);
        services.boxes.clear();
        QPointer<BatchSetupDialog> d = Open(QStringLiteral("Alpha"));
        ASSERT_FALSE(d.isNull());
        d->LoadPlanFile(PlanFile(std::string(kHeader) +
                                 "02-00-00-00-00-01,static,10.0.0.50,255.255.255.0,10.0.0.1,,\n"
                                 "02-00-00-00-00-05,dhcp,,,,,\n"));
        std::atomic<bool> acted{!k.duringPause};
        BatchSetupDialog* raw = d.data();
        Services().sleep = [&](int) {
            if (acted)
                return;
            PostToWindow([&] {
                k.duringPause(*raw);
                acted = true;
            });
            // Held until the window has acted; bounded, so that a fault fails rather than hangs.
            for (int i = 0; i < 10000 && !acted; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        d->sbApplyClick();
        EXPECT_TRUE(acted);
        // Read before a close asked for meanwhile takes the dialog away.
        const auto table = Table(*d);
        const std::vector<BatchRow> rows = d->Rows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(!d.isNull(), k.dialogStays);
        Services().sleep = [this](int ms) { services.sleeps.push_back(ms); };

        EXPECT_EQ(c.lvList->topLevelItemCount(), k.searched ? 0 : static_cast<int>(kCams.size()))
            << "the follow-up search ran exactly when it should";
        ASSERT_EQ(table.size(), 2u);
        for (const std::string& mac : {kAlpha, kCafe}) {
            SCOPED_TRACE(mac);
            ASSERT_EQ(table.count(mac), 1u);
            EXPECT_EQ(table.at(mac).first, k.status);
            if (!k.searched)
                EXPECT_TRUE(
                    Contains(table.at(mac).second, "cancelled before the follow-up search"));
        }
        for (const BatchRow& row : rows)
            EXPECT_NE(row.status, BatchStatus::Done);
        if (d)
            d->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BatchSetupTest, CancelDuringTheFollowUpSearchEndsItsListenAtOnce) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: Apply sends and searches";
    Fill(kCams);
    QPointer<BatchSetupDialog> d = Open(QStringLiteral("Alpha"));
    ASSERT_FALSE(d.isNull());
    d->LoadPlanFile(PlanFile(std::string(kHeader) +
                             "02-00-00-00-00-01,static,10.0.0.50,255.255.255.0,10.0.0.1,,\n"));
    // Cancel is clicked while the follow-up search opens its socket, so it is in place when the
    // listen starts. The listen moves the progress bar to 10, 20, 30 and 40 at each of its
    // waits (one a second, over five seconds); stopped at once, it ends after its first wait.
    BatchSetupDialog* raw = d.data();
    std::atomic<bool> cancelled{false};
    const auto bind = Services().bindDiscoverySocket;
    Services().bindDiscoverySocket = [&](UdpSocket& socket) {
        PostToWindow([&] {
            raw->Controls().sbCancel->click();
            cancelled = true;
        });
        for (int i = 0; i < 10000 && !cancelled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return bind(socket);
    };
    std::vector<int> ticks;
    QObject::connect(c.pbProgress, &QProgressBar::valueChanged, raw, [&](int value) {
        if (value >= 10 && value <= 40)
            ticks.push_back(value);
    });
    services.boxes.clear();
    d->sbApplyClick();
    Services().bindDiscoverySocket = bind;
    QCoreApplication::processEvents(); // the listen's last progress, when still queued
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(ticks.size(), 1u) << "the listen went on after Cancel: " << ticks.size() << " waits";
    const auto table = Table(*d);
    ASSERT_EQ(table.count(kAlpha), 1u);
    EXPECT_EQ(table.at(kAlpha).first, "sent, not confirmed");
    EXPECT_TRUE(Contains(table.at(kAlpha).second, "cancelled before the follow-up search"));
    EXPECT_TRUE(services.boxes.empty()) << "a search cut short reports no missing cameras";
    d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The program's skin on the whole application, as the program sets it, for one test.
class SkinOnApplication {
public:
    SkinOnApplication() { qApp->setStyleSheet(LoadSkinStyleSheet()); }
    ~SkinOnApplication() { qApp->setStyleSheet(QString()); }
    SkinOnApplication(const SkinOnApplication&) = delete;
    SkinOnApplication& operator=(const SkinOnApplication&) = delete;
};

// Every list the dialog shows, and the file chooser it opens, read as drawn with the skin: each
// row's text stands out from the row's own background (not only the selected row's), and a
// checked camera's check box shows. The skin's dark lists are the main window's alone.
TEST_F(BatchSetupTest, EveryListOfTheDialogAndItsFileChooserReadsAsDrawn) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: the dry run probes addresses";
    const SkinOnApplication skin;
    BatchSetupDialog* d = OpenAfterAMixedDryRun();
    ASSERT_NE(d, nullptr);
    const BatchSetupDialog::Widgets& w = d->Controls();
    ASSERT_GT(w.lvResults->topLevelItemCount(), 0) << w.lbStatus->text().toStdString();

    for (QTreeWidget* list : {w.lvCameras, w.lvResults}) {
        SCOPED_TRACE(list->objectName().toStdString());
        list->setCurrentItem(list->topLevelItem(0));
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            SCOPED_TRACE(row);
            const QModelIndex mac = list->model()->index(row, 1);
            EXPECT_GE(test::CellTextContrast(list, mac), 4.5);
        }
    }
    // A checked camera's box: the first pixels of its title cell.
    for (int row = 0; row < w.lvCameras->topLevelItemCount(); ++row) {
        if (w.lvCameras->topLevelItem(row)->checkState(0) != Qt::Checked)
            continue;
        const QImage image = w.lvCameras->viewport()->grab().toImage();
        QRect box = w.lvCameras->visualRect(w.lvCameras->model()->index(row, 0));
        box.setWidth(std::min(box.width(), 20));
        EXPECT_GE(test::InkContrast(image, box), 3.0) << "the check box of row " << row;
    }

    // The chooser Browse... and the exports open, with a file to list.
    QFile(dir.filePath(QStringLiteral("plan.csv"))).open(QIODevice::WriteOnly);
    QFileDialog chooser(d, QStringLiteral("Open a plan file"), dir.path());
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.show();
    int checked = 0;
    for (QAbstractItemView* view : chooser.findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || qobject_cast<QHeaderView*>(view))
            continue;
        SCOPED_TRACE(view->objectName().toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()) > 0, 5000);
        const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
        // Its icon is not its text.
        EXPECT_GE(test::CellTextContrast(view, first, view->iconSize().width() + 8), 4.5);
        ++checked;
    }
    EXPECT_GE(checked, 2) << "the side bar and the file list";
}

// The result of a batch at a glance in a 1024 x 768 screen: each camera's status and reason are
// in view without scrolling and read as drawn, the change is short (the whole settings in its
// tooltip), the counts stand above the table, and the camera list shows each MAC whole.
TEST_F(BatchSetupTest, EachCamerasStatusAndReasonShowWithoutScrolling) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: the dry run probes addresses";
    const SkinOnApplication skin;
    BatchSetupDialog* d = OpenAfterAMixedDryRun();
    ASSERT_NE(d, nullptr);
    const BatchSetupDialog::Widgets& w = d->Controls();
    EXPECT_LE(d->width(), 1024);
    EXPECT_LE(d->height(), 768 - 40);
    QTreeWidget* table = w.lvResults;
    ASSERT_EQ(table->topLevelItemCount(), 5) << w.lbStatus->text().toStdString();
    QCoreApplication::processEvents();

    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    const int statusColumn = 4, reasonColumn = 5;
    const QHeaderView* header = table->header();
    EXPECT_EQ(header->model()->headerData(statusColumn, Qt::Horizontal).toString(),
              QStringLiteral("Status"));
    EXPECT_EQ(header->model()->headerData(reasonColumn, Qt::Horizontal).toString(),
              QStringLiteral("Reason"));
    const int viewWidth = table->viewport()->width();
    EXPECT_LE(header->sectionViewportPosition(statusColumn) + header->sectionSize(statusColumn),
              viewWidth);
    EXPECT_GE(header->sectionViewportPosition(reasonColumn), 0);
    EXPECT_GE(viewWidth - header->sectionViewportPosition(reasonColumn), 200)
        << "room for the reason";
    for (int row = 0; row < table->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = table->topLevelItem(row);
        SCOPED_TRACE(item->text(1).toStdString());
        // The status in its column, whole and readable.
        EXPECT_LE(table->fontMetrics().horizontalAdvance(item->text(statusColumn)),
                  header->sectionSize(statusColumn));
        EXPECT_GE(test::CellTextContrast(table, table->model()->index(row, statusColumn)), 4.5);
        if (!item->text(reasonColumn).isEmpty()) {
            EXPECT_GE(test::CellTextContrast(table, table->model()->index(row, reasonColumn)), 4.5);
            EXPECT_EQ(item->toolTip(reasonColumn), item->text(reasonColumn));
        }
        // Short: what changes, not the whole sentence of settings.
        EXPECT_LT(item->text(3).size(), item->toolTip(3).size()) << item->text(3).toStdString();
    }
    EXPECT_EQ(w.lbCounts->text(),
              QString::fromUtf8("2 ready \xC2\xB7 2 refused \xC2\xB7 1 not found"));

    // The camera list: the MAC column holds its longest text.
    QTreeWidget* cameras = w.lvCameras;
    for (int row = 0; row < cameras->topLevelItemCount(); ++row) {
        const QRect cell = cameras->visualRect(cameras->model()->index(row, 1));
        EXPECT_LE(cameras->fontMetrics().horizontalAdvance(cameras->topLevelItem(row)->text(1)),
                  cell.width() - 6)
            << cameras->topLevelItem(row)->text(1).toStdString();
    }
}

// The batch set-up has a way in that shows without a right-click: a button under the picture
// buttons and Ctrl+B, both open only while the list has cameras and is not held by a wizard.
TEST_F(BatchSetupTest, TheBatchSetUpOpensFromAVisibleButtonAndItsShortcut) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(c.sbSeveral->isVisible());
    EXPECT_FALSE(c.sbSeveral->isEnabled()) << "nothing listed yet";
    Fill(kCams);
    EXPECT_TRUE(c.sbSeveral->isEnabled());
    EXPECT_TRUE(c.sbSeveral->text().contains(QStringLiteral("Ctrl+B")));
    // It stays clear of the five buttons of the window.
    for (QWidget* button : {static_cast<QWidget*>(c.sbSearch), static_cast<QWidget*>(c.sbExit)})
        EXPECT_FALSE(button->geometry().intersects(c.sbSeveral->geometry()));

    c.sbSeveral->click();
    QPointer<BatchSetupDialog> d = form.findChild<BatchSetupDialog*>();
    ASSERT_NE(d, nullptr);
    d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(d.isNull());

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_B, Qt::ControlModifier);
    d = form.findChild<BatchSetupDialog*>();
    ASSERT_NE(d, nullptr) << "Ctrl+B opens it";
    d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A wizard's pages hold the list: no way in then.
    c.lvList->setEnabled(false);
    EXPECT_FALSE(c.sbSeveral->isEnabled());
    c.lvList->setEnabled(true);
    EXPECT_TRUE(c.sbSeveral->isEnabled());
}

TEST_F(BatchSetupTest, WifiShowsItsOwnPlanAndRefusesAnIncompleteNetworkBeforeAnythingIsRead) {
    Fill(kCams);
    BatchSetupDialog* d = Open(QStringLiteral("Alpha"));
    ASSERT_NE(d, nullptr);
    const BatchSetupDialog::Widgets& w = d->Controls();
    const QString wiredNote = w.lbInClear->text();

    w.rbWifi->setChecked(true);
    EXPECT_TRUE(w.gbWifiPlan->isVisibleTo(d));
    EXPECT_FALSE(w.gbWiredPlan->isVisibleTo(d));
    EXPECT_FALSE(w.ckNewPassword->isEnabled()) << "a Wi-Fi batch changes no password";
    EXPECT_NE(w.lbInClear->text(), wiredNote);
    EXPECT_TRUE(w.lbInClear->text().contains(QStringLiteral("key")));
    // The key follows the security; the plan file's fields wait for their choice.
    EXPECT_FALSE(w.edKey->isEnabled());
    w.cbSecurity->setCurrentIndex(1);
    EXPECT_TRUE(w.edKey->isEnabled());
    EXPECT_FALSE(w.edWifiPlanFile->isEnabled());
    EXPECT_FALSE(w.ipWifiStart->isEnabled());
    w.rbWifiFixed->setChecked(true);
    EXPECT_TRUE(w.ipWifiStart->isEnabled());
    w.rbWifiDhcp->setChecked(true);

    const struct {
        const char* ssid;
        int security;
        const char* key;
        const char* status;
    } cases[] = {
        {"", 0, "", "Enter the SSID of the network first."},
        {"Office", 2, "", "Enter the network's key first."},
        {"An SSID of thirty-three characters", 0, "",
         "The SSID holds more than 32 characters: nothing was checked or sent."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.ssid);
        w.edSsid->setText(QString::fromUtf8(k.ssid));
        w.cbSecurity->setCurrentIndex(k.security);
        w.edKey->setText(QString::fromUtf8(k.key));
        services.sleeps.clear();
        d->sbDryRunClick();
        EXPECT_EQ(w.lbStatus->text().toStdString(), k.status);
        EXPECT_TRUE(d->WifiRows().empty());
        EXPECT_EQ(w.lvResults->topLevelItemCount(), 0);
    }
    // Back to the wired plan: it is shown again as it was.
    w.rbWired->setChecked(true);
    EXPECT_TRUE(w.gbWiredPlan->isVisibleTo(d));
    EXPECT_FALSE(w.gbWifiPlan->isVisibleTo(d));
    EXPECT_EQ(w.lbInClear->text(), wiredNote);
}

} // namespace
} // namespace seekmark
