// The wireless pages as the window runs them, against simulated wireless cameras: the survey and
// the settings read, the form's rules, the interface page, the submission with its summary
// dialog, the 35-second wait, the WLAN test and Finish.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "tools/demo/demo_cameras.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"
#include "wireless/Unit2.h"

namespace seekmark {
namespace {

using test::RunUntil;

using testnet::CameraOptions;
using testnet::JsonArray;
using testnet::JsonField;
using WindowWireless = test::WindowE2eTest;

CameraOptions WirelessCamera(const std::string& cidr, const char* title) {
    return CameraOptions()
        .Address(cidr)
        .Set("title", title)
        .Set("password", "sorel")
        .Set("wireless", "yes")
        .Set("info_version", "5A")
        .Set("survey_network",
             "00:11:22:33:44:55|Home Net|Infrastructure|6|WPA2-PSK|80|WPA2PSK|AES")
        .Set("survey_network", "66:77:88:99:AA:BB|Cafe|Ad-Hoc|11|WEP|35||")
        .Set("param.Network.Wireless.ESSID", "Old Net")
        .Set("param.Network.Wireless.Mode", "ad-hoc")
        .Set("param.Network.Wireless.Channel", "6")
        .Set("param.Network.Wireless.SecurityMode", "wep")
        .Set("param.Network.Wireless.WEP.ActiveKey", "3")
        .Set("param.Network.Wireless.WEP.Key3", "0123456789")
        .Set("param.Network.Interface.I1.Link.BootProto", "none")
        .Set("param.Network.Interface.I1.Manual.IPAddress", "10.77.0.125")
        .Set("param.Network.Interface.I1.Manual.SubnetMask", "255.255.255.0")
        .Set("param.Network.Interface.I1.Manual.DefaultRouter", "10.77.0.254")
        .Set("param.Network.InterfaceSelectMode", "wired")
        .Set("wireless_mac", "02:53:4d:a0:00:25")
        .Set("wireless_up_delay_ms", "500");
}

// The window on the test network's host, its first search done and `title` selected.
struct WirelessWindow : test::WindowOnHost {
    WirelessWindow(const testnet::TestNet& net, const char* title) : WindowOnHost(net) {
        form.Timer1Timer(); // the start-up search, so that later ticks count the wireless wait
        EXPECT_EQ(form.InitialSearchDone(), 1);
        EXPECT_TRUE(test::SelectTitle(c.lvList, QString::fromLatin1(title)));
        services.boxes.clear();
    }
    QWidget* Page() const { return c.pgPages->currentWidget(); }
    std::vector<QWidget*> Started() const {
        return {c.sbSearch, c.sbLAN, c.sbLink, c.lvList, c.sbExit};
    }
};

TEST_F(WindowWireless, SurveyFormAndInterfacePage) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    net.StartCamsim(net.AddCamera(WirelessCamera("10.77.0.25/24", "Attic")));
    WirelessWindow w(net, "Attic");
    Ui::TForm1& c = w.c;

