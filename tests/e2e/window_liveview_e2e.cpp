// The live view as the window runs it: the login check, the stream address, and the picture in
// the viewer, against simulated cameras streaming test patterns.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "liveview/Vidrolux.h"
#include "liveview/live_view_addresses.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"

namespace seekmark {
namespace {

using test::RunUntil;

using LiveView = test::WindowE2eTest;

// Every camera in this file starts from these options, and a test overrides single keys, as
// "silent" does with header_version "01".
testnet::CameraOptions StreamingCamera(const std::string& address, const char* title) {
    return testnet::CameraOptions()
        .Address(address)
        .Set("title", title)
        .Set("password", "sorel")
        .Set("info_version", "5A")
        .Set("header_version", "02");
}

TEST_F(LiveView, EachStreamFamilyPlaysOverItsTunnel) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    // The two firmware-5 cameras differ only in appearance3. The cases below show "yes" playing
    // /mpqvga and "no" the /mpeg4 address.
    net.StartCamsim(net.AddCamera(StreamingCamera("10.77.0.51/24", "qvga")
                                      .Set("firmware", "5.2.1")
                                      .Set("appearance3", "yes")));
    net.StartCamsim(net.AddCamera(StreamingCamera("10.77.0.52/24", "mpeg4")
                                      .Set("firmware", "5.2.1")
                                      .Set("appearance3", "no")));
    // Kept in a variable because its journal is searched after the loop for the profile queries.
    const int profiles = net.AddCamera(StreamingCamera("10.77.0.53/24", "profiles")
                                           .Set("firmware", "6.0.1")
                                           .Set("profile1", "yes")
                                           .Set("profile2", "no")
                                           .Set("profile3", "no"));
    net.StartCamsim(profiles);
    // HTTPS on port 40443, a value above 32767, which the case checks comes through unchanged.
    net.StartCamsim(net.AddCamera(StreamingCamera("10.77.0.54/24", "secure")
                                      .Set("firmware", "5.2.1")
                                      .Set("https_enabled", "1")
                                      .Set("https_scheme", "https")
                                      .Set("https_port", "40443")));

    test::WindowOnHost window(net);
    TForm1& form = window.form;
    Ui::TForm1& c = window.c;
    test::RecordingServices& services = window.services;
    form.sbSearchClick();
    ASSERT_EQ(c.lvList->topLevelItemCount(), 4);

    struct Case {
        const char* title;
        const char* url;
        const char* transport;
        int httpsPort;
    };
    const Case cases[] = {
        {"mpeg4", "rtsp://10.77.0.52:554/mpeg4/media.amp?resolution=1024x768", "HTTP", 0},
        {"profiles", "rtsp://10.77.0.53:554/media.amp?streamprofile=profile1", "HTTP", 0},
        {"qvga", "rtsp://10.77.0.51:554/mpqvga", "HTTP", 0},
        {"secure", "rtsp://10.77.0.54:554/mpqvga", "HTTPS", 40443}, // above 32767, unchanged
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        ASSERT_TRUE(test::SelectTitle(c.lvList, QString::fromLatin1(k.title)));
        // Selecting a row resets the connection label, so each camera starts from "Not Connected"
        // even after the previous one played.
        EXPECT_EQ(c.lbConnect->text(), QStringLiteral("Not Connected"));
        // The frame count is taken before linking, so the wait below needs three frames from this
        // camera whatever count the viewer carried over.
        const int framesBefore = c.Cam->FramesShown();
        form.sbLinkClick();
        EXPECT_TRUE(services.boxes.empty());
        EXPECT_EQ(c.Cam->MediaURL(), QString::fromUtf8(k.url));
        EXPECT_EQ(c.Cam->RTSPStream(), QString::fromUtf8(k.transport));
        // A nonzero httpsPort means the tunnel goes over HTTPS on that port; otherwise the plain
        // HTTP port must be 80.
        if (k.httpsPort)
            EXPECT_EQ(c.Cam->HttpsPort(), k.httpsPort);
        else
            EXPECT_EQ(c.Cam->HttpPort(), 80);
        // Waits up to 20000 ms; on timeout the viewer's status text is printed to show where it
        // stopped.
        EXPECT_TRUE(RunUntil([&] { return c.Cam->FramesShown() >= framesBefore + 3; }, 20000))
            << c.Cam->StatusText().toStdString();
        EXPECT_EQ(c.lbConnect->text(), QStringLiteral("Success"));
        EXPECT_TRUE(form.CamIsConnected());
    }
    c.Cam->Stop();

