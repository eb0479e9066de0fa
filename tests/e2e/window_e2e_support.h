#pragma once
// What the end-to-end window tests share.

#include <QTreeWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppServices.h"
#include "discovery/device_table.h"
#include "discovery/discovery_state.h"

namespace seekmark::test {

// Fresh process-wide tables for every test.
class WindowE2eTest : public testing::Test {
protected:
    void SetUp() override {
        TheDeviceTables() = DeviceTables{};
        TheDiscoveryState() = DiscoveryState{};
    }
};

// The real host services (link-local address, local address) in the test's namespace; the
// firewall command, message boxes and browser stay recorded.
inline void UseRealHostServices() {
    const AppServices real = RealServices();
    AppServices& s = Services();
    s.prepareAutoIpAlias = real.prepareAutoIpAlias;
    s.removeAutoIpAlias = real.removeAutoIpAlias;
    s.getLocalAddress = real.getLocalAddress;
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