    w.form.sbWirelessClick();
    ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();
    EXPECT_EQ(w.Page(), c.gbWireless);
    ASSERT_EQ(c.lvWireless->topLevelItemCount(), 2);
    EXPECT_EQ(c.lvWireless->topLevelItem(0)->text(0), QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(c.lvWireless->topLevelItem(0)->text(6), QStringLiteral("WPA2PSK"));
    EXPECT_EQ(c.lvWireless->topLevelItem(1)->text(4), QStringLiteral("WEP"));
    for (QWidget* b : w.Started())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // The camera's settings in the form.
    EXPECT_EQ(c.edSSID->text(), QStringLiteral("Old Net"));
    EXPECT_EQ(c.cbMode->currentIndex(), 1);
    EXPECT_EQ(c.cbChannel->currentText(), QStringLiteral("6   CH"));
    EXPECT_TRUE(c.cbChannel->isEnabled());
    EXPECT_EQ(c.cbSecurity->currentIndex(), 1);
    EXPECT_EQ(c.cbDefaultKey->currentText(), QStringLiteral("3"));
    EXPECT_EQ(c.edKey->text(), QStringLiteral("0123456789"));
    EXPECT_EQ(c.edKey->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(c.edKey->isHidden());
    EXPECT_TRUE(c.edWPA->isHidden());

    // Picking a network copies it into the form and applies the rules.
    c.lvWireless->setCurrentItem(c.lvWireless->topLevelItem(0));
    EXPECT_EQ(c.edBSSID->text(), QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(c.edSSID->text(), QStringLiteral("Home Net"));
    EXPECT_EQ(c.cbMode->currentIndex(), 0);
    EXPECT_EQ(c.cbChannel->currentIndex(), 0) << "Infrastructure: AUTO";
    EXPECT_FALSE(c.cbChannel->isEnabled());
    EXPECT_EQ(c.cbSecurity->currentIndex(), 2);
    EXPECT_EQ(c.edWPAMETHOD->text(), QStringLiteral("WPA2PSK"));
    EXPECT_FALSE(c.edWPA->isHidden());

    // The WPA key as read is empty: refused with its message, the form stays.
    w.form.sbWNextClick();
    ASSERT_EQ(w.services.boxes.size(), 1u);
    EXPECT_EQ(w.services.boxes[0].text, QStringLiteral("WPA Key format error"));
    EXPECT_EQ(w.services.boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(w.Page(), c.gbWireless);

    // The first key press in a masked field starts a new key in clear.
    c.edWPA->setFocus();
    w.form.edWPAKeyDown();
    EXPECT_EQ(c.edWPA->echoMode(), QLineEdit::Normal);
    c.edWPA->setText(QStringLiteral("a \"good\" key"));
    w.form.sbWNextClick();
    ASSERT_EQ(w.services.boxes.size(), 1u);
    EXPECT_EQ(w.Page(), c.gbWLAN);
    EXPECT_TRUE(c.sbWStstic->isChecked());
    EXPECT_EQ(FormatIpv4(Ipv4FromHostValue(w.form.ipWIP->Address())), "10.77.0.125");
    EXPECT_TRUE(w.form.ipWIP->isEnabled());
    EXPECT_EQ(c.edMAC2->text(), QStringLiteral("02:53:4D:A0:00:25"));
    EXPECT_TRUE(c.sbWired->isChecked());
    EXPECT_FALSE(c.lvWireless->isEnabled());

    // "Wired only" is refused at Submit.
    w.form.sbWSubmitClick();
    ASSERT_EQ(w.services.boxes.size(), 2u);
    EXPECT_EQ(w.services.boxes[1].title, QStringLiteral("Warning"));

    // A fixed address another host answers for (here the host itself) raises the question; No
    // keeps the page and sends nothing.
    c.sbAuto->setChecked(true);
    w.form.ipWIP->SetAddress(Ipv4ToHostValue(*ParseIpv4("10.77.0.1")));
    w.services.answer = QMessageBox::No;
    w.form.sbWSubmitClick();
    ASSERT_EQ(w.services.boxes.size(), 3u);
    EXPECT_EQ(w.services.boxes[2].text, QStringLiteral("The IP address is in used, continue?"));
    EXPECT_EQ(w.Page(), c.gbWLAN);
    for (const std::string& line : net.JournalLines(0))
        EXPECT_EQ(line.find("\"action\":\"update\""), std::string::npos) << line;

    // Back to the form masks the keys again; back to the list gives every button back.
    w.form.sbWBackClick();
    EXPECT_EQ(c.edWPA->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(c.lvWireless->isEnabled());
    w.form.sbBackClick();
    EXPECT_EQ(w.Page(), c.gbInformation);
    for (QWidget* b : w.Started())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(WindowWireless, FullFlowToTestSuccessfulThenFinish) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    // A camera that refuses Digest: the reads fall back to Basic, and the update follows them.
    const int cam = net.AddCamera(WirelessCamera("10.77.0.26/24", "Barn").Set("auth", "basic"));
    net.StartCamsim(cam);
    WirelessWindow w(net, "Barn");
    Ui::TForm1& c = w.c;

    w.form.sbWirelessClick();
    c.lvWireless->setCurrentItem(c.lvWireless->topLevelItem(0));
    w.form.edWPAKeyDown();
    c.edWPA->setText(QStringLiteral("a \"good\" key"));
    w.form.sbWNextClick();
    ASSERT_EQ(w.Page(), c.gbWLAN);
    c.sbAuto->setChecked(true);

    // Cancel in the summary sends nothing.
    std::vector<std::pair<QString, QString>> shown;
    TfmWLAN::SetShowHandler([&](TfmWLAN& d) {
        shown.emplace_back(d.edDHCP->text(), d.edWPA->text());
        return static_cast<int>(QDialog::Rejected);
    });
    w.form.sbWSubmitClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, QStringLiteral("OFF"));
    EXPECT_EQ(shown[0].second, QStringLiteral("a \"good\" key")) << "keys in clear";
    for (const std::string& line : net.JournalLines(cam))
        EXPECT_EQ(line.find("\"action\":\"update\""), std::string::npos) << line;

    TfmWLAN::SetShowHandler([](TfmWLAN&) { return static_cast<int>(QDialog::Accepted); });
    w.form.sbWSubmitClick();
    TfmWLAN::SetShowHandler({});
    const auto updates = net.WaitForJournal(cam, "\"action\":\"update\"", 1);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(JsonField(updates[0], "scheme"), "Basic") << "UseDigestAuth 0 after the reads";
    EXPECT_EQ(JsonField(updates[0], "verified"), "true");
    std::vector<std::string> items;
    for (const std::string& item : JsonArray(JsonField(updates[0], "items").value_or("")))
        items.push_back(JsonField(item, "name").value_or("") + "=" +
                        JsonField(item, "raw").value_or(""));
    EXPECT_EQ(
        items,
        (std::vector<std::string>{
            "Network.Wireless.ESSID=Home%20Net", "Network.Wireless.BSSID=00:11:22:33:44:55",
            "Network.Wireless.Mode=managed", "Network.Wireless.Channel=auto",
            "Network.Wireless.SecurityMode=wpa-psk", "Network.Wireless.W0.SecurityMode=AES",
            "Network.Wireless.W0.Method=WPA2PSK", "Network.Wireless.W0.SecurityMode=AES",
            "Network.Wireless.WEP.Authentication=open", "Network.Wireless.WEP.ActiveKey=3",
            "Network.Wireless.WEP.Key3=0123456789", "Network.Wireless.WEP.GenerationMethod=manual",
            "Network.Wireless.W0.Key=a%20%22good%22%20key",
            "Network.Interface.I1.Link.BootProto=none",
            "Network.Interface.I1.Manual.IPAddress=10.77.0.125",
            "Network.Interface.I1.Manual.SubnetMask=255.255.255.0",
            "Network.Interface.I1.Manual.DefaultRouter=10.77.0.254",
            "Network.InterfaceSelectMode=auto"}));

    // The real wait: 35 ticks of Timer1, then the test page and its warning.
    EXPECT_FALSE(c.gbWLAN->isEnabled());
    ASSERT_TRUE(RunUntil([&] { return w.Page() == c.gbWLAN3; }, 45000));
    ASSERT_EQ(w.services.boxes.size(), 1u);
    EXPECT_EQ(w.services.boxes[0].text,
              QStringLiteral("Please unplug the camera's LAN cable \n to enable the WLAN!"));
    EXPECT_EQ(w.services.boxes[0].title, QStringLiteral("WLAN Setting"));
    EXPECT_TRUE(c.gbWLAN->isEnabled());

    w.form.sbTestClick();
    ASSERT_EQ(w.services.boxes.size(), 2u);
    EXPECT_EQ(w.services.boxes[1].text,
              QStringLiteral("Test Successful!\nIP Address is 10.77.0.125"));
    EXPECT_EQ(w.form.Cameras().Tables().DeviceCount, 0);
    EXPECT_EQ(c.pbProgress->maximum(), 45);

    w.form.SpeedButton2Click();
    EXPECT_EQ(w.Page(), c.gbInformation);
    ASSERT_EQ(c.lvList->topLevelItemCount(), 1);
    EXPECT_EQ(c.lvList->topLevelItem(0)->text(1), QStringLiteral("10.77.0.125"));
    EXPECT_EQ(c.lvList->topLevelItem(0)->text(3), QStringLiteral("02-53-4D-A0-00-25"));
}

TEST_F(WindowWireless, RefusedPasswordAndACameraThatNeverComesUp) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    net.StartCamsim(net.AddCamera(WirelessCamera("10.77.0.27/24", "Cellar")
                                      .Set("param.Network.InterfaceSelectMode", "auto")
                                      .Set("wireless_never_up", "yes")));
    WirelessWindow w(net, "Cellar");
    Ui::TForm1& c = w.c;

    c.edPass->setText(QStringLiteral("wrong"));
    w.form.sbWirelessClick();
    ASSERT_EQ(w.services.boxes.size(), 1u);
    EXPECT_EQ(w.services.boxes[0].text, QStringLiteral("Password is incorrect"));
    EXPECT_EQ(w.Page(), c.gbInformation);
    for (QWidget* b : w.Started())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(c.Panel1->isVisible());

    c.edPass->setText(QStringLiteral("sorel"));
    w.form.sbWirelessClick();
    w.form.sbWNextClick(); // WEP key "0123456789" read from the camera: valid
    ASSERT_EQ(w.Page(), c.gbWLAN);
    // The test page straight away: nothing answers with the wireless MAC.
    c.edMAC2->setText(QStringLiteral("02:53:4D:A0:00:25"));
    w.services.boxes.clear();
    w.form.sbTestClick();
    ASSERT_EQ(w.services.boxes.size(), 1u);
    EXPECT_TRUE(w.services.boxes[0].text.startsWith(QStringLiteral("Test Fail!")));
    EXPECT_EQ(w.services.boxes[0].title, QStringLiteral("WLAN Setting!"));
    EXPECT_TRUE(c.lvList->isEnabled());
}

// The key checks do not look at the SSID: an empty one is named before the camera is asked for
// its interface settings, and the user may stay on the form or go on.
TEST_F(WindowWireless, AnEmptySsidIsAWarningTheUserMayAccept) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    net.StartCamsim(net.AddCamera(
        WirelessCamera("10.77.0.28/24", "Porch").Set("param.Network.Wireless.ESSID", "")));
    WirelessWindow w(net, "Porch");
    Ui::TForm1& c = w.c;

    w.form.sbWirelessClick();
    ASSERT_EQ(w.Page(), c.gbWireless);
    ASSERT_TRUE(c.edSSID->text().isEmpty());
    const QString warning =
        QStringLiteral("The SSID is empty: the camera will not know which wireless network to "
                       "join.\nGo on anyway?");
    const struct {
        const char* name;
        QMessageBox::StandardButton answer;
        QWidget* page;
    } rows[] = {
        {"No stays on the form", QMessageBox::No, c.gbWireless},
        {"a box closed without an answer stays too", QMessageBox::NoButton, c.gbWireless},
        {"Yes goes on to the interface page", QMessageBox::Yes, c.gbWLAN},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        w.services.boxes.clear();
        w.services.answer = row.answer;
        w.form.sbWNextClick();
        ASSERT_GE(w.services.boxes.size(), 1u);
        EXPECT_EQ(w.services.boxes[0].text, warning);
        EXPECT_EQ(w.services.boxes[0].title, QStringLiteral("Warning"));
        EXPECT_EQ(w.services.boxes.size(), 1u) << w.services.boxes.back().text.toStdString();
        EXPECT_EQ(w.Page(), row.page);
    }
    EXPECT_EQ(c.edMAC2->text(), QStringLiteral("02:53:4D:A0:00:25")) << "the interface was read";
}

} // namespace
} // namespace seekmark

namespace seekmark {
namespace {

TEST_F(WindowWireless, LinkLocalOnlyCameraIsSurveyedThereInSixLineGroups) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    // Answers only on its link-local address, reached through the host's temporary one.
    const int cam = net.AddCamera(WirelessCamera("192.168.60.5/24", "Loft")
                                      .LinkLocal("169.254.60.5")
                                      .Set("header_version", "02")
                                      .Set("survey_lines", "6"));
    net.StartCamsim(cam);
    WirelessWindow w(net, "Loft");
    Ui::TForm1& c = w.c;

