// Entry point of the end-to-end window tests: one offscreen QApplication; each test moves the
// main (user-interface) thread into the host namespace of its own test network and back.
#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "liveview/Vidrolux.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The viewer module, as start-up loads it, so that the live view really plays.
    QString error;
    if (!seekmark::LoadViewerModule(QStringLiteral(SEEKMARK_VIEWER_MODULE), &error))
        qFatal("cannot load the viewer module: %s", qPrintable(error));
    return RUN_ALL_TESTS();
}
