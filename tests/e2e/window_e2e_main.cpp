// Entry point of the end-to-end window tests: one offscreen QApplication; each test moves the
// main (user-interface) thread into the host namespace of its own test network and back.
#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