    w.form.sbWirelessClick();
    ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();
    EXPECT_EQ(w.form.Cameras().SelectedDevice()->UsePrimaryAddress, 0);
    ASSERT_EQ(c.lvWireless->topLevelItemCount(), 2);
    EXPECT_TRUE(c.lvWireless->topLevelItem(0)->text(6).isEmpty()) << "six lines: no WPA method";
    c.lvWireless->setCurrentItem(c.lvWireless->topLevelItem(0));
    EXPECT_TRUE(c.edWPAMETHOD->text().isEmpty());
    EXPECT_EQ(c.cbSecurity->currentIndex(), 2);
}

} // namespace
} // namespace seekmark

namespace seekmark {
namespace {

// The items of the one update request camsim received, as "name=raw value" in the order sent.
std::vector<std::string> UpdateItems(const std::string& entry) {
    std::vector<std::string> items;
    for (const std::string& item : JsonArray(JsonField(entry, "items").value_or("")))
        items.push_back(JsonField(item, "name").value_or("") + "=" +
                        JsonField(item, "raw").value_or(""));
    return items;
}

bool SentAnUpdate(const testnet::TestNet& net, int camera) {
    for (const std::string& line : net.JournalLines(camera))
        if (line.find("\"action\":\"update\"") != std::string::npos)
            return true;
    return false;
}

// The interface page shows the camera's interface settings as they are, whatever the typing
// ranges of its address controls, and Submit with nothing changed sends them back exactly, or
// refuses them with the page's own message.
struct InterfaceCase {
    const char* name;
    const char* bootProto;
    const char* gateway; // Network.Interface.I1.Manual.DefaultRouter
    // Empty: refused with "The data is invalid!". Else the interface items of the update.
    std::vector<std::string> sent;

