// The window's search when more cameras answer than its list holds: the list shows the first 256
// and the window says how many answered.

#include <QTreeWidget>
#include <gtest/gtest.h>

#include <string>

#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"

namespace seekmark {
namespace {

using WindowUsability = test::WindowE2eTest;

TEST_F(WindowUsability, ASearchSaysHowManyCamerasTheFullListLeftOut) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    struct Case {
        int cameras;
        int notListed;
        const char* said; // the start of the message, or nothing
    };
    const Case cases[] = {
        {256, 0, nullptr}, // exactly a full list: nothing was left out
        {300, 44, "300 cameras answered, more than the list holds: it shows 256 of them."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.cameras) + " cameras");
        testnet::TestNet net;
        const int burst = net.AddCamera(testnet::CameraOptions()
                                            .Address("10.77.0.20/16")
                                            .Mac("02:53:4d:10:00:00")
                                            .Set("title", "Burst"));
        net.StartCamsim(burst, {"--burst", std::to_string(k.cameras)});
        test::WindowOnHost window(net);

        window.form.sbSearchClick();
        EXPECT_EQ(window.c.lvList->topLevelItemCount(), kMaxDevices);
        EXPECT_EQ(window.c.lbCount->text(), QStringLiteral("1/256"));
        EXPECT_EQ(window.form.CamerasNotListed(), k.notListed);
        if (!k.said) {
            EXPECT_TRUE(window.services.boxes.empty());
            continue;
        }
        ASSERT_EQ(window.services.boxes.size(), 1u);
        const test::RecordedBox& box = window.services.boxes[0];
        EXPECT_TRUE(box.text.startsWith(QLatin1String(k.said))) << box.text.toStdString();
        EXPECT_EQ(box.title, QStringLiteral("Orvane II"));
        EXPECT_EQ(box.icon, QMessageBox::Information);
        // The search ended as any other: first row selected, the buttons usable.
        EXPECT_TRUE(window.c.lvList->topLevelItem(0)->isSelected());
        EXPECT_TRUE(window.c.sbSearch->isEnabled());
        EXPECT_TRUE(window.c.sbExit->isEnabled());
    }
}

} // namespace
} // namespace seekmark
