#pragma once
// What the window tests share: recording stand-ins for the host services and for message boxes.

#include <QMessageBox>
#include <QString>
#include <string>
#include <vector>

namespace seekmark::test {

// True when the test process runs in a network namespace of its own (set by main).
inline bool g_isolatedNetwork = false;

struct RecordedBox {
    QString text;
    QString title;
    QMessageBox::Icon icon;
};

// Puts recording stand-ins in place of the host services and the message boxes for the life of
// the object, and restores the real ones afterwards.
class RecordingServices {
public:
    RecordingServices();
    ~RecordingServices();
    RecordingServices(const RecordingServices&) = delete;
    RecordingServices& operator=(const RecordingServices&) = delete;

    std::vector<std::string> calls; // "firewall <path> <rule>", "prepareAlias", ...
    std::vector<RecordedBox> boxes;
    std::string localAddress = "10.77.0.1";
    std::vector<int> sleeps;
    std::vector<std::string> openedUrls;
    bool browserOpens = true; // what the desktop answers a hand-off of an address
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

} // namespace seekmark::test