    friend void PrintTo(const InterfaceCase& c, std::ostream* os) { *os << c.name; }
};

class WindowWirelessInterface : public test::WindowE2eTest,
                                public testing::WithParamInterface<InterfaceCase> {};

TEST_P(WindowWirelessInterface, SubmitSendsTheCamerasOwnAddressesOrRefuses) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    const InterfaceCase& k = GetParam();
    testnet::TestNet net;
    const int cam =
        net.AddCamera(WirelessCamera("10.77.0.28/24", "Porch")
                          .Set("param.Network.Interface.I1.Link.BootProto", k.bootProto)
                          .Set("param.Network.Interface.I1.Manual.IPAddress", "10.77.0.128")
                          .Set("param.Network.Interface.I1.Manual.SubnetMask", "255.255.255.0")
                          .Set("param.Network.Interface.I1.Manual.DefaultRouter", k.gateway));
    net.StartCamsim(cam);
    WirelessWindow w(net, "Porch");
    Ui::TForm1& c = w.c;

    w.form.sbWirelessClick();
    w.form.sbWNextClick(); // the camera's own WEP key: valid
    ASSERT_EQ(w.Page(), c.gbWLAN);
    ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();
    c.sbAuto->setChecked(true); // the one change "Wired only" cameras need before Submit
    int summaries = 0;
    TfmWLAN::SetShowHandler([&](TfmWLAN&) {
        ++summaries;
        return static_cast<int>(QDialog::Accepted);
    });
    w.form.sbWSubmitClick();
    TfmWLAN::SetShowHandler({});
    w.form.Timer1().stop(); // the wait after the update is not this test's business

