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

#include <functional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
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
    EXPECT_EQ(TheDeviceTables().DeviceCount, 0);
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
    EXPECT_EQ(TheDeviceTables().DeviceTable[TheDeviceTables().CurrentDeviceIndex].UsePrimaryAddress,
              0);
    ASSERT_EQ(c.lvWireless->topLevelItemCount(), 2);
    EXPECT_TRUE(c.lvWireless->topLevelItem(0)->text(6).isEmpty()) << "six lines: no WPA method";
    c.lvWireless->setCurrentItem(c.lvWireless->topLevelItem(0));
    EXPECT_TRUE(c.edWPAMETHOD->text().isEmpty());
    EXPECT_EQ(c.cbSecurity->currentIndex(), 2);
}

} // namespace
} // namespace seekmark
