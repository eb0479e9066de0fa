// Entry point of the end-to-end window tests: one offscreen QApplication; each test moves the
// main (user-interface) thread into the host namespace of its own test network and back.
#include <QApplication>
#include <QtGlobal>

#include <dirent.h>
#include <time.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "liveview/Vidrolux.h"

namespace {

int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return count;
}

// The sanitizer's leak check at exit stops every thread of the process first; a thread that is
// still on its way out then (one the application's or a static's destructor has just ended or
// joined: the kernel lists it until its exit is complete) makes the check itself fail now and
// then ("Tracer caught signal 11"), after every test passed. Run after those destructors and
// before the check, this waits until no thread has ended for a tenth of a second, two seconds
// at most.
void LetEndingThreadsEnd() {
    const timespec tenth{0, 100'000'000};
    int count = ThreadCount();
    for (int waited = 0; waited < 20; ++waited) {
        nanosleep(&tenth, nullptr);
        const int now = ThreadCount();
        if (now == count)
            return;
        count = now;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Registered before any static of the tests is made, so it runs after their destructors.
    std::atexit(LetEndingThreadsEnd);
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The viewer module, as start-up loads it, so that the live view really plays.
    QString error;
    if (!seekmark::LoadViewerModule(QStringLiteral(SEEKMARK_VIEWER_MODULE), &error))
        qFatal("cannot load the viewer module: %s", qPrintable(error));
    return RUN_ALL_TESTS();
}