    if (k.sent.empty()) {
        ASSERT_EQ(w.services.boxes.size(), 1u);
        EXPECT_EQ(w.services.boxes[0].text, QStringLiteral("The data is invalid!"));
        EXPECT_EQ(summaries, 0);
        EXPECT_EQ(w.Page(), c.gbWLAN);
        EXPECT_FALSE(SentAnUpdate(net, cam));
        return;
    }
    ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();
    const auto updates = net.WaitForJournal(cam, "\"action\":\"update\"", 1);
    ASSERT_EQ(updates.size(), 1u);
    std::vector<std::string> sent;
    for (const std::string& item : UpdateItems(updates[0]))
        if (item.starts_with("Network.Interface.I1."))
            sent.push_back(item);
    EXPECT_EQ(sent, k.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowWirelessInterface,
    testing::Values(
        // 10.255.0.1 went out as 10.254.0.1: a 255 where the typing range ends at 254.
        InterfaceCase{"FixedAddressGateway255",
                      "none",
                      "10.255.0.1",
                      {"Network.Interface.I1.Link.BootProto=none",
                       "Network.Interface.I1.Manual.IPAddress=10.77.0.128",
                       "Network.Interface.I1.Manual.SubnetMask=255.255.255.0",
                       "Network.Interface.I1.Manual.DefaultRouter=10.255.0.1"}},
        // 0.0.0.0 was shown as 0.0.0.1, so the check for it never fired.
        InterfaceCase{"FixedAddressWithoutGatewayIsRefused", "none", "0.0.0.0", {}},
        InterfaceCase{"DhcpWithoutGateway",
                      "dhcp",
                      "0.0.0.0",
                      {"Network.Interface.I1.Link.BootProto=dhcp",
                       "Network.Interface.I1.Manual.IPAddress=10.77.0.128",
                       "Network.Interface.I1.Manual.SubnetMask=255.255.255.0",
                       "Network.Interface.I1.Manual.DefaultRouter=0.0.0.0"}}),
    [](const testing::TestParamInfo<InterfaceCase>& info) { return info.param.name; });

// Survey rows whose BSSID, WPA method or cipher mode would split the update or add items to it
// (they go out unescaped) are refused by name before the summary, and nothing reaches the camera;
// the harmless row after them goes through.
TEST_F(WindowWireless, SurveyValuesThatWouldSplitTheUpdateAreRefused) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    struct Row {
        const char* survey; // BSSID|SSID|MODE|CHANNEL|ENCRYPTION|SIGNAL|WPAMETHOD|CIPHERMODE
        const char* message;
    };
    const Row rows[] = {
        {"0A:0B &Mode=ad-hoc|Lobby|Infrastructure|6|WPA2-PSK|80|WPA2PSK|AES",
         "The BSSID of the network \"Lobby\" holds characters that cannot be sent to the camera "
         "('&', '=', blank), so nothing was sent. Type the BSSID without &, =, #, ?, blanks and "
         "control characters."},
        {"00:11\t22:33:44:55|Tabs|Infrastructure|6|WPA2-PSK|80|WPA2PSK|AES",
         "The BSSID of the network \"Tabs\" holds characters that cannot be sent to the camera "
         "(control character), so nothing was sent. Type the BSSID without &, =, #, ?, blanks "
         "and control characters."},
        {"00:11:22:33:44:56|Spaced|Infrastructure|6|WPA2-PSK|70|WPA PSK|AES",
         "The WPA method of the network \"Spaced\" holds characters that cannot be sent to the "
         "camera (blank), so nothing was sent."},
        {"00:11:22:33:44:57|Hashed|Infrastructure|6|WPA2-PSK|60|WPA2PSK|AES#?",
         "The cipher mode of the network \"Hashed\" holds characters that cannot be sent to the "
         "camera ('#', '?'), so nothing was sent."},
        {"00:11:22:33:44:58|Fine|Infrastructure|6|WPA2-PSK|50|WPA2PSK|TKIP", nullptr},
    };
    CameraOptions camera = WirelessCamera("10.77.0.29/24", "Hall");
    camera.settings.erase(
        std::remove_if(camera.settings.begin(), camera.settings.end(),
                       [](const auto& kv) { return kv.first == "survey_network"; }),
        camera.settings.end());
    for (const Row& row : rows)
        camera.Set("survey_network", row.survey);
    testnet::TestNet net;
    const int cam = net.AddCamera(camera);
    net.StartCamsim(cam);
    WirelessWindow w(net, "Hall");
    Ui::TForm1& c = w.c;

