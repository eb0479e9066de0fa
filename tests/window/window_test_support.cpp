/*
 * While one of these objects lives, the shared Services() table and the message-box handler point
 * at lambdas that record into its members (calls, sleeps, openedUrls, boxes) and answer from its
 * fields localAddress, browserOpens and answer. The destructor restores the real services and
 * clears the handler; the lambdas capture this, so each test creates one before the window and
 * keeps it until the window is gone.
 */
#include "tests/window/window_test_support.h"

#include "window/AppServices.h"
#include "window/MessageBox.h"

namespace seekmark::test {

RecordingServices::RecordingServices() {
    AppServices& s = Services();
    s.addFirewallException = [this](const std::string& path, const std::string& rule) {
        calls.push_back("firewall " + path + " " + rule);
    };
    s.registerViewer = [this](const std::string&) { calls.push_back("register"); };
    s.unregisterViewer = [this](const std::string&) { calls.push_back("unregister"); };
    s.prepareAutoIpAlias = [this] { calls.push_back("prepareAlias"); };
    s.removeAutoIpAlias = [this] { calls.push_back("removeAlias"); };
    s.getLocalAddress = [this] { return localAddress; };
    s.sleep = [this](int ms) { sleeps.push_back(ms); };
    // The URL is recorded before browserOpens is returned, so a failed open still appears in
    // openedUrls.
    s.openUrl = [this](const std::string& url) {
        openedUrls.push_back(url);
        return browserOpens;
    };
    SetMessageBoxHandler([this](QWidget*, const QString& text, const QString& title,
                                QMessageBox::Icon icon, QMessageBox::StandardButtons) {
        boxes.push_back({text, title, icon});
        return answer;
    });
}

RecordingServices::~RecordingServices() {
    Services() = RealServices();
    SetMessageBoxHandler({});
}

} // namespace seekmark::test
