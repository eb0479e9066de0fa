// The program as built for the simulated camera network (the demo and the end-to-end tests): the
// shipped program's own main(), linked with this file, which puts recorders in place of the host
// services no run on the simulated network may use. The shipped program has no such switch.
//
// - System commands (the firewall opening and closing) are never run: each is written as one line
//   to the file SEEKMARK_RECORD_COMMANDS names, or dropped when it names none.
// - When SEEKMARK_RECORD_MESSAGES names a file, every message box is written to it as one line of
//   title and text and answered with its first button, for runs where nobody can click.

#include <QFile>
#include <QMessageBox>
#include <QTextStream>

#include <cstdlib>
#include <string>

#include "platform/command_runner.h"
#include "window/MessageBox.h"

namespace {

QMessageBox::StandardButton RecordMessage(const QString& path, const QString& text,
                                          const QString& title,
                                          QMessageBox::StandardButtons buttons) {
    QFile log(path);
    if (log.open(QIODevice::Append | QIODevice::Text))
        QTextStream(&log) << title << QLatin1Char('\t') << text << QLatin1Char('\n');
    for (int b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1) {
        if (buttons & b)
            return static_cast<QMessageBox::StandardButton>(b);
    }
    return QMessageBox::NoButton;
}

// Runs before main(), so that nothing the program does can come first.
struct SimulatedNetworkSeams {
    SimulatedNetworkSeams() {
        const char* commands = std::getenv("SEEKMARK_RECORD_COMMANDS");
        static seekmark::RecordingCommandRunner recorder(commands ? commands : "");
        seekmark::SetCommandRunner(&recorder);

        const QString messages = qEnvironmentVariable("SEEKMARK_RECORD_MESSAGES");
        if (!messages.isEmpty()) {
            seekmark::SetMessageBoxHandler([messages](QWidget*, const QString& text,
                                                      const QString& title, QMessageBox::Icon,
                                                      QMessageBox::StandardButtons buttons) {
                return RecordMessage(messages, text, title, buttons);
            });
        }
    }
};

const SimulatedNetworkSeams installed;

} // namespace
