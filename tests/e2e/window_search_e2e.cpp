// The search as the window runs it, against simulated cameras in a test network.

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"

namespace seekmark {
namespace {

using test::Titles;
using WindowSearch = test::WindowE2eTest;

TEST_F(WindowSearch, ThreeCamerasAreListedByTitleAndTheFirstIsSelected) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const char* titles[] = {"zulu", "Alpha", "mike"};
    for (int i = 0; i < 3; ++i) {
        net.StartCamsim(net.AddCamera(testnet::CameraOptions()
                                          .Address("10.77.0." + std::to_string(20 + i) + "/24")
                                          .Set("title", titles[i])
                                          .Set("info_version", "5A")
                                          .Set("header_version", "02")
                                          .Set("network_type", "1")
                                          .Set("duplicate", i == 1 ? "2" : "1")));
    }
    test::WindowOnHost window(net);
    TForm1& form = window.form;
    Ui::TForm1& c = window.c;
    test::RecordingServices& services = window.services;

    // sbSearchClick returns only once the search is over, so every check below reads the finished
    // list.
    form.sbSearchClick();
    // The rows come in title order rather than in the order the cameras were added.
    EXPECT_EQ(Titles(c.lvList), (std::vector<std::string>{"Alpha", "mike", "zulu"}))
        << "one row per camera, even for one that answers twice";
    // "1/3" matches the first of three rows being selected, as the next two checks confirm.
    EXPECT_EQ(c.lbCount->text(), QStringLiteral("1/3"));
    EXPECT_EQ(form.Cameras().Tables().CurrentDeviceIndex, 0);
    EXPECT_TRUE(c.lvList->topLevelItem(0)->isSelected());
    EXPECT_EQ(DeviceTitleOf(form.Cameras().Tables().DeviceTable[0]), "Alpha");
    // The window title names the host's own address on the test network, 10.77.0.1.
    EXPECT_TRUE(form.TitleText().endsWith(QStringLiteral("Interface : 10.77.0.1")))
        << form.TitleText().toStdString();
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_TRUE(c.sbSearch->isEnabled());
    EXPECT_TRUE(c.sbLink->isEnabled());
    EXPECT_TRUE(c.sbLAN->isEnabled());
    EXPECT_TRUE(c.sbExit->isEnabled());
}

// With no camera started, the search has to wait through its whole listening time before it
// reports the empty result.
TEST_F(WindowSearch, NoCameraEndsWithItsMessageAfterTheListeningTime) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    test::WindowOnHost window(net);
    TForm1& form = window.form;
    Ui::TForm1& c = window.c;
    test::RecordingServices& services = window.services;

    QElapsedTimer clock;
    clock.start();
    form.sbSearchClick();
    const qint64 elapsed = clock.elapsed();
    // The listening lasts from the request's whole second to five whole seconds later.
    EXPECT_GE(elapsed, 4000);
    // The 15-second ceiling turns a stuck search into a failure instead of a hung test run.
    EXPECT_LT(elapsed, 15000) << "the search must not hang";
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("No camera found"));
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("Orvane II"));
    EXPECT_EQ(c.lvList->topLevelItemCount(), 0);
    EXPECT_EQ(c.lbCount->text(), QStringLiteral("0/0"));
}

TEST_F(WindowSearch, AStartDelayHoldsTheBarBeforeAnythingIsSent) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int cam = net.AddCamera(testnet::CameraOptions().Address("10.77.0.30/24"));
    net.StartCamsim(cam);
    test::WindowOnHost window(net);
    TForm1& form = window.form;
    Ui::TForm1& c = window.c;
    test::RecordingServices& services = window.services;

    struct Pause {
        int ms;
        int bar;
        std::size_t requestsSoFar;
    };
    std::vector<Pause> pauses;
    // Replacing sleep means no real time passes; each call records its length, the progress bar's
    // value and how many lines the camera's journal holds at that moment.
    Services().sleep = [&](int ms) {
        pauses.push_back({ms, c.pbProgress->value(), net.JournalLines(cam).size()});
    };
    {
        // RunSearch is called directly, inside an OperationScope that ends at the closing brace.
        const OperationScope operation;
        // An 8000 ms start delay shows up as two 4000 ms pauses: the first with the bar at 2 and
        // the second with it at 5.
        form.RunSearch(8000);
    }
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].ms, 4000);
    EXPECT_EQ(pauses[0].bar, 2);
    EXPECT_EQ(pauses[1].ms, 4000);
    EXPECT_EQ(pauses[1].bar, 5);
    // The camera's journal is still empty at the second pause, so the delay ran entirely before
    // any request was sent.
    EXPECT_EQ(pauses[1].requestsSoFar, 0u) << "nothing is sent before the delay is over";
    // Once the delay is over, the search still finds and lists the single camera.
    EXPECT_EQ(c.lvList->topLevelItemCount(), 1);
    EXPECT_TRUE(services.boxes.empty());
}

} // namespace
} // namespace seekmark
