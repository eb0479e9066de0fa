// The LAN wizard and its submission as the window runs them, against simulated cameras: what
// reaches the camera is read from its journal, what the user sees from the window.

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "camhttp/base64.h"
#include "camhttp/digest.h"
#include "camhttp/http_requests.h"
#include "discovery/device_table.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"

namespace seekmark {
namespace {

using testnet::CameraOptions;
using testnet::JsonArray;
using testnet::JsonField;
using WindowLan = test::WindowE2eTest;

// The fields camsim decoded from a set packet it received, as "name=value" in packet order.
std::vector<std::string> LanSetFields(const std::string& entry) {
    std::vector<std::string> fields;
    // The thirteen names are read in this order, and the parameterised test below takes the last
    // six (static, ip, mask, gateway, dns1, dns2) by position, so a name added or moved here
    // shifts what that test compares. A field camsim did not record shows as "(none)" and appears
    // in the failure diff.
    for (const char* name :
         {"length", "target_mac", "user", "password", "new_user", "new_password_raw",
          "change_password", "static", "ip", "mask", "gateway", "dns1", "dns2"})
        fields.push_back(std::string(name) + "=" + JsonField(entry, name).value_or("(none)"));
    return fields;
}

// The items of a form post camsim received, as "name=raw value" in the order they came.
std::vector<std::string> FormItems(const std::string& entry) {
    std::vector<std::string> items;
    // The raw value is kept, not a decoded one, so the expectations spell out the exact encoding
    // the window put on the wire.
    for (const std::string& item : JsonArray(JsonField(entry, "form").value_or("")))
        items.push_back(JsonField(item, "name").value_or("") + "=" +
                        JsonField(item, "raw").value_or(""));
    return items;
}

// Turns a dotted literal into the host-order value that the address controls take. The parse
// result is dereferenced directly, so callers pass only well-formed literals.
quint32 Control(const char* dotted) {
    return Ipv4ToHostValue(*ParseIpv4(dotted));
}

// The status line of a login check at `ip` with these credentials.
std::string LoginStatus(const testnet::TestNet& net, const std::string& ip, const std::string& user,
                        const std::string& password) {
    // Sends one digest-authenticated list request to port 80 from the host. It returns the reply
    // up to its first CRLF, e.g. "HTTP/1.1 200 OK", or the whole reply when it has no CRLF.
    const auto request = BuildDigestRequest(
        user, password, ListPath(CgiDialect::Param, kBonjourGroup), RandomClientNonce());
    const std::string reply = net.TcpExchangeFromHost(ip, 80, *request);
    return reply.substr(0, reply.find("\r\n"));
}

// The window on the test network's host, its first search done and `title` selected.
struct LanWindow : test::WindowOnHost {
    // Every test here starts from the same state: one search done and the named camera's row
    // selected, so the LAN button acts on that camera.
    LanWindow(const testnet::TestNet& net, const char* title) : WindowOnHost(net) {
        form.sbSearchClick();
        EXPECT_TRUE(test::SelectTitle(c.lvList, QString::fromLatin1(title)));
        // Cleared after the first search so that later expectations on sleeps see only the waits
        // of the follow-up search a submission starts.
        services.sleeps.clear();
    }
    // Opens the wizard and fills the LAN page with a fixed address.
    void FixedAddress(const char* ip, const char* mask, const char* gateway) {
        form.sbLANClick();
        // setChecked alone is not a click, so the handler the window runs on a click is called
        // after it. This enables the address controls before they are filled.
        c.rbStatic->setChecked(true);
        form.suitemprbStaticClick();
        form.ipIP->SetAddress(Control(ip));
        form.ipMask->SetAddress(Control(mask));
        form.ipGateway->SetAddress(Control(gateway));
    }
    // The stacked widget's current page tells which wizard step the window is on: gbLAN, gbUser,
    // or gbInformation once it is back at the list.
    QWidget* Page() const { return c.pgPages->currentWidget(); }
};

TEST_F(WindowLan, SetPacketGivesAFixedAddressAndTheNextSearchListsItThere) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int cam = net.AddCamera(
        CameraOptions().Address("10.77.0.20/24").Set("title", "Porch").Set("password", "sorel"));
    net.StartCamsim(cam);
    LanWindow w(net, "Porch");

    w.FixedAddress("10.77.0.60", "255.255.255.0", "10.77.0.254");
    w.form.sbNextClick();
    ASSERT_EQ(w.Page(), w.c.gbUser) << "nobody holds 10.77.0.60: no question";
    w.form.sbSubmitClick();

