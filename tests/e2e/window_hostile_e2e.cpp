// The hostile-camera matrix: every flow of the window (search, live view, browser hand-off, the
// LAN wizard and submission, the wireless pages) run against simulated cameras that misbehave in
// every way camsim can: silent, slow, web servers that never answer, never close or never stop,
// malformed, short, repeated and wrong-magic discovery replies, and markup in every text a
// camera sends. For each flow it checks the outcome the user gets, that the flow ends within a
// bound derived from the product's own waits (a limit against hangs, not a speed figure), that
// the window's event loop kept running throughout, and that camera text reaches widgets as the
// literal text. A crash or a sanitizer report ends the binary, which fails the test.
//
// Cameras that share a network share one window, so that the matrix runs in minutes: one test
// per network, one table row per camera.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "camhttp/camera_get.h"
#include "discovery/device_table.h"
#include "discovery/list_compare.h"
#include "liveview/Vidrolux.h"
#include "platform/https_request.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"
#include "wireless/Unit2.h"

namespace seekmark {
namespace {

using testnet::CameraOptions;
using testnet::JsonField;
using Settings = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------------------------------------
// Bounds. Each flow is allowed the product's own waits for the exchanges it can make before it
// ends, plus room for echo probes, scheduling and the sanitizers.

constexpr qint64 kSlackMs = 10000;
// The search listens for five whole seconds, which can start just before a second turns; the
// link-local address is arranged before it.
constexpr qint64 kSearchBoundMs = 6000 + kSlackMs;
// The event loop may stand still this long at most while a flow runs. Blocking waits run off the
// window's thread; one that ran on it against a web server that never answers would stand still
// for at least the product's shortest wait for an answer (kBasicWaitMs, 5 s). The bound stays
// below that and far above what a loaded two-core machine under the sanitizers stalls for (over
// 1.5 s was seen). The gaps themselves are figures, printed in the matrix's report.
constexpr qint64 kLongestGapMs = kBasicWaitMs - 1000;
// How long the picture may take to come up before the live view counts as failed.
constexpr int kPictureWaitMs = 20000;

// The longest one camera exchange can take, by what the camera's web server does.
enum class Web {
    Healthy,      // answers at once (or, when slow, within its pauses)
    NeverAnswers, // reads the request and never replies
    KeepsOpen,    // replies and never closes
    Endless,      // replies with a body that never ends
};

qint64 ExchangeBoundMs(Web web, bool https) {
    if (https)
        return web == Web::Healthy ? 5000 : kHttpsTotalTimeoutMs;
    switch (web) {
    case Web::Healthy:
        return 5000;
    case Web::NeverAnswers:
    case Web::KeepsOpen:
        return kConnectTimeoutMs + kDigestWaitMs;
    case Web::Endless:
        return kReplyTimeLimitMs;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Outcomes, as the user sees them.

enum class Live {
    Plays,       // no message; the viewer reports its stream up
    ConnectFail, // "Connect fail!" and nothing handed to the viewer
    ViewerFails, // the login check passes, the viewer reports "Fail"
};

enum class Wireless {
    FormAndSummary, // survey and settings in the form, interface page, summary dialog
    ConnectFail,    // "Connect fail" and back to the device list
    NotOffered,     // the camera does not announce a wireless feature: the button is off
};

enum class Lan {
    Moved,      // the camera took the new address and the follow-up search lists it there
    MovedQuiet, // the camera took it; its replies carry no address to list
};

enum Flow : unsigned {
    kLiveFlow = 1,
    kBrowserFlow = 2,
    kWirelessFlow = 4,
    kLanFlow = 8,
    kAllFlows = 15,
};

struct Camera {
    const char* name; // the row's name; the camera's title unless the settings say otherwise
    Settings settings;
    bool slow = false; // camsim paused most of the time
    Web web = Web::Healthy;
    bool https = false;
    // What the window shows and does.
    bool listed = true;
    const char* title = nullptr; // the list's title; nullptr: `name`
    const char* model = nullptr; // the information panel's model; nullptr: not checked
    Live live = Live::Plays;
    Wireless wireless = Wireless::FormAndSummary;
    Lan lan = Lan::Moved;
    // The survey rows and the texts of the wireless form, when they are not the usual ones.
    const char* ssid = "Old Net";
    const char* wpaKey = nullptr; // nullptr: the form stays on WEP with its key
    std::vector<std::vector<const char*>> survey;
    // The survey reply is no survey at all (an endless stream of parameters): no rows.
    bool noSurvey = false;
    // The flows run against this camera, when not all of them.
    unsigned flows = kAllFlows;
    // The first WEP key as the camera stores it, shown when the user picks that key.
    const char* wepKey1 = nullptr;
};

// A wireless camera of the usual kind: two networks in its survey, on WEP with a valid key.
Settings WirelessSettings() {
    return {
        {"password", "sorel"},
        {"firmware", "5.2.1"},
        {"header_version", "02"}, // the firmware that offers wireless settings
        {"wireless", "yes"},
        {"survey_network", "00:11:22:33:44:55|Home Net|Infrastructure|6|WPA2-PSK|80|WPA2PSK|AES"},
        {"survey_network", "66:77:88:99:AA:BB|Cafe|Ad-Hoc|11|WEP|35||"},
        {"param.Network.Wireless.ESSID", "Old Net"},
        {"param.Network.Wireless.Mode", "ad-hoc"},
        {"param.Network.Wireless.Channel", "6"},
        {"param.Network.Wireless.SecurityMode", "wep"},
        {"param.Network.Wireless.WEP.ActiveKey", "3"},
        {"param.Network.Wireless.WEP.Key3", "0123456789"},
        {"param.Network.Interface.I1.Link.BootProto", "dhcp"},
        {"param.Network.InterfaceSelectMode", "auto"},
    };
}

const std::vector<std::vector<const char*>> kUsualSurvey = {
    {"00:11:22:33:44:55", "Home Net", "Infrastructure", "6", "WPA2-PSK", "80", "WPA2PSK", "AES"},
    {"66:77:88:99:AA:BB", "Cafe", "Ad-Hoc", "11", "WEP", "35", "", ""},
};

// Markup a camera could use to restyle a label, or, as <img src=/dev/zero>, to make a rich-text
// label read without end. Each fits the field it is sent in.
constexpr const char* kMarkupTitle = "<img src=/dev/zero>";
constexpr const char* kMarkupModel = "<b>M</b><img src=/dev/zero>";
constexpr const char* kMarkupSsid = "<b>Net</b><img src=/dev/zero>";
constexpr const char* kMarkupWpaKey = "<img src=/dev/zero>";
constexpr const char* kMarkupWepKey = "<b>key</b>";

// Markup in every survey column, each as long as the column the window keeps.
const std::vector<std::vector<const char*>> kMarkupSurvey = {
    {"<b>00:11</b>", "<img src=/dev/zero>", "<i>Infra</i>", "<u>6</u>", "<s>WPA</s>", "<h1>8</h1>",
     "<b>WPA</b>", "<i>AES</i>"},
    {"&lt;", "&amp;", "<br>", "<hr>", "<p>WEP</p>", "<tt>1</tt>", "<q>", "<em>"},
};

Settings MarkupSettings() {
    Settings s = WirelessSettings();
    s.erase(std::remove_if(s.begin(), s.end(),
                           [](const auto& kv) {
                               return kv.first == "survey_network" ||
                                      kv.first.starts_with("param.Network.Wireless.");
                           }),
            s.end());
    const Settings markup = {
        {"title", kMarkupTitle},
        {"model", kMarkupModel},
        {"aux_text", "<a href=x>aux</a>"},
        {"param.Network.Wireless.ESSID", kMarkupSsid},
        {"param.Network.Wireless.BSSID", "<u>aa:bb</u>"},
        {"param.Network.Wireless.Mode", "managed"},
        {"param.Network.Wireless.Channel", "auto"},
        {"param.Network.Wireless.SecurityMode", "wpa-psk"},
        {"param.Network.Wireless.W0.Key", kMarkupWpaKey},
        {"param.Network.Wireless.W0.Method", "<i>PSK</i>"},
        {"param.Network.Wireless.WEP.Key1", kMarkupWepKey},
    };
    s.insert(s.end(), markup.begin(), markup.end());
    for (const auto& row : kMarkupSurvey) {
        std::string line;
        for (const char* field : row)
            line += (line.empty() ? "" : "|") + std::string(field);
        s.emplace_back("survey_network", line);
    }
    return s;
}

Settings With(Settings base, const Settings& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// ---------------------------------------------------------------------------------------------
// Watching a flow.

struct Measured {
    qint64 elapsedMs = 0;
    qint64 longestGapMs = 0; // the longest the window's event loop stood still
};

// Runs `flow` with a timer ticking every 100 ms on the window's thread: the ticks arrive only
// while the event loop runs, so the longest gap between them (and to the flow's start and end)
// is the longest the window could not repaint.
Measured Watch(const std::function<void()>& flow) {
    QTimer ticker;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.start(100);
    clock.start();
    flow();
    const qint64 end = clock.elapsed();
    ticker.stop();
    return {end, std::max(longest, end - last)};
}

bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// Stops a camera's simulator for most of each second, so that everything it serves (discovery
// replies, web pages, streams) comes late, while its kernel still answers ARP and echo at once.
class SlowCamera {
public:
    explicit SlowCamera(pid_t pid) : pid_(pid) {
        worker_ = std::thread([this] {
            while (!stop_) {
                ::kill(pid_, SIGSTOP);
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                ::kill(pid_, SIGCONT);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
    }
    ~SlowCamera() {
        stop_ = true;
        worker_.join();
        ::kill(pid_, SIGCONT);
    }
    SlowCamera(const SlowCamera&) = delete;
    SlowCamera& operator=(const SlowCamera&) = delete;

private:
    pid_t pid_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// ---------------------------------------------------------------------------------------------
// The network and the window.

std::string MacOf(int index) {
    char text[18];
    std::snprintf(text, sizeof text, "02:53:4d:77:00:%02x", index + 1);
    return text;
}

// As the list shows it.
QString ListMac(int index) {
    return QString::fromStdString(MacOf(index))
        .toUpper()
        .replace(QLatin1Char(':'), QLatin1Char('-'));
}

std::string AddressOf(int index) {
    return "10.77.0." + std::to_string(20 + index);
}

std::string NewAddressOf(int index) {
    return "10.77.0." + std::to_string(120 + index);
}

QTreeWidgetItem* RowOf(QTreeWidget* list, int index) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(kMacColumn) == ListMac(index))
            return list->topLevelItem(i);
    return nullptr;
}

quint32 Control(const std::string& dotted) {
    return Ipv4ToHostValue(*ParseIpv4(dotted));
}

// Every label of every window that shows `literal` shows it as plain text, and no label shows
// a camera's markup any other way.
void ExpectPlainLabels(const std::vector<const char*>& literals) {
    for (QWidget* widget : QApplication::allWidgets()) {
        const auto* label = qobject_cast<QLabel*>(widget);
        if (label == nullptr)
            continue;
        for (const char* literal : literals) {
            if (label->text().contains(QString::fromLatin1(literal)))
                EXPECT_EQ(label->textFormat(), Qt::PlainText)
                    << label->objectName().toStdString() << " shows " << literal;
        }
        if (label->text().contains(QLatin1Char('<')))
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

class Matrix : public test::WindowE2eTest {
protected:
    // One line of the matrix's report per flow, printed at the end of the test.
    void Report(const Camera& camera, const char* flow, const std::string& outcome,
                const Measured& m) {
        char line[200];
        std::snprintf(line, sizeof line, "  %-12s %-16s %-34s %6lld ms  gap %5lld ms", camera.name,
                      flow, outcome.c_str(), static_cast<long long>(m.elapsedMs),
                      static_cast<long long>(m.longestGapMs));
        report_.emplace_back(line);
    }
    void PrintReport() const {
        std::printf("[matrix]\n");
        for (const std::string& line : report_)
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    void TearDown() override {
        TfmWLAN::SetShowHandler({});
        test::WindowE2eTest::TearDown();
    }

    // Checks the common part of every flow: within its bound, the window's loop running.
    static void ExpectBounded(const Measured& m, qint64 boundMs) {
        EXPECT_LT(m.elapsedMs, boundMs) << "the flow must end within the product's waits";
        EXPECT_LT(m.longestGapMs, kLongestGapMs) << "the window stood still";
    }

    void RunMatrix(const std::vector<Camera>& cameras);

private:
    void RunFlows(test::WindowOnHost& w, testnet::TestNet& net, int cam, int index,
                  const Camera& k);
    std::vector<std::string> report_;
};

void Matrix::RunMatrix(const std::vector<Camera>& cameras) {
    testnet::TestNet net;
    std::vector<int> cams;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const int index = static_cast<int>(i);
        CameraOptions options = CameraOptions().Address(AddressOf(index) + "/24").Mac(MacOf(index));
        options.Set("title", cameras[i].name);
        for (const auto& [key, value] : cameras[i].settings)
            options.Set(key, value);
        cams.push_back(net.AddCamera(options));
        net.StartCamsim(cams.back());
    }
    // Paused only once every simulator is up; resumed before the network goes.
    std::vector<std::unique_ptr<SlowCamera>> slow;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        if (cameras[i].slow)
            slow.push_back(std::make_unique<SlowCamera>(net.CamsimPid(cams[i])));

    test::WindowOnHost w(net);
    w.form.show();
    w.form.Timer1().stop(); // the start-up search would run inside the flows' event loops

    const Measured search = Watch([&] { w.form.sbSearchClick(); });
    ExpectBounded(search, kSearchBoundMs);
    EXPECT_TRUE(w.services.boxes.empty());
    int listed = 0;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const Camera& k = cameras[i];
        SCOPED_TRACE(k.name);
        QTreeWidgetItem* row = RowOf(w.c.lvList, static_cast<int>(i));
        EXPECT_EQ(row != nullptr, k.listed);
        Report(k, "search", row ? "listed" : "not listed", search);
        if (!row)
            continue;
        ++listed;
        EXPECT_EQ(row->text(kTitleColumn), QString::fromLatin1(k.title ? k.title : k.name));
    }
    EXPECT_EQ(w.c.lvList->topLevelItemCount(), listed) << "one row per camera that answered";

    for (std::size_t i = 0; i < cameras.size(); ++i) {
        if (!cameras[i].listed)
            continue;
        SCOPED_TRACE(cameras[i].name);
        RunFlows(w, net, cams[i], static_cast<int>(i), cameras[i]);
    }
    for (std::size_t i = 0; i < cameras.size(); ++i)
        EXPECT_NE(net.CamsimPid(cams[i]), 0) << cameras[i].name << ": camsim is still up";
    PrintReport();
    slow.clear();
}

void Matrix::RunFlows(test::WindowOnHost& w, testnet::TestNet& net, int cam, int index,
                      const Camera& k) {
    TForm1& form = w.form;
    Ui::TForm1& c = w.c;
    test::RecordingServices& services = w.services;
    const qint64 exchangeMs = ExchangeBoundMs(k.web, k.https);
    auto select = [&] {
        QTreeWidgetItem* row = RowOf(c.lvList, index);
        ASSERT_NE(row, nullptr);
        c.lvList->setCurrentItem(row);
        ASSERT_EQ(form.Cameras().Tables().CurrentDeviceIndex, c.lvList->indexOfTopLevelItem(row));
        services.boxes.clear();
        services.openedUrls.clear();
    };
    auto box = [&]() -> std::string {
        return services.boxes.empty() ? std::string("no message")
                                      : "\"" + services.boxes.back().text.toStdString() + "\"";
    };

    select();
    if (k.model)
        EXPECT_EQ(c.lbModel->text(), QString::fromLatin1(k.model));
    ExpectPlainLabels({kMarkupTitle, kMarkupModel});

    // Live view: the login check, the stream address, the picture.
    if (k.flows & kLiveFlow) {
        const int framesBefore = c.Cam->FramesShown();
        const Measured m = Watch([&] { form.sbLinkClick(); });
        // A failing check ends at its first exchange; a passing one makes three (firmware 5).
        ExpectBounded(m, (k.live == Live::ConnectFail ? 1 : 3) * exchangeMs + kSlackMs);
        std::string outcome = box();
        switch (k.live) {
        case Live::Plays: {
            EXPECT_TRUE(services.boxes.empty()) << outcome;
            EXPECT_FALSE(c.Cam->MediaURL().isEmpty());
            const bool up = RunUntil(
                [&] {
                    return c.lbConnect->text() == QStringLiteral("Success") &&
                           c.Cam->FramesShown() > framesBefore;
                },
                kPictureWaitMs);
            EXPECT_TRUE(up) << c.Cam->StatusText().toStdString();
            outcome = up ? "plays" : "no picture";
            break;
        }
        case Live::ConnectFail:
            ASSERT_EQ(services.boxes.size(), 1u);
            EXPECT_EQ(services.boxes[0].text, QStringLiteral("Connect fail!"));
            EXPECT_EQ(services.boxes[0].title, QStringLiteral("Network"));
            break;
        case Live::ViewerFails: {
            EXPECT_TRUE(services.boxes.empty()) << outcome;
            const bool failed = RunUntil(
                [&] { return c.lbConnect->text() == QStringLiteral("Fail"); }, kPictureWaitMs);
            EXPECT_TRUE(failed) << c.lbConnect->text().toStdString();
            outcome = failed ? "viewer: Fail" : "viewer: no outcome";
            break;
        }
        }
        Report(k, "live view", outcome, m);
        QElapsedTimer stopping;
        stopping.start();
        c.Cam->Stop();
        EXPECT_LT(stopping.elapsed(), 2000) << "stopping the viewer hangs";
    }

    // Browser hand-off: the camera's page opens, whatever its web server does.
    if (k.flows & kBrowserFlow) {
        select();
        const Measured m = Watch([&] { form.suitemplvListDblClick(); });
        ExpectBounded(m, kSlackMs);
        ASSERT_EQ(services.openedUrls.size(), 1u);
        const QTreeWidgetItem* row = RowOf(c.lvList, index);
        const std::string ip = row->text(kAddressColumn).toStdString();
        EXPECT_EQ(services.openedUrls[0],
                  k.https ? "https://" + ip + ":443"
                          : "http://" + ip + ":" + row->text(kPortColumn).toStdString());
        EXPECT_TRUE(services.boxes.empty()) << box();
        Report(k, "browser", services.openedUrls[0], m);
    }

    // The wireless pages: survey and settings, the interface page, the summary dialog (which
    // is cancelled, so that nothing is sent and no wait begins).
    if (!(k.flows & kWirelessFlow)) {
    } else if (k.wireless == Wireless::NotOffered) {
        EXPECT_FALSE(c.sbWireless->isEnabled());
        Report(k, "wireless", "not offered", {});
    } else {
        select();
        EXPECT_TRUE(c.sbWireless->isEnabled());
        const Measured m = Watch([&] { form.sbWirelessClick(); });
        if (k.wireless == Wireless::ConnectFail) {
            ExpectBounded(m, exchangeMs + kSlackMs);
            ASSERT_EQ(services.boxes.size(), 1u);
            EXPECT_EQ(services.boxes[0].text, QStringLiteral("Connect fail"));
            EXPECT_EQ(services.boxes[0].title, QStringLiteral("Timeout"));
            EXPECT_EQ(c.pgPages->currentWidget(), c.gbInformation);
            EXPECT_TRUE(c.sbSearch->isEnabled());
            EXPECT_TRUE(c.lvList->isEnabled());
            Report(k, "wireless", box(), m);
        } else {
            ExpectBounded(m, 2 * exchangeMs + kSlackMs);
            ASSERT_TRUE(services.boxes.empty()) << box();
            EXPECT_EQ(c.pgPages->currentWidget(), c.gbWireless);
            const auto& survey = k.noSurvey         ? std::vector<std::vector<const char*>>{}
                                 : k.survey.empty() ? kUsualSurvey
                                                    : k.survey;
            ASSERT_EQ(c.lvWireless->topLevelItemCount(), static_cast<int>(survey.size()));
            for (std::size_t r = 0; r < survey.size(); ++r)
                for (int column = 0; column < 8; ++column)
                    EXPECT_EQ(c.lvWireless->topLevelItem(static_cast<int>(r))->text(column),
                              QString::fromLatin1(survey[r][column]))
                        << "row " << r << " column " << column;
            EXPECT_EQ(c.edSSID->text(), QString::fromLatin1(k.ssid));
            if (k.wpaKey)
                EXPECT_EQ(c.edWPA->text(), QString::fromLatin1(k.wpaKey));
            if (k.wepKey1) {
                const int kept = c.cbDefaultKey->currentIndex();
                c.cbDefaultKey->setCurrentIndex(0);
                form.suitempcbDefaultKeyChange();
                EXPECT_EQ(c.edKey->text(), QString::fromLatin1(k.wepKey1));
                c.cbDefaultKey->setCurrentIndex(kept);
                form.suitempcbDefaultKeyChange();
            }
            ExpectPlainLabels({kMarkupSsid, kMarkupWpaKey, "<b>", "<i>"});
            Report(k, "wireless survey", "form shown", m);

            const Measured next = Watch([&] { form.sbWNextClick(); });
            ExpectBounded(next, exchangeMs + kSlackMs);
            ASSERT_TRUE(services.boxes.empty()) << box();
            ASSERT_EQ(c.pgPages->currentWidget(), c.gbWLAN);
            Report(k, "wireless next", "interface page", next);

            c.sbWDHCP->setChecked(true);
            form.suitempsbWDHCPClick();
            c.sbAuto->setChecked(true);
            std::vector<std::pair<QString, QString>> shown;
            TfmWLAN::SetShowHandler([&](TfmWLAN& d) {
                shown.emplace_back(d.edSSID->text(), d.edWPA->text());
                ExpectPlainLabels({kMarkupSsid, kMarkupWpaKey});
                return static_cast<int>(QDialog::Rejected);
            });
            const Measured submit = Watch([&] { form.sbWSubmitClick(); });
            TfmWLAN::SetShowHandler({});
            ExpectBounded(submit, kSlackMs);
            ASSERT_EQ(shown.size(), 1u) << box();
            EXPECT_EQ(shown[0].first, QString::fromLatin1(k.ssid));
            if (k.wpaKey)
                EXPECT_EQ(shown[0].second, QString::fromLatin1(k.wpaKey));
            for (const std::string& line : net.JournalLines(cam))
                EXPECT_EQ(line.find("\"action\":\"update\""), std::string::npos) << line;
            Report(k, "wireless submit", "summary, cancelled", submit);
            form.sbWBackClick();
            form.sbBackClick();
            EXPECT_EQ(c.pgPages->currentWidget(), c.gbInformation);
        }
    }

    // The LAN wizard and its submission: a new fixed address by the set packet (or the form
    // post), then the search that lists the camera again.
    if (k.flows & kLanFlow) {
        select();
        const Measured open = Watch([&] {
            form.sbLANClick();
            c.rbStatic->setChecked(true);
            form.suitemprbStaticClick();
            form.ipIP->SetAddress(Control(NewAddressOf(index)));
            form.ipMask->SetAddress(Control("255.255.255.0"));
            form.ipGateway->SetAddress(Control("10.77.0.254"));
        });
        ExpectBounded(open, kSlackMs);
        ASSERT_EQ(c.pgPages->currentWidget(), c.gbLAN);
        const Measured next = Watch([&] { form.sbNextClick(); });
        ExpectBounded(next, kSlackMs);
        ASSERT_TRUE(services.boxes.empty()) << box();
        ASSERT_EQ(c.pgPages->currentWidget(), c.gbUser);
        Report(k, "LAN next", "user page", next);

        const Measured submit = Watch([&] { form.sbSubmitClick(); });
        // The login check (failing at its first exchange on a broken web server), the packet or
        // the post, then the search.
        ExpectBounded(submit, 3 * exchangeMs + kSearchBoundMs);
        EXPECT_TRUE(services.boxes.empty()) << box();
        EXPECT_EQ(c.pgPages->currentWidget(), c.gbInformation);
        const bool post = [&] {
            for (const auto& [key, value] : k.settings)
                if (key == "info_version" && value == "10")
                    return true;
            return false;
        }();
        // Every camera hears every set packet; only the one it names acts on it.
        std::vector<std::string> accepted;
        for (const std::string& line : post
                                           ? net.WaitForJournal(cam, "\"action\":\"config_mng\"", 1)
                                           : net.JournalEntries(cam, "lan_set"))
            if (JsonField(line, "result") == "accepted")
                accepted.push_back(line);
        EXPECT_EQ(accepted.size(), 1u) << "the camera took the new settings once";
        QTreeWidgetItem* row = RowOf(c.lvList, index);
        ASSERT_NE(row, nullptr) << "the follow-up search lists the camera again";
        if (k.lan == Lan::Moved)
            EXPECT_EQ(row->text(kAddressColumn), QString::fromStdString(NewAddressOf(index)));
        for (QWidget* b : std::initializer_list<QWidget*>{c.sbSearch, c.sbLink, c.lvList, c.sbExit})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        Report(k, post ? "LAN submit post" : "LAN submit", row->text(kAddressColumn).toStdString(),
               submit);
    }
}

// ---------------------------------------------------------------------------------------------
// The networks.

// What the discovery replies can do wrong, and markup in every text: each camera answers
// (or not) on one network; a healthy one alongside shows that the others do not disturb it.
TEST_F(Matrix, DiscoveryFaultsAndMarkup) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    const Settings w = WirelessSettings();
    std::vector<Camera> cameras;
    cameras.push_back({.name = "Plain", .settings = w, .model = "VX-210"});
    cameras.push_back({.name = "Quiet", .settings = With(w, {{"silent", "yes"}}), .listed = false});
    cameras.push_back({.name = "Sluggish", .settings = w, .slow = true});
    cameras.push_back({.name = "Twice", .settings = With(w, {{"duplicate", "3"}})});
    cameras.push_back({.name = "Odd", .settings = With(w, {{"wrong_magic", "yes"}})});
    // Up to the gateway: title, model and addresses, but not the wireless feature.
    cameras.push_back({.name = "Short",
                       .settings = With(w, {{"info_version", "2A"}, {"short", "100"}}),
                       .model = "VX-210",
                       .wireless = Wireless::NotOffered});
    // Ends inside the title: no model, no address.
    cameras.push_back({.name = "Stub",
                       .settings = With(w, {{"info_version", "2A"}, {"short", "40"}}),
                       .live = Live::ConnectFail,
                       .wireless = Wireless::NotOffered,
                       .lan = Lan::MovedQuiet});
    // Every header field wrong, fields of later generations filled regardless.
    cameras.push_back({.name = "Garbled",
                       .settings = With(w, {{"header_version", "~!"},
                                            {"info_version", "9~"},
                                            {"body_length", "3"},
                                            {"marker", "00:01:02:03"},
                                            {"command", "4660"},
                                            {"gate_fields", "no"}}),
                       .wireless = Wireless::NotOffered});
    cameras.push_back({.name = "Markup",
                       .settings = MarkupSettings(),
                       .title = kMarkupTitle,
                       .model = kMarkupModel,
                       .ssid = kMarkupSsid,
                       .wpaKey = kMarkupWpaKey,
                       .survey = kMarkupSurvey,
                       .wepKey1 = kMarkupWepKey});
    RunMatrix(cameras);
}

// Web servers that never answer, never close or never stop, over HTTP and HTTPS. Discovery and
// the LAN set packet still work; every exchange over the web ends within its waits.
TEST_F(Matrix, WebServerFaults) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    const Settings w = WirelessSettings();
    const Settings https = {
        {"https_enabled", "1"}, {"https_scheme", "https"}, {"https_port", "443"}};
    std::vector<Camera> cameras;
    cameras.push_back({.name = "Mute",
                       .settings = With(w, {{"http_fault", "never_answers"}}),
                       .web = Web::NeverAnswers,
                       .live = Live::ConnectFail,
                       .wireless = Wireless::ConnectFail});
    cameras.push_back({.name = "Open",
                       .settings = With(w, {{"http_fault", "keeps_open"}}),
                       .web = Web::KeepsOpen,
                       .live = Live::ConnectFail,
                       .wireless = Wireless::ConnectFail});
    cameras.push_back({.name = "Flood",
                       .settings = With(w, {{"http_fault", "endless"}}),
                       .web = Web::Endless,
                       .live = Live::ConnectFail,
                       .wireless = Wireless::ConnectFail});
    cameras.push_back(
        // The same fault for a camera that takes its LAN settings by the form post, on the very
        // server that never answers; its other flows are Mute's.
        {.name = "PostMute",
         .settings = With(w, {{"http_fault", "never_answers"}, {"info_version", "10"}}),
         .web = Web::NeverAnswers,
         .flows = kLanFlow});
    Settings secure = With(w, https);
    cameras.push_back({.name = "SecureMute",
                       .settings = With(secure, {{"http_fault", "never_answers"}}),
                       .web = Web::NeverAnswers,
                       .https = true,
                       .live = Live::ConnectFail,
                       .wireless = Wireless::ConnectFail});
    cameras.push_back({.name = "SecureOpen",
                       .settings = With(secure, {{"http_fault", "keeps_open"}}),
                       .web = Web::KeepsOpen,
                       .https = true,
                       .live = Live::ViewerFails});
    // The body is cut at the buffer: the login check finds what it looks for in the parameters,
    // the survey finds no network in them.
    cameras.push_back({.name = "SecureFlood",
                       .settings = With(secure, {{"http_fault", "endless"}}),
                       .web = Web::Endless,
                       .https = true,
                       .live = Live::ViewerFails,
                       .noSurvey = true});
    RunMatrix(cameras);
}

} // namespace
} // namespace seekmark
