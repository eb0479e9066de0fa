// After a LAN submission the window looks the camera up by its MAC address in the follow-up
// search and tells the user when it did not take the settings, and what a form-post camera
// answered when that was an error. Against simulated cameras: what reached the camera is read
// from its journal, what the user was told from the recorded message boxes.

#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "base/ipv4.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"

namespace seekmark {
namespace {

using testnet::CameraOptions;
using testnet::JsonField;
using WindowLanVerify = test::WindowE2eTest;

quint32 Control(const char* dotted) {
    return Ipv4ToHostValue(*ParseIpv4(dotted));
}

// One submission: the camera as set up, what the user enters, and what follows.
struct Submission {
    const char* name;
    const char* title;   // the camera's title, its row in the list
    const char* address; // where the camera is, with its prefix
    bool formPost;       // InfoVersion "10": the form post, else the set packet
    // Camera settings beyond title, password and InfoVersion.
    std::vector<std::pair<std::string, std::string>> settings;
    // The camera ignores echo requests, so that the login check cannot tell a wrong password
    // and the submission goes on with it.
    bool echoIgnored;
    const char* typedPassword; // the camera's is "sorel"
    bool dhcp;                 // DHCP chosen, else the fixed address below
    const char* newAddress;
    const char* result; // the camera's journal: "accepted" or "refused: <reason>"
    // Where the follow-up search lists the camera.
    const char* listedAt;
    std::optional<std::string> told; // the message box after the search, or none
};

// What the camera's journal says it did with the submission addressed to it: "accepted", or
// "refused: " and its reason. Every camera hears every set packet; only the one addressed to
// this camera's MAC address counts.
std::optional<std::string> SubmissionResult(const testnet::TestNet& net, int cam, bool formPost) {
    std::vector<std::string> entries;
    if (formPost) {
        entries = net.WaitForJournal(cam, "\"action\":\"config_mng\"", 1);
    } else {
        const QString mac = QString::fromStdString(net.Camera(cam).mac);
        for (const std::string& entry : net.JournalEntries(cam, "lan_set"))
            if (QString::fromStdString(JsonField(entry, "target_mac").value_or(""))
                    .compare(mac, Qt::CaseInsensitive) == 0)
                entries.push_back(entry);
    }
    if (entries.size() != 1)
        return std::nullopt;
    const std::string result = JsonField(entries[0], "result").value_or("");
    const std::string reason = JsonField(entries[0], "reason").value_or("");
    return reason.empty() ? result : result + ": " + reason;
}

TEST_F(WindowLanVerify, TheUserIsToldWhenTheCameraDidNotTakeTheSettings) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    const Submission submissions[] = {
        {"set packet taken: nothing new is said",
         "Porch",
         "10.77.0.20/24",
         false,
         {},
         false,
         "sorel",
         false,
         "10.77.0.60",
         "accepted",
         "10.77.0.60",
         std::nullopt},
        {"set packet with a wrong password: the camera stays",
         "Yard",
         "10.77.0.21/24",
         false,
         {},
         true,
         "wrong",
         false,
         "10.77.0.61",
         "refused: wrong password",
         "10.77.0.21",
         "The camera did not take the new settings:\n"
         "IP address: sent 10.77.0.61, the camera reports 10.77.0.21\n"
         "gateway: sent 10.77.0.254, the camera reports 0.0.0.0"},
        {"DHCP by set packet with a wrong password: only the flag is compared",
         "Shed",
         "10.77.0.22/24",
         false,
         {},
         true,
         "wrong",
         true,
         nullptr,
         "refused: wrong password",
         "10.77.0.22",
         "The camera did not take the new settings:\n"
         "DHCP: sent ON, the camera reports OFF"},
        {"form post taken: nothing new is said",
         "Gate",
         "10.77.0.23/24",
         true,
         {},
         false,
         "sorel",
         false,
         "10.77.0.63",
         "accepted",
         "10.77.0.63",
         std::nullopt},
        {"form post answered 500, nothing changed",
         "Dock",
         "10.77.0.24/24",
         true,
         {{"config_mng_status", "500"}},
         false,
         "sorel",
         false,
         "10.77.0.64",
         "refused: config_mng_status",
         "10.77.0.24",
         "The camera answered the new settings with status 500 (Internal Server Error).\n\n"
         "The camera did not take the new settings:\n"
         "IP address: sent 10.77.0.64, the camera reports 10.77.0.24\n"
         "gateway: sent 10.77.0.254, the camera reports 0.0.0.0"},
        {"form post with a wrong password: refused",
         "Barn",
         "10.77.0.25/24",
         true,
         {},
         true,
         "wrong",
         false,
         "10.77.0.65",
         "refused: wrong user name or password",
         "10.77.0.25",
         "The camera answered the new settings with status 401 (Unauthorized).\n\n"
         "The camera did not take the new settings:\n"
         "IP address: sent 10.77.0.65, the camera reports 10.77.0.25\n"
         "gateway: sent 10.77.0.254, the camera reports 0.0.0.0"},
    };