    // Exactly one lan_set entry shows that the submission sent a single packet and did not retry.
    const auto sets = net.JournalEntries(cam, "lan_set");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(JsonField(sets[0], "result"), "accepted") << sets[0];
    // What camsim decoded from the packet, written out here: the product's own builder is not
    // asked what it should have built.
    EXPECT_EQ(LanSetFields(sets[0]),
              (std::vector<std::string>{
                  "length=134", "target_mac=" + net.Camera(cam).mac, "user=admin", "password=sorel",
                  "new_user=admin", "new_password_raw=", "change_password=0", "static=1",
                  "ip=10.77.0.60", "mask=255.255.255.0", "gateway=10.77.0.254",
                  // The camera has no DNS server ("none", FF FF FF FF),
                  // which the device records hold as 0.0.0.0.
                  "dns1=0.0.0.0", "dns2=0.0.0.0"}))
        << sets[0];

    // These are the only sleeps because the constructor cleared those of the first search.
    EXPECT_EQ(w.services.sleeps, (std::vector<int>{4000, 4000}))
        << "the follow-up search waits 8000 ms in two halves before it broadcasts";
    ASSERT_EQ(w.c.lvList->topLevelItemCount(), 1);
    EXPECT_EQ(w.c.lvList->topLevelItem(0)->text(1), QStringLiteral("10.77.0.60"));
    // After the follow-up search the window is back on the information page with its buttons
    // enabled and no message shown.
    EXPECT_EQ(w.Page(), w.c.gbInformation);
    EXPECT_TRUE(w.c.sbExit->isEnabled());
    EXPECT_TRUE(w.c.sbLAN->isEnabled());
    EXPECT_TRUE(w.services.boxes.empty());
}

TEST_F(WindowLan, DhcpAndPasswordChangeBySetPacket) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int cam = net.AddCamera(CameraOptions()
                                      .Address("10.77.0.21/24")
                                      .Set("title", "Yard")
                                      .Set("password", "sorel")
                                      .Set("dhcp", "false"));
    net.StartCamsim(cam);
    LanWindow w(net, "Yard");

    w.form.sbLANClick();
    // The camera was set up with dhcp "false", so the page opens with Static chosen and the test
    // has to switch.
    EXPECT_TRUE(w.c.rbStatic->isChecked());
    w.c.rbDHCP->setChecked(true);
    // Choosing DHCP disables the fixed-address controls, yet the camera's current addresses still
    // go out in the packet, as checked below.
    w.form.suitemprbDHCPClick();
    EXPECT_FALSE(w.form.ipIP->isEnabled());
    w.form.sbNextClick();
    ASSERT_EQ(w.Page(), w.c.gbUser);
    w.c.ckModify->setChecked(true);
    w.form.suitempckModifyClick();
    // The password contains '&', ' ' and '+' so that the escaping shows: & becomes %26, space %20
    // and + %2B, which gives "n%26w%20p%2Bs" in the packet.
    w.c.edNewPassword1->setText(QStringLiteral("n&w p+s"));
    w.c.edNewPassword2->setText(QStringLiteral("n&w p+s"));
    w.form.sbSubmitClick();

    const auto sets = net.JournalEntries(cam, "lan_set");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(JsonField(sets[0], "result"), "accepted") << sets[0];
    EXPECT_EQ(JsonField(sets[0], "static"), "0");
    EXPECT_EQ(JsonField(sets[0], "ip"), "10.77.0.21") << "the addresses go out in DHCP mode too";
    EXPECT_EQ(JsonField(sets[0], "new_password_raw"), "n%26w%20p%2Bs") << sets[0];
    // A real login with the new password succeeds and one with the old fails, so camsim decoded
    // the escaped value back to the typed text.
    EXPECT_EQ(LoginStatus(net, "10.77.0.21", "admin", "n&w p+s"), "HTTP/1.1 200 OK");
    EXPECT_EQ(LoginStatus(net, "10.77.0.21", "admin", "sorel"), "HTTP/1.1 401 Unauthorized");
    // After the submission the password change is undone on the page: the box is unchecked, the
    // field is emptied and hidden.
    EXPECT_FALSE(w.c.ckModify->isChecked());
    EXPECT_TRUE(w.c.edNewPassword1->text().isEmpty());
    EXPECT_FALSE(w.c.edNewPassword1->isVisible());
    ASSERT_EQ(w.c.lvList->topLevelItemCount(), 1);
}

