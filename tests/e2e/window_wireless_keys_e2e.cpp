// The wireless pages keep every setting the user did not change: keys nobody edited go back to the
// camera exactly as it stored them, whatever their length and whichever keys moved the focus
// through the form; an interface reply without a boot protocol asks for a choice instead of
// guessing one.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Unit1.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"
#include "wireless/Unit2.h"

namespace seekmark {
namespace {

using testnet::CameraOptions;
using testnet::JsonArray;
using testnet::JsonField;
using WindowWirelessKeys = test::WindowE2eTest;

// 30 characters: more than the WEP key field and the device table's slot (26) hold.
constexpr const char* kLongWepKey = "0123456789abcdefghij0123456789";
constexpr const char* kWpaKey = "an old \"wpa\" key";

CameraOptions KeyCamera(const std::string& cidr, const char* title, const char* security) {
    return CameraOptions()
        .Address(cidr)
        .Set("title", title)
        .Set("password", "sorel")
        .Set("wireless", "yes")
        .Set("info_version", "5A")
        .Set("param.Network.Wireless.ESSID", "Old Net")
        .Set("param.Network.Wireless.Mode", "managed")
        .Set("param.Network.Wireless.SecurityMode", security)
        .Set("param.Network.Wireless.WEP.ActiveKey", "2")
        .Set("param.Network.Wireless.WEP.Key2", kLongWepKey)
        .Set("param.Network.Wireless.W0.Key", kWpaKey)
        .Set("param.Network.Interface.I1.Link.BootProto", "dhcp")
        .Set("param.Network.InterfaceSelectMode", "auto")
        .Set("wireless_mac", "02:53:4d:a0:00:35");
}

struct KeysWindow : test::WindowOnHost {
    KeysWindow(const testnet::TestNet& net, const char* title) : WindowOnHost(net) {
        form.Timer1Timer();
        EXPECT_TRUE(test::SelectTitle(c.lvList, QString::fromLatin1(title)));
        services.boxes.clear();
    }
    QWidget* Page() const { return c.pgPages->currentWidget(); }
};

void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// The update's items as name=raw text, from camsim's journal.
std::vector<std::string> UpdateItems(const testnet::TestNet& net, int cam) {
    const auto updates = net.WaitForJournal(cam, "\"action\":\"update\"", 1);
    std::vector<std::string> items;
    if (updates.size() != 1)
        return items;
    for (const std::string& item : JsonArray(JsonField(updates[0], "items").value_or("")))
        items.push_back(JsonField(item, "name").value_or("") + "=" +
                        JsonField(item, "raw").value_or(""));
    return items;
}

bool Holds(const std::vector<std::string>& items, const std::string& item) {
    for (const std::string& i : items)
        if (i == item)
            return true;
    return false;
}

TEST_F(WindowWirelessKeys, KeysNobodyEditedGoBackExactlyAsStored) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    // Under every security mode: the WEP key goes out in every update, whichever mode is on.
    struct Case {
        const char* name;
        const char* security;
    };
    const Case cases[] = {{"none", "none"}, {"wep", "wep"}, {"wpa", "wpa-psk"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testnet::TestNet net;
        const int cam = net.AddCamera(KeyCamera("10.77.0.35/24", "Loft", k.security));
        net.StartCamsim(cam);
        KeysWindow w(net, "Loft");
        Ui::TForm1& c = w.c;

        w.form.sbWirelessClick();
        ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();
        ASSERT_EQ(w.Page(), c.gbWireless);
        ASSERT_EQ(c.edKey->echoMode(), QLineEdit::Password);
        const QString shownKey = c.edKey->text();

        // Moving through the form (Tab, Shift+Tab, arrows, Home, End, Ctrl+C, Ctrl+A) edits
        // nothing: both key fields stay masked, holding what they were given.
        for (QLineEdit* field : {c.edKey, c.edWPA}) {
            field->setFocus();
            Press(field, Qt::Key_Tab);
            Press(field, Qt::Key_Backtab, Qt::ShiftModifier);
            Press(field, Qt::Key_Shift, Qt::ShiftModifier);
            Press(field, Qt::Key_Left);
            Press(field, Qt::Key_Right);
            Press(field, Qt::Key_Home);
            Press(field, Qt::Key_End);
            Press(field, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
            Press(field, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
            EXPECT_EQ(field->echoMode(), QLineEdit::Password) << field->objectName().toStdString();
        }
        EXPECT_EQ(c.edKey->text(), shownKey);
        EXPECT_EQ(c.edWPA->text(), QString::fromLatin1(kWpaKey));

        w.form.sbWNextClick();
        if (k.security == std::string("wep")) {
            // Checked as it would be sent: 30 characters is no WEP key, so it is refused, not cut.
            ASSERT_EQ(w.services.boxes.size(), 1u);
            EXPECT_EQ(w.services.boxes[0].text, QStringLiteral("WEP Key format error"));
            EXPECT_EQ(w.Page(), c.gbWireless);
            for (const std::string& line : net.JournalLines(cam))
                EXPECT_EQ(line.find("\"action\":\"update\""), std::string::npos) << line;
            continue;
        }
        ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();
        ASSERT_EQ(w.Page(), c.gbWLAN);
        TfmWLAN::SetShowHandler([](TfmWLAN&) { return static_cast<int>(QDialog::Accepted); });
        w.form.sbWSubmitClick();
        TfmWLAN::SetShowHandler({});
        const std::vector<std::string> items = UpdateItems(net, cam);
        ASSERT_FALSE(items.empty());
        EXPECT_TRUE(Holds(items, std::string("Network.Wireless.WEP.Key2=") + kLongWepKey));
        EXPECT_TRUE(Holds(items, "Network.Wireless.W0.Key=an%20old%20%22wpa%22%20key"));
    }
}

TEST_F(WindowWirelessKeys, AKeyThatEditsTextStartsANewKeyInClear) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int cam = net.AddCamera(KeyCamera("10.77.0.36/24", "Shed", "none"));
    net.StartCamsim(cam);
    KeysWindow w(net, "Shed");
    Ui::TForm1& c = w.c;
    w.form.sbWirelessClick();
    ASSERT_EQ(w.Page(), c.gbWireless);

    // A printable character, Backspace or Delete each empty a masked field and type in clear.
    struct Case {
        const char* name;
        int key;
        QString text;
        QString after;
    };
    const Case cases[] = {
        {"character", Qt::Key_X, QStringLiteral("x"), QStringLiteral("x")},
        {"backspace", Qt::Key_Backspace, QString(), QString()},
        {"delete", Qt::Key_Delete, QString(), QString()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w.form.sbWBackClick(); // masks the fields again
        c.edWPA->setText(QString::fromLatin1(kWpaKey));
        c.edWPA->setEchoMode(QLineEdit::Password);
        c.edWPA->setFocus();
        Press(c.edWPA, k.key, Qt::NoModifier, k.text);
        EXPECT_EQ(c.edWPA->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(c.edWPA->text(), k.after);
    }

    // The typed key is what goes out; the untouched WEP key as the camera stored it.
    c.edWPA->setText(QStringLiteral("typed"));
    w.form.sbWNextClick();
    ASSERT_EQ(w.Page(), c.gbWLAN);
    TfmWLAN::SetShowHandler([](TfmWLAN&) { return static_cast<int>(QDialog::Accepted); });
    w.form.sbWSubmitClick();
    TfmWLAN::SetShowHandler({});
    const std::vector<std::string> items = UpdateItems(net, cam);
    EXPECT_TRUE(Holds(items, "Network.Wireless.W0.Key=typed"));
    EXPECT_TRUE(Holds(items, std::string("Network.Wireless.WEP.Key2=") + kLongWepKey));
}

TEST_F(WindowWirelessKeys, NoBootProtocolAsksForAChoiceAndSendsNothing) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    // Two cameras: the first sets "DHCP IP" on the page, the second says nothing of it.
    const int told = net.AddCamera(KeyCamera("10.77.0.37/24", "Told", "none"));
    const int silent = net.AddCamera(KeyCamera("10.77.0.38/24", "Silent", "none")
                                         .Set("omit_param", "Network.Interface.I1.Link.BootProto"));
    net.StartCamsim(told);
    net.StartCamsim(silent);
    KeysWindow w(net, "Told");
    Ui::TForm1& c = w.c;
    w.form.sbWirelessClick();
    w.form.sbWNextClick();
    ASSERT_EQ(w.Page(), c.gbWLAN);
    EXPECT_TRUE(c.sbWDHCP->isChecked());
    w.form.sbWBackClick();
    w.form.sbBackClick();

    ASSERT_TRUE(test::SelectTitle(c.lvList, QStringLiteral("Silent")));
    w.form.sbWirelessClick();
    w.form.sbWNextClick();
    ASSERT_EQ(w.Page(), c.gbWLAN);
    EXPECT_FALSE(c.sbWDHCP->isChecked()) << "not the earlier camera's choice";
    EXPECT_FALSE(c.sbWStstic->isChecked());
    w.services.boxes.clear();
    TfmWLAN::SetShowHandler([](TfmWLAN&) { return static_cast<int>(QDialog::Accepted); });
    w.form.sbWSubmitClick();
    TfmWLAN::SetShowHandler({});
    ASSERT_EQ(w.services.boxes.size(), 1u);
    EXPECT_EQ(w.services.boxes[0].title, QStringLiteral("Warning"));
    EXPECT_TRUE(w.services.boxes[0].text.contains(QStringLiteral("DHCP IP")));
    EXPECT_EQ(w.Page(), c.gbWLAN);
    for (const std::string& line : net.JournalLines(silent))
        EXPECT_EQ(line.find("\"action\":\"update\""), std::string::npos) << line;
}

} // namespace
} // namespace seekmark