    testnet::TestNet net;
    std::vector<int> cams;
    for (const Submission& s : submissions) {
        CameraOptions options;
        options.Address(s.address).Set("title", s.title).Set("password", "sorel");
        if (s.formPost)
            options.Set("info_version", "10");
        for (const auto& [key, value] : s.settings)
            options.Set(key, value);
        cams.push_back(net.AddCamera(options));
        if (s.echoIgnored)
            net.SetIcmpEchoIgnored(cams.back(), true);
        net.StartCamsim(cams.back());
    }

    test::WindowOnHost w(net);
    w.form.sbSearchClick();
    ASSERT_EQ(w.c.lvList->topLevelItemCount(), static_cast<int>(std::size(submissions)));
    for (std::size_t i = 0; i < std::size(submissions); ++i) {
        const Submission& s = submissions[i];
        SCOPED_TRACE(s.name);
        w.services.boxes.clear();
        ASSERT_TRUE(test::SelectTitle(w.c.lvList, QString::fromLatin1(s.title)));
        w.form.sbLANClick();
        if (s.dhcp) {
            w.c.rbDHCP->setChecked(true);
            w.form.suitemprbDHCPClick();
        } else {
            w.c.rbStatic->setChecked(true);
            w.form.suitemprbStaticClick();
            w.form.ipIP->SetAddress(Control(s.newAddress));
            w.form.ipMask->SetAddress(Control("255.255.255.0"));
            w.form.ipGateway->SetAddress(Control("10.77.0.254"));
        }
        w.form.sbNextClick();
        ASSERT_EQ(w.c.pgPages->currentWidget(), w.c.gbUser);
        w.c.edPass->setText(QString::fromLatin1(s.typedPassword));
        w.form.sbSubmitClick();

        EXPECT_EQ(SubmissionResult(net, cams[i], s.formPost), s.result);
        const auto listed = w.c.lvList->findItems(QString::fromLatin1(s.title), Qt::MatchExactly);
        ASSERT_EQ(listed.size(), 1) << "the follow-up search lists the camera";
        EXPECT_EQ(listed[0]->text(1), QString::fromLatin1(s.listedAt));
        if (s.told) {
            ASSERT_EQ(w.services.boxes.size(), 1u);
            EXPECT_EQ(w.services.boxes[0].text.toStdString(), *s.told);
            EXPECT_EQ(w.services.boxes[0].title, QStringLiteral("LAN Settings"));
            EXPECT_EQ(w.services.boxes[0].icon, QMessageBox::Warning);
        } else {
            for (const auto& box : w.services.boxes)
                ADD_FAILURE() << "unexpected message: " << box.text.toStdString();
        }
        EXPECT_TRUE(w.c.sbExit->isEnabled()) << "the window is given back after the message";
    }
}

} // namespace
} // namespace seekmark
