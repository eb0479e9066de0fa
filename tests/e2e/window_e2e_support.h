#pragma once
// What the end-to-end window tests share.

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "tests/e2e/testnet.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "window/AppServices.h"

namespace seekmark::test {

// The window's end-to-end tests: each makes its own window, whose camera list starts empty.
class WindowE2eTest : public testing::Test {};

// The real host services (link-local address, local address) in the test's namespace; the
// firewall command, message boxes and browser stay recorded.
inline void UseRealHostServices() {
    const AppServices real = RealServices();
    AppServices& s = Services();
    s.prepareAutoIpAlias = real.prepareAutoIpAlias;
    s.removeAutoIpAlias = real.removeAutoIpAlias;
    s.getLocalAddress = real.getLocalAddress;
}

// The main window on a test network's host: the user-interface thread in the host namespace, the
// real host services there; message boxes, the firewall command and the browser recorded.
struct WindowOnHost {
    explicit WindowOnHost(const testnet::TestNet& net) : inHost(net.HostNamespace()) {}

    testnet::ScopedNamespace inHost; // made first, undone last: the window lives inside it
    RecordingServices services;
    // After the recorders, which it partly replaces; before the window, which uses them.
    struct RealHostServices {
        RealHostServices() { UseRealHostServices(); }
    } realHost;
    TForm1 form;
    Ui::TForm1& c = form.Components();
};

// Lets the window run until `done` or `ms` have passed; whether `done` came.
inline bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

inline std::vector<std::string> Titles(const QTreeWidget* list) {
    std::vector<std::string> titles;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        titles.push_back(list->topLevelItem(i)->text(0).toStdString());
    return titles;
}

// Selects the row whose title is `title`; false when there is none.
inline bool SelectTitle(QTreeWidget* list, const QString& title) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == title) {
            list->setCurrentItem(list->topLevelItem(i));
            return true;
        }
    }
    return false;
}

} // namespace seekmark::test