    w.form.sbWirelessClick();
    ASSERT_EQ(c.lvWireless->topLevelItemCount(), static_cast<int>(std::size(rows)));
    int summaries = 0;
    TfmWLAN::SetShowHandler([&](TfmWLAN&) {
        ++summaries;
        return static_cast<int>(QDialog::Accepted);
    });
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].survey);
        c.lvWireless->setCurrentItem(c.lvWireless->topLevelItem(static_cast<int>(r)));
        w.form.edWPAKeyDown();
        c.edWPA->setText(QStringLiteral("a good key"));
        w.services.boxes.clear();
        w.form.sbWNextClick();
        ASSERT_EQ(w.Page(), c.gbWLAN);
        c.sbAuto->setChecked(true);
        c.sbWDHCP->setChecked(true);
        w.form.sbWSubmitClick();
        if (rows[r].message == nullptr)
            break;
        ASSERT_EQ(w.services.boxes.size(), 1u);
        EXPECT_EQ(w.services.boxes[0].text.toStdString(), rows[r].message);
        EXPECT_EQ(w.services.boxes[0].title, QStringLiteral("Error"));
        EXPECT_EQ(summaries, 0) << "refused before the summary";
        EXPECT_FALSE(SentAnUpdate(net, cam));
        w.form.sbWBackClick();
    }
    TfmWLAN::SetShowHandler({});
    w.form.Timer1().stop();

    // The harmless row: its values go out exactly as the survey gave them.
    EXPECT_TRUE(w.services.boxes.empty());
    EXPECT_EQ(summaries, 1);
    const auto updates = net.WaitForJournal(cam, "\"action\":\"update\"", 1);
    ASSERT_EQ(updates.size(), 1u);
    const std::vector<std::string> items = UpdateItems(updates[0]);
    ASSERT_EQ(items.size(), 18u) << updates[0];
    EXPECT_EQ(items[1], "Network.Wireless.BSSID=00:11:22:33:44:58");
    EXPECT_EQ(items[6], "Network.Wireless.W0.Method=WPA2PSK");
    EXPECT_EQ(items[7], "Network.Wireless.W0.SecurityMode=TKIP");
}