TEST_F(WindowLan, FormPostCameraGetsItsAddressAndTheNameStays) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int cam = net.AddCamera(CameraOptions()
                                      .Address("10.77.0.22/24")
                                      .Set("title", "Gate")
                                      .Set("password", "sorel")
                                      .Set("info_version", "10"));
    net.StartCamsim(cam);
    LanWindow w(net, "Gate");

    w.FixedAddress("10.77.0.62", "255.255.0.0", "10.77.0.254");
    w.form.sbNextClick();
    w.form.sbSubmitClick();

    // WaitForJournal waits for the matching entry, unlike JournalEntries, which reads what is
    // already there.
    const auto posts = net.WaitForJournal(cam, "\"action\":\"config_mng\"", 1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(JsonField(posts[0], "result"), "accepted") << posts[0];
    // Authorization carries base64 of "admin:sorel", IPType=1 marks a fixed address, the DNS items
    // are zero, and usr/paswd repeat the current credentials.
    EXPECT_EQ(FormItems(posts[0]),
              (std::vector<std::string>{"Authorization=" + Base64EncodeBytes("admin:sorel"),
                                        "IPType=1", "IPAddr=10.77.0.62", "Gateway=10.77.0.254",
                                        "Netmask=255.255.0.0", "DNS1=0.0.0.0", "DNS2=0.0.0.0",
                                        "usr=admin", "paswd=sorel", "Submit=Submit"}));
    // The form-post path waits 2000 ms twice, half of the set packet's 4000+4000.
    EXPECT_EQ(w.services.sleeps, (std::vector<int>{2000, 2000}));
    ASSERT_EQ(w.c.lvList->topLevelItemCount(), 1);
    EXPECT_EQ(w.c.lvList->topLevelItem(0)->text(1), QStringLiteral("10.77.0.62"));
    EXPECT_EQ(w.c.edNewName->text(), QStringLiteral("admin"))
        << "a second change through the post must still name the user";
}

