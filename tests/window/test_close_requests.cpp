// A request to close the window while an operation runs: taken at once and shown, the wait in
// progress given up, and the program ended with what Exit removes removed, rather than once the
// operation is over; a write to a camera, or the link-local address being arranged, finishes first.
//
// The waits are held by the test (the recorded host services block until released), so that the
// order of what happened, not the time it took, tells whether a wait was given up: a wait given
// up is still held when the program ends, one that must finish has ended before.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "widgets/SkinTitleBar.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

// What happened, in order, on the window's thread and on the threads of the waits.
class Journal {
public:
    void Note(const std::string& event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    Events Read() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    // Blocks the calling wait until Release. A request that is never taken would hold it for
    // ever: after a limit far beyond any run it gives up, so that the test fails instead of
    // hanging.
    void WaitForRelease(const std::string& what) {
        std::unique_lock lock(mutex_);
        const bool released = releasedChanged_.wait_for(lock, 60s, [this] { return released_; });
        events_.push_back(what + (released ? " ends" : " was never released"));
    }
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        releasedChanged_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    Events events_;
};

// The window, shown and active, its start-up search not run, the host services recorded and the
// process end recorded in place of ending the test.
struct ClosingWindow {
    ClosingWindow() {
        form.show();
        form.Timer1().stop();
        form.activateWindow();
        windowActive = QTest::qWaitForWindowActive(&form);
        services.calls.clear();
        form.SetProcessEnd([this] {
            journal.Note("end");
            atEnd =
                AtEnd{form.isVisible(), c.Label30->text(), c.pbProgress->value(), services.calls};
            // What a wait that was given up is held by: in the program, the process ends here.
            journal.Release();
        });
    }

    QToolButton* CloseBox() const {
        return c.suiForm1->findChild<QToolButton*>(QStringLiteral("suiForm1Close"));
    }

    // A wait that the test holds: it notes its start, has `request` made on the window's thread
    // while it is held, and ends when released: by the process end, or, with
    // `releaseOnceTaken`, by the window once the request was taken (a wait that must finish).
    std::function<void()> HeldWait(const std::string& what,
                                   std::function<void(ClosingWindow&)> request,
                                   bool releaseOnceTaken) {
        return [this, what, request, releaseOnceTaken] {
            journal.Note(what + " begins");
            PostToWindow([this, request, releaseOnceTaken] {
                request(*this);
                if (releaseOnceTaken)
                    QTimer::singleShot(0, &form, [this] { journal.Release(); });
            });
            journal.WaitForRelease(what);
        };
    }