// The survey lists every network the camera reports, framed by its first network's labels: a
// network named "WPAMETHOD" leaves a 6-line survey in 6-line groups, and 40 networks (well past
// the 4096 bytes replies were once cut at) are all listed, the last one's hidden cipher mode whole.
TEST_F(WindowWireless, SurveyListsEveryNetworkInItsOwnFraming) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    struct Case {
        const char* title;
        const char* address;
        const char* lines;
        std::vector<std::string> networks; // survey_network values
    };
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) {
        char bssid[18];
        std::snprintf(bssid, sizeof bssid, "00:11:22:33:44:%02X", i);
        const std::string ssid = "Office floor three, wing " + std::to_string(100 + i);
        many.push_back(std::string(bssid) + "|" + ssid + "|Infrastructure|" +
                       std::to_string(1 + i % 11) + "|WPA2-PSK|" + std::to_string(20 + i) +
                       "|WPA2PSK|" + (i == 39 ? "TKIP" : "AES"));
    }
    const Case cases[] = {
        {"Six",
         "10.77.0.31/24",
         "6",
         {"0A:00:00:00:00:01|First|Infrastructure|1|WEP|40",
          "0A:00:00:00:00:02|WPAMETHOD|Infrastructure|2|WEP|41",
          "0A:00:00:00:00:03|Third|Ad-Hoc|3|WEP|42"}},
        {"Forty", "10.77.0.32/24", "8", many},
        {"FortyInSix", "10.77.0.33/24", "6", many},
    };
    testnet::TestNet net;
    for (const Case& k : cases) {
        CameraOptions camera = WirelessCamera(k.address, k.title);
        camera.settings.erase(
            std::remove_if(camera.settings.begin(), camera.settings.end(),
                           [](const auto& kv) { return kv.first == "survey_network"; }),
            camera.settings.end());
        camera.Set("survey_lines", k.lines);
        for (const std::string& network : k.networks)
            camera.Set("survey_network", network);
        net.StartCamsim(net.AddCamera(camera));
    }
    WirelessWindow w(net, cases[0].title);
    Ui::TForm1& c = w.c;

    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        ASSERT_TRUE(test::SelectTitle(c.lvList, QString::fromLatin1(k.title)));
        w.form.sbWirelessClick();
        ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();
        std::vector<std::string> listed;
        for (int r = 0; r < c.lvWireless->topLevelItemCount(); ++r)
            listed.push_back(c.lvWireless->topLevelItem(r)->text(0).toStdString() + "|" +
                             c.lvWireless->topLevelItem(r)->text(1).toStdString());
        std::vector<std::string> expected;
        for (const std::string& network : k.networks) {
            const std::size_t second = network.find('|', network.find('|') + 1);
            expected.push_back(network.substr(0, second));
        }
        EXPECT_EQ(listed, expected);
        if (std::string_view(k.lines) == "8") {
            // The last row's hidden carriers, which the update would send, are whole.
            const int last = c.lvWireless->topLevelItemCount() - 1;
            ASSERT_GE(last, 0);
            c.lvWireless->setCurrentItem(c.lvWireless->topLevelItem(last));
            EXPECT_EQ(c.edWPAMETHOD->text().toStdString(), "WPA2PSK");
            EXPECT_EQ(c.edCIPHERMODE->text().toStdString(), "TKIP");
        }
        w.form.sbBackClick();
    }
}

// The WLAN test knows the camera by the MAC address its interface settings reported, in whatever
// case the camera wrote it; a different address is still no match.
TEST_F(WindowWireless, WlanTestFindsTheCameraWhateverTheCaseOfItsMac) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    struct Case {
        const char* title;
        const char* address;
        const char* mac;      // announced in its discovery replies
        const char* reported; // Network.Interface.I1.Active.MACAddress
        const char* result;
    };
    const Case cases[] = {
        {"Lower", "10.77.0.34", "02:53:4d:a0:00:34", "02:53:4d:a0:00:34",
         "Test Successful!\nIP Address is 10.77.0.34"},
        {"Mixed", "10.77.0.35", "02:53:4d:a0:00:35", "02:53:4D:a0:00:35",
         "Test Successful!\nIP Address is 10.77.0.35"},
        {"Other", "10.77.0.36", "02:53:4d:a0:00:36", "02:53:4d:a0:00:99", nullptr},
    };
    testnet::TestNet net;
    for (const Case& k : cases)
        net.StartCamsim(
            net.AddCamera(WirelessCamera(std::string(k.address) + "/24", k.title)
                              .Mac(k.mac)
                              .Set("param.Network.Interface.I1.Active.MACAddress", k.reported)));
    WirelessWindow w(net, cases[0].title);
    Ui::TForm1& c = w.c;

    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        ASSERT_TRUE(test::SelectTitle(c.lvList, QString::fromLatin1(k.title)));
        w.form.sbWirelessClick();
        w.form.sbWNextClick();
        ASSERT_EQ(w.Page(), c.gbWLAN);
        ASSERT_EQ(c.edMAC2->text().toStdString(), k.reported);
        w.services.boxes.clear();
        w.form.sbTestClick();
        ASSERT_EQ(w.services.boxes.size(), 1u);
        if (k.result != nullptr)
            EXPECT_EQ(w.services.boxes[0].text.toStdString(), k.result);
        else
            EXPECT_TRUE(w.services.boxes[0].text.startsWith(QStringLiteral("Test Fail!")));
        w.form.SpeedButton2Click(); // Finish: back to the list, searched again
        ASSERT_EQ(w.Page(), c.gbInformation);
    }
}

} // namespace
} // namespace seekmark