    // Firmware 6 with only profile 1 on: profiles 9 down to 1 were each asked for.
    int profileQueries = 0;
    // Counts the HTTP requests for Image.I0.Appearance in the profiles camera's journal, one for
    // each profile asked about, 9 in all.
    for (const std::string& line : net.JournalLines(profiles))
        if (line.find("Image.I0.Appearance") != std::string::npos &&
            line.find("\"http\"") != std::string::npos)
            ++profileQueries;
    EXPECT_EQ(profileQueries, 9);
}

TEST_F(LiveView, RefusedUnreachableAndLinkLocalCameras) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    // Its password differs from "sorel", which the other cameras share, so the login check
    // refuses.
    net.StartCamsim(net.AddCamera(StreamingCamera("10.77.0.61/24", "guarded")
                                      .Set("password", "another")
                                      .Set("firmware", "5.2.1")));
    // Ignores echo requests, so the window cannot reach it and reports a connection failure rather
    // than a password problem.
    const int silent =
        net.AddCamera(StreamingCamera("10.77.0.62/24", "silent").Set("header_version", "01"));
    net.SetIcmpEchoIgnored(silent, true);
    net.StartCamsim(silent);
    // Answers only on its link-local address, reached through the host's temporary one.
    net.StartCamsim(net.AddCamera(StreamingCamera("192.168.60.5/24", "linklocal")
                                      .LinkLocal("169.254.60.5")
                                      .Set("firmware", "5.2.1")));

    test::WindowOnHost window(net);
    TForm1& form = window.form;
    Ui::TForm1& c = window.c;
    test::RecordingServices& services = window.services;
    // show() is needed for isVisible and focusWidget to report real state in the checks below.
    form.show();
    form.Timer1().stop();
    form.sbSearchClick();
    ASSERT_EQ(c.lvList->topLevelItemCount(), 3);

    ASSERT_TRUE(test::SelectTitle(c.lvList, QStringLiteral("guarded")));
    form.sbLinkClick();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("Password is incorrect"));
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("Unauthorized"));
    // After the refusal the focus is in the password field with all of its text selected, ready to
    // be retyped.
    EXPECT_EQ(form.focusWidget(), c.edPass);
    EXPECT_EQ(c.edPass->selectedText(), c.edPass->text());
    EXPECT_TRUE(c.Cam->MediaURL().isEmpty()) << "the viewer keeps its previous address";
    EXPECT_FALSE(c.Panel1->isVisible());

    services.boxes.clear();
    ASSERT_TRUE(test::SelectTitle(c.lvList, QStringLiteral("silent")));
    // The echo-ignoring camera yields "Connect fail!" under the title "Network".
    form.sbLinkClick();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("Connect fail!"));
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("Network"));

    services.boxes.clear();
    ASSERT_TRUE(test::SelectTitle(c.lvList, QStringLiteral("linklocal")));
    form.sbLinkClick();
    // The link-local warning is shown once, and the stream still starts on the link-local address.
    ASSERT_EQ(services.boxes.size(), 1u) << "the link-local warning, once";
    EXPECT_EQ(services.boxes[0].text, QString::fromLatin1(kLinkLocalWarning));
    EXPECT_EQ(c.Cam->MediaURL(), QStringLiteral("rtsp://169.254.60.5:554/mpqvga"));
    EXPECT_TRUE(RunUntil([&] { return c.Cam->FramesShown() >= 3; }, 20000))
        << c.Cam->StatusText().toStdString();

    // Stopping while the picture runs returns at once and nothing arrives afterwards.
    QElapsedTimer clock;
    clock.start();
    c.Cam->Stop();
    // 2000 ms is only a bound that separates a hang from a return.
    EXPECT_LT(clock.elapsed(), 2000) << "a hang, not a figure: the benchmark measures Stop";
    const int frames = c.Cam->FramesShown();
    // The predicate never holds, so this just runs the event loop for 500 ms, giving any late
    // frame the chance to be counted.
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(c.Cam->FramesShown(), frames);
}

TEST_F(LiveView, ACameraWithoutAStreamShowsFail) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    // The camera passes the login check but serves no stream, neither tunnelled nor plain.
    net.StartCamsim(net.AddCamera(
        StreamingCamera("10.77.0.71/24", "mute").Set("firmware", "5.2.1").Set("rtsp_port", "0")));
    test::WindowOnHost window(net);
    TForm1& form = window.form;
    Ui::TForm1& c = window.c;
    test::RecordingServices& services = window.services;
    form.sbSearchClick();
    ASSERT_EQ(c.lvList->topLevelItemCount(), 1);
    form.sbLinkClick();
    // The stream address is set even though the camera serves no stream. The viewer then fails on
    // its own.
    EXPECT_EQ(c.Cam->MediaURL(), QStringLiteral("rtsp://10.77.0.71:554/mpqvga"));
    EXPECT_TRUE(services.boxes.empty()) << "the viewer, not a message box, tells the outcome";
    // Only the label reports the failure, within 20000 ms, and no frame is ever shown.
    EXPECT_TRUE(RunUntil([&] { return c.lbConnect->text() == QStringLiteral("Fail"); }, 20000));
    EXPECT_EQ(c.Cam->FramesShown(), 0);
    EXPECT_FALSE(form.CamIsConnected());
}

} // namespace
} // namespace seekmark
