/*
 * Makes the first TfmWLAN built, a modal dialog titled WLAN, reachable through fmWLAN();
 * destroying a dialog clears that pointer.
 */
#include "app/Unit2.h"

namespace seekmark {

namespace {
TfmWLAN* g_fmWLAN = nullptr;
}

TfmWLAN::TfmWLAN(QWidget* parent) : QDialog(parent) {
    if (!g_fmWLAN)
        g_fmWLAN = this;
    setObjectName(QStringLiteral("fmWLAN"));
    setWindowTitle(QStringLiteral("WLAN"));
    setModal(true);
    connect(this, &QObject::destroyed, [] { g_fmWLAN = nullptr; });
}

TfmWLAN* fmWLAN() {
    return g_fmWLAN;
}

} // namespace seekmark
