// The window's look and its page and button states around a search.

#include <QHeaderView>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"

namespace seekmark {
namespace {

TEST(WindowStates, WhileSearchingOnlyTheListIsUsable) {
    if (!test::g_isolatedNetwork)
        GTEST_SKIP() << "needs a network namespace of its own: the search broadcasts";
    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    form.show();
    form.Timer1().stop(); // this test runs the search itself

    // One snapshot of the window, taken at each pause inside the search.
    struct Seen {
        bool anyButton;
        bool list;
        bool headers;
        bool progress;
        QString caption;
    };
    std::vector<Seen> seen;
    // This replaces the recording sleep that services installed, so every pause the search makes
    // becomes a snapshot point rather than an entry in services.sleeps. The services destructor
    // still restores the real sleep afterwards.
    Services().sleep = [&](int) {
        bool anyButton = false;
        // The button flag is true if even one of the five command buttons is enabled, so a single
        // enabled button fails the check below.
        for (QWidget* b : {static_cast<QWidget*>(c.sbSearch), static_cast<QWidget*>(c.sbLink),
                           static_cast<QWidget*>(c.sbLAN), static_cast<QWidget*>(c.sbWireless),
                           static_cast<QWidget*>(c.sbExit)})
            anyButton = anyButton || b->isEnabled();
        seen.push_back({anyButton, c.lvList->isEnabled(), c.lvList->header()->sectionsClickable(),
                        c.Panel1->isVisible(), c.Label30->text()});
    };
    {
        // The scope ends before the idle checks further down, so those checks see the window after
        // the operation has finished.
        const OperationScope operation;
        form.RunSearch(2); // two pauses inside the search, where we look
    }

    // Exactly one snapshot per pause: with a different count, the per-snapshot checks would not
    // cover the two moments requested.
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.anyButton);
        EXPECT_TRUE(s.list);
        EXPECT_FALSE(s.headers);
        EXPECT_TRUE(s.progress);
        EXPECT_EQ(s.caption, QStringLiteral("Searching..."));
    }
    // Idle without cameras.
    EXPECT_EQ(c.pgPages->currentWidget(), c.gbInformation);
    // After the search, with no camera found, Search and Exit are enabled again and the progress
    // panel is hidden.
    EXPECT_TRUE(c.sbSearch->isEnabled());
    EXPECT_TRUE(c.sbExit->isEnabled());
    EXPECT_FALSE(c.Panel1->isVisible());
}

TEST(WindowStates, LayoutPlacesEveryPartInsideTheWindow) {
    test::RecordingServices services;
    // The window is not shown yet. Size, cursor, tooltip and page geometry are fixed by
    // construction, so they are checked here.
    TForm1 form;
    Ui::TForm1& c = form.Components();
    EXPECT_EQ(form.size(), QSize(652, 443));
    EXPECT_EQ(c.sbSearch->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(c.lvList->toolTip(), QStringLiteral("Double click to link to the selected device."));

    // The count label must show its whole text, even for the largest table, inside the window.
    c.lbCount->setText(QStringLiteral("256/256"));
    const QRect count = c.lbCount->geometry();
    // QRect::right() is left + width - 1, so the label's last pixel column must be at most
    // form.width() - 1.
    EXPECT_LE(count.right(), form.width() - 1);
    EXPECT_GE(c.lbCount->contentsRect().width(),
              c.lbCount->fontMetrics().horizontalAdvance(c.lbCount->text()));
    // Right alignment keeps the count against the label's right edge however long the text grows.
    EXPECT_TRUE(c.lbCount->alignment() & Qt::AlignRight);

    // Every page is the same stack: only the one in front is part of the tab order.
    for (QWidget* page : {static_cast<QWidget*>(c.gbLAN), static_cast<QWidget*>(c.gbUser),
                          static_cast<QWidget*>(c.gbWireless), static_cast<QWidget*>(c.gbWLAN),
                          static_cast<QWidget*>(c.gbWLAN3)}) {
        // Every page is a direct child of pgPages, which pages through them by current widget, and
        // every page has the same size.
        EXPECT_EQ(page->parentWidget(), c.pgPages) << page->objectName().toStdString();
        EXPECT_EQ(page->size(), QSize(286, 213));
    }
    form.BringToFront(c.gbLAN);
    EXPECT_EQ(c.pgPages->currentWidget(), c.gbLAN);
    // isVisible() is false for any widget in a window that has not been shown, so the window must
    // be shown before the visibility of the pages means anything.
    form.show();
    EXPECT_FALSE(c.gbInformation->isVisible());
    EXPECT_TRUE(c.gbLAN->isVisible());
}

TEST(WindowStates, PictureButtonsAreNamedForScreenReaders) {
    test::RecordingServices services;
    TForm1 form;
    Ui::TForm1& c = form.Components();
    for (QWidget* w : {static_cast<QWidget*>(c.sbSearch), static_cast<QWidget*>(c.sbLink),
                       static_cast<QWidget*>(c.sbLAN), static_cast<QWidget*>(c.sbWireless),
                       static_cast<QWidget*>(c.sbExit), static_cast<QWidget*>(c.edPass),
                       static_cast<QWidget*>(c.edUserName)})
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    // The address boxes are reached through the form itself, not through Components().
    EXPECT_EQ(form.ipIP->accessibleName(), QStringLiteral("IP Address"));
    EXPECT_EQ(form.ipDNS2->accessibleName(), QStringLiteral("Secondary DNS"));
}

} // namespace
} // namespace seekmark
