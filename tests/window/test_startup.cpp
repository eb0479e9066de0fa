// Start-up and shutdown of the main window with the host services recorded, not performed.

#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "liveview/Vidrolux.h"
#include "platform/SingleInstance.h"
#include "platform/module_loader.h"
#include "platform/runtime_directory.h"
#include "platform/udp_socket.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"

namespace seekmark {
namespace {

const QString kCaptionBase = QStringLiteral("Tarrow Seekmark Version 3.0.0.8826") +
                             QString(37, QLatin1Char(' ')) + QStringLiteral("Interface : ");

TEST(Startup, ConstructionAndFormCreate) {
    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();

    EXPECT_EQ(form.TitleText(), kCaptionBase);
    EXPECT_EQ(form.CaptionBase(), kCaptionBase);
    // The firewall is opened; the link-local address waits for the window's first show, so that
    // the window appears without waiting for its probes.
    ASSERT_EQ(services.calls.size(), 1u);
    EXPECT_EQ(services.calls[0], "firewall " + ProgramPath() + " Orvane II");

    EXPECT_EQ(c.edPass->text(), QStringLiteral("sorel"));
    EXPECT_EQ(c.edPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(c.edPass->maxLength(), 20);
    EXPECT_EQ(c.edUserName->text(), QStringLiteral("admin"));
    EXPECT_FALSE(c.edUserName->isEnabled());
    EXPECT_EQ(c.pgPages->currentWidget(), c.gbInformation);
    EXPECT_EQ(c.lvList->palette().color(QPalette::Base), QColor(13, 92, 171));
    EXPECT_EQ(c.lvWireless->palette().color(QPalette::Base), QColor(13, 92, 171));
    EXPECT_FALSE(c.gbInformation->Picture().isNull());
    EXPECT_FALSE(c.suiImagePanel1->Picture().isNull());
    EXPECT_EQ(form.InitialSearchDone(), 0);
    EXPECT_FALSE(form.Timer1().isActive()) << "the timer starts when the window is shown";
}

TEST(Startup, AddressControlsSitOnTheirPagesWithTheirRanges) {
    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    struct Case {
        IpAddressEdit* control;
        QWidget* page;
        int y;
        // What 255 typed into every field becomes: the range's high bounds.
        quint32 all255;
    };
    const Case cases[] = {
        {form.ipWIP, c.gbWLAN, 55, 0xFEFEFEFE},       {form.ipWMask, c.gbWLAN, 85, 0xFFFFFFFF},
        {form.ipWGateway, c.gbWLAN, 115, 0xFEFEFEFE}, {form.ipIP, c.gbLAN, 45, 0xFEFEFEFE},
        {form.ipMask, c.gbLAN, 75, 0xFFFFFFFF},       {form.ipGateway, c.gbLAN, 105, 0xFEFEFEFE},
        {form.ipDNS1, c.gbLAN, 135, 0xFEFEFEFE},      {form.ipDNS2, c.gbLAN, 165, 0xFEFEFEFE},
    };
    // Types the four texts into the control's fields, as a person would.
    const auto type = [](IpAddressEdit* control, std::array<const char*, 4> texts) {
        for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
            auto* field = control->findChild<QLineEdit*>(QStringLiteral("ipField%1").arg(i));
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(texts[static_cast<std::size_t>(i)]));
        }
    };
    for (const Case& k : cases) {
        ASSERT_NE(k.control, nullptr);
        SCOPED_TRACE(k.control->objectName().toStdString());
        EXPECT_EQ(k.control->parentWidget(), k.page);
        EXPECT_EQ(k.control->geometry(), QRect(120, k.y, 135, 20));
        type(k.control, {"255", "255", "255", "255"});
        EXPECT_EQ(k.control->Address(), k.all255);
        // A camera's value is shown as it is, the ranges notwithstanding.
        k.control->SetAddress(0xFFFFFFFF);
        EXPECT_EQ(k.control->Address(), 0xFFFFFFFFu);
    }
    // The last field of a host address refuses 0 when typed; the DNS fields accept it.
    type(form.ipIP, {"192", "168", "1", "0"});
    EXPECT_EQ(form.ipIP->Address(), 0xC0A80101u);
    type(form.ipDNS1, {"8", "8", "8", "0"});
    EXPECT_EQ(form.ipDNS1->Address(), 0x08080800u);
}

TEST(Startup, ShowingTheWindowDisablesTheButtonsAndStartsTheTimer) {
    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    form.show();
    for (QWidget* b : {static_cast<QWidget*>(c.sbSearch), static_cast<QWidget*>(c.sbLink),
                       static_cast<QWidget*>(c.sbLAN), static_cast<QWidget*>(c.sbWireless),
                       static_cast<QWidget*>(c.sbExit)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(form.Timer1().isActive());
    EXPECT_EQ(form.Timer1().interval(), 1000);
    EXPECT_TRUE(c.Panel1->isVisible());
}

TEST(Startup, FirstTickSearchesOnceAndShowsTheOutcome) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: the search broadcasts";
    test::RecordingServices services;
    services.localAddress = ""; // a host without any IPv4 address
    TForm1 form;
    Ui::TForm1& c = form.Components();
    form.show();
    services.calls.clear();

    form.Timer1Timer();
    EXPECT_EQ(form.InitialSearchDone(), 1);
    EXPECT_FALSE(form.Timer1().isActive());
    EXPECT_EQ(form.TitleText(), kCaptionBase + QStringLiteral("N/A"));
    EXPECT_EQ(services.calls, std::vector<std::string>{"prepareAlias"});
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("No camera found"));
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("Orvane II"));
    EXPECT_EQ(services.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(c.lbCount->text(), QStringLiteral("0/0"));
    EXPECT_EQ(c.pbProgress->value(), 45);
    EXPECT_FALSE(c.Panel1->isVisible());
    EXPECT_TRUE(c.sbSearch->isEnabled());
    EXPECT_TRUE(c.sbExit->isEnabled());
    EXPECT_FALSE(c.sbLink->isEnabled());
    EXPECT_FALSE(c.sbLAN->isEnabled());
    EXPECT_FALSE(c.sbWireless->isEnabled());
    EXPECT_EQ(form.Cameras().Tables().DeviceCount, 0);

    // Later ticks belong to other work: they never search again.
    form.Timer1Timer();
    EXPECT_EQ(services.boxes.size(), 1u);
}

// What happened, in order, on the window's thread and on the threads of the waits.
class StartupJournal {
public:
    void Note(const std::string& event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> Read() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Lets the window's events run until `done`; a bound far beyond any run keeps a test that fails
// from hanging.
bool RunEventsUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Showing the window arranges the link-local address off the window's thread during the timer's
// first wait; the first search, on the tick, sets up its socket (and so sends) only once the
// address is in place: at once when that step has ended, after it when the tick comes while it
// runs. The search makes sure of the address again (in place: nothing to do), never while the
// first step still runs, and the tick searches once.
TEST(Startup, TheAddressIsArrangedDuringTheFirstWaitAndTheFirstSearchSendsAfterIt) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: the search broadcasts";
    struct Case {
        const char* name;
        bool tickDuringStep;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the step ended before the tick",
         false,
         {"arranging begins", "arranging ends", "tick", "arranging begins", "arranging ends",
          "socket bound"}},
        {"the tick came while the step ran",
         true,
         {"arranging begins", "tick", "arranging ends", "arranging begins", "arranging ends",
          "socket bound"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::RecordingServices services;
        TForm1 form;
        StartupJournal journal;
        int arranged = 0; // the calls begun; the waits run one at a time, on their own threads
        Services().prepareAutoIpAlias = [&] {
            journal.Note("arranging begins");
            if (k.tickDuringStep && arranged++ == 0) {
                std::promise<void> ticked;
                PostToWindow([&] {
                    journal.Note("tick");
                    form.Timer1Timer();
                    ticked.set_value();
                });
                ticked.get_future().wait_for(std::chrono::seconds(60));
            }
            journal.Note("arranging ends");
        };
        Services().bindDiscoverySocket = [&](UdpSocket& socket) {
            journal.Note("socket bound");
            return socket.Bind(0);
        };
        // The tick is given by the test, not by the clock.
        form.Timer1().setInterval(3600 * 1000);
        form.show();
        if (!k.tickDuringStep) {
            ASSERT_TRUE(RunEventsUntil([&] {
                return !journal.Read().empty() && !OperationRunning();
            })) << "showing the window did not arrange the address";
            EXPECT_EQ(form.InitialSearchDone(), 0) << "the step does not search";
            EXPECT_TRUE(services.boxes.empty());
            journal.Note("tick");
            form.Timer1Timer();
        }
        ASSERT_TRUE(
            RunEventsUntil([&] { return form.InitialSearchDone() == 1 && !OperationRunning(); }));
        EXPECT_EQ(journal.Read(), k.expected);
        ASSERT_EQ(services.boxes.size(), 1u) << "the tick searches once";
        EXPECT_EQ(services.boxes[0].text, QStringLiteral("No camera found"));
        EXPECT_FALSE(form.Timer1().isActive());
    }
}

TEST(Startup, ShutdownRemovesTheAliasThenUnregisters) {
    test::RecordingServices services;
    {
        TForm1 form;
        form.show();
        services.calls.clear();
        form.sbExitClick();
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(services.calls, (std::vector<std::string>{"removeAlias", "unregister"}));
}

TEST(Startup, MissingFilesAreReportedControlFileFirst) {
    struct Case {
        bool viewer;
        bool manifest;
        const char* message;
    };
    const Case cases[] = {
        {true, true, nullptr},
        {false, true, "Can not find Vidro.ocx"},
        {false, false, "Can not find Vidro.ocx"},
        {true, false, "Can not find Seekmark.exe.manifest"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.viewer << k.manifest);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString base = dir.path() + QLatin1Char('/');
        if (k.viewer)
            QFile(base + QStringLiteral("Vidro.ocx")).open(QIODevice::WriteOnly);
        if (k.manifest)
            QFile(base + QStringLiteral("Seekmark.exe.manifest")).open(QIODevice::WriteOnly);
        const auto message = MissingFileMessage(base);
        EXPECT_EQ(message.has_value(), k.message != nullptr);
        if (message && k.message) {
            EXPECT_EQ(*message, QString::fromUtf8(k.message));
        }
    }
}

TEST(SingleInstance, ASecondStartAsksTheFirstToRaise) {
    const QString key = QStringLiteral("SeekmarkTest-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(key);
    ASSERT_TRUE(first.TryAcquire());
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

    SingleInstance second(key);
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(second.AskRunningInstanceToRaise());
    EXPECT_TRUE(raised.wait(3000));
    EXPECT_EQ(raised.count(), 1);
}

// Where the session has no runtime folder and another user took the name in the temporary
// folder, a second start still finds the first (both use the folder in the home), and no start
// leaves a folder of its own in the temporary folder.
TEST(SingleInstance, WithTheTemporaryNameTakenASecondStartStillFindsTheFirst) {
    const std::string userRun = "/run/user/" + std::to_string(getuid());
    if (IsPrivateDirectory(userRun, getuid()))
        GTEST_SKIP() << userRun << " is this user's: the temporary folder is never reached";
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("seekmark-instance-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "tmp");
    std::filesystem::create_directories(root / "home");
    std::filesystem::permissions(root / "tmp", std::filesystem::perms(01777));
    std::filesystem::permissions(root / "home", std::filesystem::perms(0755));
    const std::filesystem::path taken = root / "tmp" / ("seekmark-" + std::to_string(getuid()));
    std::filesystem::create_directory(taken);
    std::filesystem::permissions(taken, std::filesystem::perms(0777)); // open to everyone
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    const auto xdg = saved("XDG_RUNTIME_DIR"), tmp = saved("TMPDIR"), home = saved("HOME");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    {
        const QString key =
            QStringLiteral("SeekmarkTaken-%1").arg(QCoreApplication::applicationPid());
        SingleInstance first(key);
        EXPECT_TRUE(first.TryAcquire());
        SingleInstance second(key);
        EXPECT_FALSE(second.TryAcquire()) << "two instances at once";
    }
    restore("XDG_RUNTIME_DIR", xdg);
    restore("TMPDIR", tmp);
    restore("HOME", home);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(root / "tmp"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{taken.filename().string()}) << "a folder left behind";
    std::filesystem::remove_all(root);
}

TEST(Viewer, ModuleLoadsAndReportsPlayOutcomes) {
    // The window's widget is made before start-up starts loading the module, and takes the
    // module when first used.
    TVidrolux cam;
    EXPECT_EQ(cam.AccessibleState(), QStringLiteral("Stopped"));
    StartLoadingViewerModule(QStringLiteral(SEEKMARK_VIEWER_MODULE));
    QString error;
    ASSERT_NE(LoadedViewerApi(&error), nullptr) << error.toStdString();
    QSignalSpy errors(&cam, &TVidrolux::OnError);
    cam.SetMediaURL(QString());
    cam.Play();
    ASSERT_TRUE(errors.wait(2000)) << "an empty address plays nothing and says so";
    const QString message = errors.takeFirst().at(0).toString();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_NE(message, QStringLiteral("Live view unavailable"));
    cam.Stop();
}

} // namespace
} // namespace seekmark

namespace seekmark {
namespace {

// Throws from its event handler, as a handler of the window might.
class Thrower : public QObject {
public:
    bool throwKnown = true;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (throwKnown)
            throw std::runtime_error("the camera table is full");
        throw 42;
    }
};

TEST(Startup, AnEscapingExceptionIsShownInAMessageBox) {
    ASSERT_NE(dynamic_cast<Application*>(QCoreApplication::instance()), nullptr);
    test::RecordingServices services;
    Thrower thrower;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    thrower.throwKnown = false;
    QCoreApplication::sendEvent(&thrower, &event);
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("the camera table is full"));
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("Tarrow Seekmark"));
    EXPECT_EQ(services.boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(services.boxes[1].text.isEmpty()) << "an exception of no known kind has no text";

    // The program then ends: the application was told to leave its event loop, so a loop
    // started now returns at once instead of running.
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), -1);
    // Running the application's own loop once clears that again for the tests that follow.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace
} // namespace seekmark