namespace seekmark {
namespace {

// The demo's cameras as `scripts/run` starts them: each wireless one lists the networks it sees in
// its own survey form, and the one that comes up on Wi-Fi passes the WLAN test once its settings
// have gone out, as a newcomer would try it.
TEST_F(WindowWireless, TheDemoCamerasLetEveryWirelessFlowBeTried) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    for (const demo::DemoCamera& camera : demo::DemoCameras())
        net.StartCamsim(net.AddCamera(demo::DemoCameraOptions(camera)));
    WirelessWindow w(net, "Front Door");
    Ui::TForm1& c = w.c;

    const struct {
        const char* title;
        int networks;
        bool eightLines;
    } surveys[] = {{"Front Door", 5, true}, {"Garage", 3, false}, {"Warehouse", 2, true}};
    std::vector<QString> encryptions; // of every network listed
    for (const auto& survey : surveys) {
        SCOPED_TRACE(survey.title);
        ASSERT_TRUE(test::SelectTitle(c.lvList, QString::fromLatin1(survey.title)));
        w.services.boxes.clear();
        w.form.sbWirelessClick();
        ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();
        ASSERT_EQ(c.lvWireless->topLevelItemCount(), survey.networks);
        for (int row = 0; row < survey.networks; ++row)
            encryptions.push_back(c.lvWireless->topLevelItem(row)->text(4));
        EXPECT_EQ(c.lvWireless->topLevelItem(0)->text(6).isEmpty(), !survey.eightLines);
        w.form.sbBackClick();
    }
    for (const char* kind : {"Off", "WEP", "WPA-PSK", "WPA2-PSK"})
        EXPECT_NE(std::find(encryptions.begin(), encryptions.end(), QString::fromLatin1(kind)),
                  encryptions.end())
            << kind;

    // Front Door: its office network, a WPA2 key, Auto, Submit; after the wait the test finds the
    // camera on Wi-Fi at the address it kept (DHCP).
    ASSERT_TRUE(test::SelectTitle(c.lvList, QStringLiteral("Front Door")));
    w.form.sbWirelessClick();
    ASSERT_EQ(c.lvWireless->topLevelItem(0)->text(1), QStringLiteral("Tarrow-Office"));
    c.lvWireless->setCurrentItem(c.lvWireless->topLevelItem(0));
    EXPECT_EQ(c.cbSecurity->currentIndex(), 2) << "WPA_PSK/WPA2_PSK";
    w.form.edWPAKeyDown();
    c.edWPA->setText(QStringLiteral("office-demo-key"));
    w.services.boxes.clear();
    w.form.sbWNextClick();
    ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();
    ASSERT_EQ(w.Page(), c.gbWLAN);
    EXPECT_TRUE(c.sbWDHCP->isChecked());
    c.sbAuto->setChecked(true);
    TfmWLAN::SetShowHandler([](TfmWLAN&) { return static_cast<int>(QDialog::Accepted); });
    w.form.sbWSubmitClick();
    TfmWLAN::SetShowHandler({});
    ASSERT_TRUE(RunUntil([&] { return w.Page() == c.gbWLAN3; }, 45000));
    w.services.boxes.clear();
    w.form.sbTestClick();
    ASSERT_EQ(w.services.boxes.size(), 1u);
    EXPECT_EQ(w.services.boxes[0].text,
              QStringLiteral("Test Successful!\nIP Address is 10.77.0.21"));
}

} // namespace
} // namespace seekmark
