// Entry point of the window tests: one QApplication for the whole run, on the offscreen platform
// so the tests need no display and behave the same on every machine.
//
// Creating the main window runs its start-up work, and its first timer tick searches the
// network. The tests replace the host services with recording stand-ins, and on top of that the
// process moves into a network namespace of its own before anything else runs: whatever a test
// sends can only reach that namespace's loopback.
#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>

#include "app/Application.h"
#include "tests/window/window_test_support.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    seekmark::test::g_isolatedNetwork =
        unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
    if (!seekmark::test::g_isolatedNetwork)
        std::fprintf(stderr, "window tests: no network namespace of their own; tests that would "
                             "send are skipped\n");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    seekmark::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
