// The browser hand-off of a double click, against simulated cameras; the desktop's URL handler
// is recorded.

#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "liveview/live_view_addresses.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"

namespace seekmark {
namespace {

using BrowserHandOff = test::WindowE2eTest;

// Double-clicks each of four simulated cameras in turn and checks the URL the recorded browser
// handler receives, any warning box, and whether the selected device entry uses its primary
// address (1) or not (0).
TEST_F(BrowserHandOff, EachCameraOpensAtTheAddressThatAnswers) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    net.StartCamsim(net.AddCamera(testnet::CameraOptions()
                                      .Address("10.77.0.41/24")
                                      .Set("title", "secure")
                                      .Set("https_enabled", "1")
                                      .Set("https_scheme", "https")
                                      .Set("https_port", "8443")));
    net.StartCamsim(
        net.AddCamera(testnet::CameraOptions().Address("10.77.0.42/24").Set("title", "plain")));
    // Outside the host's subnet: it answers only on its link-local address.
    net.StartCamsim(net.AddCamera(testnet::CameraOptions()
                                      .Address("192.168.50.5/24")
                                      .LinkLocal("169.254.50.5")
                                      .Set("title", "linklocal")
                                      .Set("header_version", "02")));
    const int silent = net.AddCamera(testnet::CameraOptions()
                                         .Address("10.77.0.44/24")
                                         .Set("title", "silent")
                                         .Set("header_version", "01"));
    // The "silent" camera ignores ICMP echo, yet the case table still expects its primary http URL
    // to open without a warning box.
    net.SetIcmpEchoIgnored(silent, true);
    net.StartCamsim(silent);

    test::WindowOnHost window(net);
    TForm1& form = window.form;
    Ui::TForm1& c = window.c;
    test::RecordingServices& services = window.services;
    form.sbSearchClick();
    // All four cameras must be listed, including the link-local and silent ones; on failure the
    // number of recorded message boxes is printed alongside.
    ASSERT_EQ(c.lvList->topLevelItemCount(), 4) << services.boxes.size();

    struct Case {
        const char* title;
        const char* url;
        bool warning;
        int usePrimary;
    };
    const Case cases[] = {
        {"secure", "https://10.77.0.41:8443", false, 1},
        {"plain", "http://10.77.0.42:80", false, 1},
        {"linklocal", "http://169.254.50.5:80", true, 0},
        {"silent", "http://10.77.0.44:80", false, 1}, // opened all the same
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        // Both recorders are cleared before each case, so the checks see only the URL and boxes of
        // this one double click.
        services.openedUrls.clear();
        services.boxes.clear();
        ASSERT_TRUE(test::SelectTitle(c.lvList, QString::fromLatin1(k.title)));
        form.suitemplvListDblClick();
        ASSERT_EQ(services.openedUrls.size(), 1u);
        EXPECT_EQ(services.openedUrls[0], k.url);
        // Only the link-local camera warns, with the link-local warning text under the window's
        // title.
        ASSERT_EQ(services.boxes.size(), k.warning ? 1u : 0u);
        if (k.warning) {
            EXPECT_EQ(services.boxes[0].text, QString::fromLatin1(kLinkLocalWarning));
            EXPECT_EQ(services.boxes[0].title, QStringLiteral("Orvane II"));
        }
        // CurrentDeviceIndex must point at the double-clicked camera's entry for this check to
        // test the right device.
        const auto& t = form.Cameras().Tables();
        EXPECT_EQ(t.DeviceTable[t.CurrentDeviceIndex].UsePrimaryAddress, k.usePrimary);
    }
}

// Runs without a test network: a new window's camera list starts empty, so the double click has
// nothing selected and must neither open a URL nor show a box.
TEST_F(BrowserHandOff, AnEmptyListOpensNothing) {
    test::RecordingServices services;
    TForm1 form;
    form.suitemplvListDblClick();
    EXPECT_TRUE(services.openedUrls.empty());
    EXPECT_TRUE(services.boxes.empty());
}

} // namespace
} // namespace seekmark
