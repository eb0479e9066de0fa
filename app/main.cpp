// Start-up: one instance per user, the files beside the executable, the two windows, the viewer
// module (named here, loaded when a live view is first asked for), then the event loop until the
// main window closes.

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "app/Application.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "cli/command_line_operations.h"
#include "hostnet/host_operations.h"
#include "liveview/Vidrolux.h"
#include "platform/SingleInstance.h"
#include "platform/module_loader.h"
#include "resources/Pictures.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"
#include "window/MessageBox.h"
#include "wireless/Unit2.h"

namespace {

// The name the window's start-up gives the firewall opening.
constexpr const char* kFirewallRuleName = "Orvane II";

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a logout) end the event loop normally, so the
// window's shutdown removes the temporary address: it must not outlive the program. During an
// operation they are a request to close the window, taken at once (RequestClose).
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = write(g_signalPipe[1], &c, 1);
}

void QuitOnSignals(QApplication& app) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c;
        [[maybe_unused]] const auto n = read(g_signalPipe[0], &c, 1);
        if (!seekmark::RequestClose())
            app.quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

// The firewall opening lasts only while the program runs (a crash leaves it to the next start,
// which replaces it). The closing runs after an opening still under way; this returns once it
// has (or a bounded wait for it has ended).
void CloseFirewallOpening() {
    if (const auto& remove = seekmark::Services().removeFirewallException)
        remove(kFirewallRuleName);
}

} // namespace

int main(int argc, char* argv[]) {
    // The command line (--list, --help, ...) and a missing display end here, before Qt starts.
    if (const auto status = seekmark::RunCommandLine(argc, argv))
        return *status;
    seekmark::Application app(argc, argv);
    app.setApplicationName(QString::fromLatin1(seekmark::kApplicationTitle));
    app.setApplicationDisplayName(QString::fromLatin1(seekmark::kApplicationTitle));
    // The desktop entry the package installs, so that docks match the window to its icon.
    app.setDesktopFileName(QStringLiteral("com.tarrow.Seekmark"));
    app.setQuitOnLastWindowClosed(true);

    seekmark::SingleInstance instance(QStringLiteral("DeravIvidaZov"));
    if (!instance.TryAcquire()) {
        instance.AskRunningInstanceToRaise();
        return 0;
    }

    const QString programDir = QString::fromStdString(seekmark::ProgramDirectory());
    if (const auto message = seekmark::MissingFileMessage(programDir)) {
        seekmark::ShowMessageBox(nullptr, *message, QStringLiteral("Error"), QMessageBox::Critical);
        return 0;
    }

    // An alias a crashed run left would keep this run from making its own.
    seekmark::RemoveStaleAutoIpAliases();

    auto& services = seekmark::Services();
    if (services.registerViewer)
        services.registerViewer(programDir.toStdString());

    app.setWindowIcon(seekmark::LoadIcon(QStringLiteral("ICON_16")));
    QuitOnSignals(app);

    int result = 0;
    {
        seekmark::TForm1 form1;
        // A close request taken during an operation ends the program from inside it, once the
        // window has removed what Exit removes: a wait it gave up may still run on its thread,
        // with the operation's objects, so nothing is unwound.
        form1.SetProcessEnd([] {
            CloseFirewallOpening();
            std::fflush(nullptr);
            std::_Exit(0);
        });
        seekmark::TfmWLAN fmWLAN(&form1);
        QObject::connect(&instance, &seekmark::SingleInstance::RaiseRequested, &form1, [&form1] {
            form1.showNormal();
            form1.raise();
            form1.activateWindow();
        });
        // The skin applies once, to the finished windows, not again at every step of building them.
        app.setStyleSheet(seekmark::LoadSkinStyleSheet());
        form1.show();
        // The viewer module is loaded when a live view is first asked for: at rest the program
        // does not hold the media libraries.
        seekmark::SetViewerModule(programDir + QLatin1String(seekmark::kViewerModuleFile));
        result = app.exec();
    }
    CloseFirewallOpening();
    return result;
}