    struct AtEnd {
        bool windowShown;
        QString caption;
        int progress;
        std::vector<std::string> calls;
    };

    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    bool windowActive = false;
    Journal journal;
    std::optional<AtEnd> atEnd;
};

// The window went and Exit's removals ran before the process end, while the progress panel said
// the request was taken; nothing of the operation came after.
void ExpectEndedAsExitDoes(const ClosingWindow& w) {
    ASSERT_TRUE(w.atEnd.has_value()) << "the program did not end";
    EXPECT_FALSE(w.atEnd->windowShown);
    EXPECT_EQ(w.atEnd->caption.toStdString(), "Closing...");
    const std::vector<std::string> removals{"removeAlias", "unregister"};
    ASSERT_GE(w.atEnd->calls.size(), removals.size());
    EXPECT_EQ(std::vector<std::string>(w.atEnd->calls.end() - 2, w.atEnd->calls.end()), removals)
        << "the link-local address is removed as Exit removes it";
    EXPECT_TRUE(w.services.boxes.empty())
        << "the operation went on to its end: " << w.services.boxes[0].text.toStdString();
    EXPECT_FALSE(OperationRunning());
    EXPECT_FALSE(CloseRequested()) << "a later operation would start closed";
}

void ClickCloseBox(ClosingWindow& w) {
    QTest::mouseClick(w.CloseBox(), Qt::LeftButton);
}

TEST(CloseRequests, EveryWayOfClosingIsTakenAtOnceDuringAWait) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: the WLAN test opens its socket";
    struct Path {
        const char* name;
        std::function<void(ClosingWindow&)> request;
    };
    const Path paths[] = {
        {"the title bar's close box", ClickCloseBox},
        {"Alt+F4",
         [](ClosingWindow& w) { QTest::keyClick(w.c.edPass, Qt::Key_F4, Qt::AltModifier); }},
        {"Ctrl+W",
         [](ClosingWindow& w) { QTest::keyClick(w.c.edPass, Qt::Key_W, Qt::ControlModifier); }},
        {"the window manager's close", [](ClosingWindow& w) { w.form.windowHandle()->close(); }},
        {"Exit", [](ClosingWindow& w) { w.form.sbExitClick(); }},
        {"a termination signal", [](ClosingWindow&) { EXPECT_TRUE(RequestClose()); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        ClosingWindow w;
        ASSERT_TRUE(w.windowActive);
        // The WLAN test's pause before it listens, held.
        Services().sleep = [hold = w.HeldWait("pause", path.request, false)](int) { hold(); };
        w.form.sbTestClick();
        EXPECT_EQ(w.journal.Read(), (Events{"pause begins", "end", "pause ends"}))
            << "the pause was given up: the program ended while it was still held";
        ExpectEndedAsExitDoes(w);
    }
}

TEST(CloseRequests, AWaitIsGivenUpButAWriteOrTheAddressBeingArrangedFinishesFirst) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: the search broadcasts";
    struct Case {
        const char* name;
        std::function<void(ClosingWindow&)> run;
        Events expected;
    };
    const Case cases[] = {
        {"the search, listening",
         [](ClosingWindow& w) {
             // The first tick of the listening moves the bar to 10; the close box is clicked
             // then, four seconds before the listening would end.
             QObject::connect(w.c.pbProgress, &QProgressBar::valueChanged, &w.form,
                              [&w](int value) {
                                  if (value == 10 && !CloseRequested())
                                      ClickCloseBox(w);
                              });
             w.form.sbSearchClick();
             ASSERT_TRUE(w.atEnd.has_value());
             EXPECT_LT(w.atEnd->progress, 45) << "the program ended after the search";
         },
         {"end"}},
        {"the search after a LAN write, in its pause",
         [](ClosingWindow& w) {
             Services().sleep = [hold = w.HeldWait("pause", ClickCloseBox, false)](int) { hold(); };
             const OperationScope operation; // the submission's
             w.form.RunSearch(8000);
         },
         {"pause begins", "end", "pause ends"}},
        {"the search, arranging the link-local address",
         [](ClosingWindow& w) {
             Services().prepareAutoIpAlias = w.HeldWait("arranging", ClickCloseBox, true);
             w.form.sbSearchClick();
         },
         {"arranging begins", "arranging ends", "end"}},
        {"the start-up's wait, arranging the link-local address, its tick meanwhile",
         [](ClosingWindow& w) {
             Services().prepareAutoIpAlias = w.HeldWait(
                 "arranging",
                 [](ClosingWindow& closing) {
                     closing.form.Timer1Timer();
                     ClickCloseBox(closing);
                 },
                 true);
             w.form.Timer1().start();
             w.form.ArrangeAddressDuringWait();
             EXPECT_EQ(w.form.InitialSearchDone(), 1);
         },
         {"arranging begins", "arranging ends", "end"}},
        {"a write to a camera",
         [](ClosingWindow& w) {
             const OperationScope operation;
             RunBlockingToEnd(w.HeldWait("write", ClickCloseBox, true));
         },
         {"write begins", "write ends", "end"}},
        {"a read from a camera",
         [](ClosingWindow& w) {
             const OperationScope operation;
             RunBlocking(w.HeldWait("read", ClickCloseBox, false));
         },
         {"read begins", "end", "read ends"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ClosingWindow w;
        k.run(w);
        EXPECT_EQ(w.journal.Read(), k.expected);
        ExpectEndedAsExitDoes(w);
    }
}

} // namespace
} // namespace seekmark
