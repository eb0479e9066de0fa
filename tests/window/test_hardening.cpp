// What keeps the window safe from what cameras send and from itself: camera text as plain text,
// waits off the window's thread, no operation inside another, credentials as one encoding.

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "liveview/Vidrolux.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "window/FlowSteps.h"
#include "window/MessageBox.h"

namespace seekmark {
namespace {

TEST(Hardening, CameraTextIsNeverMarkup) {
    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    for (const QLabel* label : form.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();

    DeviceTables& tables = form.Cameras().Tables();
    tables = DeviceTables{};
    // 19 bytes that fit the field; as markup Qt would read /dev/zero without end.
    std::memcpy(tables.DeviceTable[0].ModelName, "<img src=/dev/zero>", 19);
    form.ShowDeviceInformation(0);
    EXPECT_EQ(c.lbModel->text(), QStringLiteral("<img src=/dev/zero>"));
    const auto box = MakeMessageBox(&form, QStringLiteral("<b>x</b>"), QStringLiteral("t"),
                                    QMessageBox::Warning, QMessageBox::Ok);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // One decoding for camera bytes: each byte one Latin-1 character.
    EXPECT_EQ(CameraText("caf\xE9"), QString(QStringLiteral("caf")) + QChar(0xE9));
}

TEST(Hardening, CredentialsOutsideTheCamerasCharacterSetAreRefusedBeforeAnythingIsSent) {
    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    c.edPass->setText(QStringLiteral("pass") + QChar(0x20AC)); // the euro sign has no Latin-1 byte
    form.sbLinkClick();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(c.Cam->MediaURL().isEmpty());
    EXPECT_FALSE(CameraBytes(c.edPass->text()).has_value());
    EXPECT_EQ(CameraBytes(QStringLiteral("s") + QChar(0xF6)), std::string("s\xF6"))
        << "an accented Latin-1 letter is one byte, on every channel";
}

TEST(Hardening, NoOperationStartsInsideAnother) {
    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    c.sbSearch->setEnabled(true);
    services.calls.clear(); // the firewall opening of construction
    {
        OperationScope operation;
        // A click that arrives while the window lets its events run is dropped...
        QTest::mouseClick(c.sbSearch, Qt::LeftButton);
        // ...and a handler called from inside an operation returns at once.
        form.sbSearchClick();
        form.sbLinkClick();
        EXPECT_TRUE(OperationRunning());
    }
    EXPECT_FALSE(OperationRunning());
    EXPECT_TRUE(services.calls.empty()) << "no search ran: it would have arranged the alias";
    EXPECT_TRUE(services.boxes.empty());
}

TEST(Hardening, TheWindowRunsItsEventsWhileABlockingWaitRuns) {
    bool ranDuringWait = false;
    QTimer::singleShot(20, [&] { ranDuringWait = true; });
    const int result = RunBlocking([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(ranDuringWait) << "the window's events ran while the work blocked";
}

TEST(Hardening, AFailureInsideABlockingWaitComesBackToTheWindowsThread) {
    // Thrown on the worker thread, it would end the program; it reaches the caller instead, after
    // the steps the work posted have run.
    bool posted = false;
    const auto caller = std::this_thread::get_id();
    std::thread::id threwOn;
    EXPECT_THROW(RunBlocking([&] {
                     threwOn = std::this_thread::get_id();
                     PostToWindow([&] { posted = true; });
                     throw std::runtime_error("camera went away");
                 }),
                 std::runtime_error);
    EXPECT_NE(threwOn, caller);
    EXPECT_TRUE(posted);
    EXPECT_EQ(RunBlocking([] { return 3; }), 3) << "the next wait runs as usual";
}

} // namespace
} // namespace seekmark