TEST_F(WindowLan, RefusalsAndQuestionsSendNothing) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int cam = net.AddCamera(
        CameraOptions().Address("10.77.0.23/24").Set("title", "Shed").Set("password", "sorel"));
    const int other = net.AddCamera(CameraOptions().Address("10.77.0.30/24").Set("title", "Zoo"));
    const int form = net.AddCamera(CameraOptions()
                                       .Address("10.77.0.24/24")
                                       .Set("title", "Post")
                                       .Set("password", "sorel")
                                       .Set("info_version", "10"));
    for (int i : {cam, other, form})
        net.StartCamsim(i);
    LanWindow w(net, "Shed");

    // Another host answers for the address: No keeps the page, Yes goes on.
    w.FixedAddress("10.77.0.30", "255.255.255.0", "10.77.0.254");
    // answer is the reply the recorded message box returns, so No and then Yes can be played
    // without a real dialog.
    w.services.answer = QMessageBox::No;
    w.form.sbNextClick();
    ASSERT_EQ(w.services.boxes.size(), 1u);
    EXPECT_EQ(w.services.boxes[0].text, QStringLiteral("The IP address is in used, continue?"));
    EXPECT_EQ(w.services.boxes[0].title, QStringLiteral("IP Address"));
    EXPECT_EQ(w.Page(), w.c.gbLAN);
    w.services.answer = QMessageBox::Yes;
    w.form.sbNextClick();
    EXPECT_EQ(w.Page(), w.c.gbUser);
    // Cleared so that the message boxes of the refusals below are counted from index 0.
    w.services.boxes.clear();

    // Mismatched confirmation.
    w.c.edNewPassword1->setText(QStringLiteral("one"));
    w.c.edNewPassword2->setText(QStringLiteral("two"));
    // ckModify has not been checked in this test, yet the two password fields are still compared
    // and the mismatch is refused.
    w.form.sbSubmitClick();
    ASSERT_EQ(w.services.boxes.size(), 1u);
    EXPECT_EQ(w.services.boxes[0].text,
              QStringLiteral("\"Password\" and \"Confirm Password\" is inconsistency"));
    EXPECT_EQ(w.services.boxes[0].title, QStringLiteral("Error"));

    // A new password too long for the packet once escaped: refused, never cut.
    w.c.ckModify->setChecked(true);
    // Ten typed characters, five of them '&', become twenty once each '&' is escaped to %26. That
    // is refused with an error, and the page stays on gbUser.
    w.c.edNewPassword1->setText(QStringLiteral("a&b&c&d&e&"));
    w.c.edNewPassword2->setText(QStringLiteral("a&b&c&d&e&"));
    w.form.sbSubmitClick();
    // Boxes are not cleared between these steps, so each refusal adds one and is read at the next
    // index.
    ASSERT_EQ(w.services.boxes.size(), 2u);
    EXPECT_EQ(w.services.boxes[1].title, QStringLiteral("Error"));
    EXPECT_EQ(w.Page(), w.c.gbUser);

    // A wrong current password.
    w.c.edNewPassword1->setText(QStringLiteral("fine"));
    w.c.edNewPassword2->setText(QStringLiteral("fine"));
    // The camera's password is "sorel". The login check before sending detects "wrong", so no
    // packet goes out.
    w.c.edPass->setText(QStringLiteral("wrong"));
    w.form.sbSubmitClick();
    ASSERT_EQ(w.services.boxes.size(), 3u);
    EXPECT_EQ(w.services.boxes[2].text, QStringLiteral("Password is incorrect"));
    EXPECT_EQ(w.services.boxes[2].title, QStringLiteral("Unauthorized"));
    EXPECT_EQ(w.Page(), w.c.gbUser);
    EXPECT_TRUE(net.JournalEntries(cam, "lan_set").empty())
        << "nothing reached any camera for the refused submissions";

    // Back to the list: every button the wizard took is given back.
    w.form.SpeedButton3Click();
    // These two clicks take the wizard back to the information page, and the loop below checks
    // that every control disabled while it ran is enabled again.
    w.form.SpeedButton1Click();
    EXPECT_EQ(w.Page(), w.c.gbInformation);
    for (QWidget* b : std::initializer_list<QWidget*>{w.c.sbSearch, w.c.sbLink, w.c.sbLAN,
                                                      w.c.lvList, w.c.sbExit})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    // The form post cannot carry a password the camera would decode differently.
    w.c.edPass->setText(QStringLiteral("sorel"));
    // edPass was reset to "sorel" above, so the only cause left for the refusal below is the
    // characters in the new password.
    ASSERT_TRUE(test::SelectTitle(w.c.lvList, QStringLiteral("Post")));
    w.form.sbLANClick();
    w.c.rbDHCP->setChecked(true);
    w.form.sbNextClick();
    // '=' and '#' are in the new password. The message is checked to name '#', and the form
    // camera's journal must show no config_mng post at all.
    w.c.edNewPassword1->setText(QStringLiteral("a=b#c"));
    w.c.edNewPassword2->setText(QStringLiteral("a=b#c"));
    w.form.sbSubmitClick();
    ASSERT_EQ(w.services.boxes.size(), 4u);
    EXPECT_TRUE(w.services.boxes[3].text.contains(QLatin1Char('#'))) << "it names the characters";
    for (const std::string& line : net.JournalLines(form))
        EXPECT_EQ(line.find("config_mng"), std::string::npos) << line;
}

// Opening the LAN page and going on with nothing changed sends the camera's own addresses back
// exactly, through either channel, or refuses them with the page's own message: the address
// controls show what the camera reported, whatever their typing ranges.
struct UnchangedCase {
    // Also the gtest case suffix through the name lambda of the instantiation, so it holds only
    // letters, digits and underscores.
    const char* name;
    bool formPost; // InfoVersion "10": the form post, else the set packet
    bool dhcp;
    const char* gateway; // the camera's; "0.0.0.0" is one it never had set
    const char* dns1;
    const char* dns2;
    // Empty when the page refuses with "The data is invalid!"; else what the camera receives:
    // the packet's address fields or the post's address items.
    std::vector<std::string> sent;

    // Makes gtest print the case name, not the struct's bytes, in failure messages.
    friend void PrintTo(const UnchangedCase& c, std::ostream* os) { *os << c.name; }
};

class WindowLanUnchanged : public test::WindowE2eTest,
                           public testing::WithParamInterface<UnchangedCase> {};

