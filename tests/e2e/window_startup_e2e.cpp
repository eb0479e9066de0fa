// The start-up as the window runs it, on a test network's host without a link-local address: the
// address is arranged during the timer's first wait, it is in place before the first discovery
// request leaves, and the first search lists the camera.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/udp_socket.h"
#include "tests/e2e/testnet.h"
#include "tests/e2e/window_e2e_support.h"
#include "ui_Unit1.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"

namespace seekmark {
namespace {

using WindowStartup = test::WindowE2eTest;

// What happened, in order, on the window's thread and on the threads of the waits.
class Journal {
public:
    void Note(const std::string& event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> Read() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Notes the timer's ticks before the window handles them.
class TickWatch : public QObject {
public:
    explicit TickWatch(Journal& journal) : journal_(journal) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            journal_.Note("tick");
        return false;
    }

private:
    Journal& journal_;
};

// Whether the calling thread's network namespace holds an address in 169.254.0.0/16.
bool HoldsLinkLocalAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 16) == 0xA9FE)
            found = true;
    }
    freeifaddrs(list);
    return found;
}

TEST_F(WindowStartup, TheAddressIsInPlaceBeforeTheFirstRequestLeaves) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int cam =
        net.AddCamera(testnet::CameraOptions().Address("10.77.0.20/24").Set("title", "Gate"));
    net.StartCamsim(cam);
    test::WindowOnHost window(net);
    TForm1& form = window.form;
    ASSERT_FALSE(HoldsLinkLocalAddress()) << "the host starts without a link-local address";

    Journal journal;
    const auto prepare = Services().prepareAutoIpAlias;
    Services().prepareAutoIpAlias = [&] {
        journal.Note("arranging begins");
        prepare();
        journal.Note("arranging ends");
    };
    // The socket the request leaves by is bound right before the request is sent.
    Services().bindDiscoverySocket = [&](UdpSocket& socket) {
        journal.Note(std::string("bound, ") +
                     (HoldsLinkLocalAddress() ? "address in place" : "no address") + ", " +
                     std::to_string(net.JournalEntries(cam, "discovery").size()) + " requests");
        return socket.Bind(0);
    };
    TickWatch ticks(journal);
    form.Timer1().installEventFilter(&ticks);

    form.show();
    ASSERT_TRUE(test::RunUntil([&] { return form.InitialSearchDone() == 1 && !OperationRunning(); },
                               30000));
    form.Timer1().removeEventFilter(&ticks);

    const std::vector<std::string> events = journal.Read();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "arranging begins") << "the address is arranged before the tick";
    EXPECT_EQ(events.back(), "bound, address in place, 0 requests");
    // The step and the search's own check, one after the other, never at the same time.
    std::vector<std::string> arranging;
    std::copy_if(events.begin(), events.end(), std::back_inserter(arranging),
                 [](const std::string& e) { return e.rfind("arranging", 0) == 0; });
    EXPECT_EQ(arranging, (std::vector<std::string>{"arranging begins", "arranging ends",
                                                   "arranging begins", "arranging ends"}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "tick"), 1);

    EXPECT_EQ(test::Titles(window.c.lvList), std::vector<std::string>{"Gate"});
    EXPECT_FALSE(net.JournalEntries(cam, "discovery").empty());
    EXPECT_TRUE(window.services.boxes.empty());
    form.FormDestroy();
    EXPECT_FALSE(HoldsLinkLocalAddress()) << "Exit removes the address";
}

} // namespace
} // namespace seekmark