TEST_P(WindowLanUnchanged, SubmitSendsTheCamerasOwnValuesOrRefuses) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    const UnchangedCase& k = GetParam();
    testnet::TestNet net;
    // info_version "10" selects the form post and "5" the set packet. dhcp "yes"/"no" sets the
    // mode the LAN page opens with.
    const int cam = net.AddCamera(CameraOptions()
                                      .Address("10.77.0.40/24")
                                      .Set("title", "Hall")
                                      .Set("password", "sorel")
                                      .Set("info_version", k.formPost ? "10" : "5")
                                      .Set("dhcp", k.dhcp ? "yes" : "no")
                                      .Set("gateway", k.gateway)
                                      .Set("dns1", k.dns1)
                                      .Set("dns2", k.dns2));
    net.StartCamsim(cam);
    LanWindow w(net, "Hall");

    w.form.sbLANClick();
    // The page opens on the camera's own mode, so Next is pressed with nothing changed.
    ASSERT_EQ(w.c.rbDHCP->isChecked(), k.dhcp);
    w.form.sbNextClick();
    // An empty sent list means Next must refuse. The checks then show that neither a lan_set
    // packet nor a config_mng post reached the camera.
    if (k.sent.empty()) {
        ASSERT_EQ(w.services.boxes.size(), 1u);
        EXPECT_EQ(w.services.boxes[0].text, QStringLiteral("The data is invalid!"));
        EXPECT_EQ(w.Page(), w.c.gbLAN);
        for (const std::string& line : net.JournalLines(cam)) {
            EXPECT_EQ(line.find("lan_set"), std::string::npos) << line;
            EXPECT_EQ(line.find("config_mng"), std::string::npos) << line;
        }
        return;
    }
    ASSERT_EQ(w.Page(), w.c.gbUser);
    w.form.sbSubmitClick();
    // The streamed text is evaluated only on failure, that is when boxes is not empty, so boxes[0]
    // exists then.
    ASSERT_TRUE(w.services.boxes.empty()) << w.services.boxes[0].text.toStdString();

    std::vector<std::string> sent;
    if (k.formPost) {
        const auto posts = net.WaitForJournal(cam, "\"action\":\"config_mng\"", 1);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(JsonField(posts[0], "result"), "accepted") << posts[0];
        // Credentials and Submit are dropped, which leaves the address items to compare with the
        // case.
        for (const std::string& item : FormItems(posts[0]))
            if (!item.starts_with("Authorization=") && !item.starts_with("usr=") &&
                !item.starts_with("paswd=") && !item.starts_with("Submit="))
                sent.push_back(item);
    } else {
        const auto sets = net.WaitForJournal(cam, "\"kind\":\"lan_set\"", 1);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(JsonField(sets[0], "result"), "accepted") << sets[0];
        const std::vector<std::string> fields = LanSetFields(sets[0]);
        sent.assign(fields.end() - 6, fields.end()); // static and the five addresses
    }
    EXPECT_EQ(sent, k.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowLanUnchanged,
    testing::Values(
        // A 255 where the typing ranges end at 254: 10.255.0.53 went out as 10.254.0.53.
        UnchangedCase{"PacketDnsServersWith255",
                      false,
                      false,
                      "10.77.0.254",
                      "10.255.0.53",
                      "10.1.1.255",
                      {"static=1", "ip=10.77.0.40", "mask=255.255.255.0", "gateway=10.77.0.254",
                       "dns1=10.255.0.53", "dns2=10.1.1.255"}},
        // No gateway: shown and sent as 0.0.0.0, never as 0.0.0.1.
        UnchangedCase{"PacketDhcpWithoutGateway",
                      false,
                      true,
                      "0.0.0.0",
                      "10.255.0.53",
                      "0.0.0.0",
                      {"static=0", "ip=10.77.0.40", "mask=255.255.255.0", "gateway=0.0.0.0",
                       "dns1=10.255.0.53", "dns2=0.0.0.0"}},
        UnchangedCase{"PacketFixedAddressWithoutGatewayIsRefused",
                      false,
                      false,
                      "0.0.0.0",
                      "10.255.0.53",
                      "none",
                      {}},
        UnchangedCase{"PostDnsServersWith255",
                      true,
                      false,
                      "10.77.0.254",
                      "10.255.0.53",
                      "10.1.1.255",
                      {"IPType=1", "IPAddr=10.77.0.40", "Gateway=10.77.0.254",
                       "Netmask=255.255.255.0", "DNS1=10.255.0.53", "DNS2=10.1.1.255"}},
        UnchangedCase{"PostFixedAddressWithoutGatewayIsRefused",
                      true,
                      false,
                      "0.0.0.0",
                      "10.255.0.53",
                      "none",
                      {}},
        UnchangedCase{"PostDhcp", true, true, "0.0.0.0", "10.255.0.53", "none", {"IPType=0"}}),
    [](const testing::TestParamInfo<UnchangedCase>& info) { return info.param.name; });

} // namespace
} // namespace seekmark
