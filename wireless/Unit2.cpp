/*
 * A fixed-size, white, modal dialog whose twelve label and edit pairs are built from one table,
 * each edit disabled so it only displays what the caller fills in. OK accepts and Cancel rejects,
 * and showing the dialog puts the focus on OK. The first dialog built is kept in a file-level
 * pointer that fmWLAN() returns and that the same dialog's destructor clears. ShowModal runs the
 * handler stored by SetShowHandler in place of exec() whenever one is set.
 */
#include "wireless/Unit2.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace seekmark {

namespace {

// Set only by a constructor that finds it empty, so later dialogs never replace the first.
TfmWLAN* g_fmWLAN = nullptr;
// Shared by every dialog: while it is set, no ShowModal call enters exec().
TfmWLAN::ShowHandler g_showHandler;

constexpr int kRowTop = 12;
// Row n (counting from 1) sits at y = 12 + (n - 1) * 26; the twelfth row lands at 298, above the
// buttons at 322.
constexpr int kRowStep = 26;

} // namespace

TfmWLAN::TfmWLAN(QWidget* parent) : QDialog(parent) {
    if (!g_fmWLAN)
        g_fmWLAN = this;
    setObjectName(QStringLiteral("fmWLAN"));
    setWindowTitle(QStringLiteral("WLAN Setting"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(315, 357);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // The order here is the order on screen and gives each label its number; the member pointer
    // says which public field receives the edit.
    const struct {
        QLineEdit* TfmWLAN::*edit;
        const char* name;
        const char* caption;
    } rows[] = {
        {&TfmWLAN::edSSID, "edSSID", "SSID:"},
        {&TfmWLAN::edType, "edType", "Type:"},
        {&TfmWLAN::edChannel, "edChannel", "Channel:"},
        {&TfmWLAN::edMode, "edMode", "Security Mode:"},
        {&TfmWLAN::edAuth, "edAuth", "Authentication:"},
        {&TfmWLAN::edDefaultKey, "edDefaultKey", "WEP Default Key:"},
        {&TfmWLAN::edWEP, "edWEP", "WEP Key :"},
        {&TfmWLAN::edWPA, "edWPA", "WPA KEY:"},
        {&TfmWLAN::edDHCP, "edDHCP", "DHCP:"},
        {&TfmWLAN::edIPAddr, "edIPAddr", "IP Address:"},
        {&TfmWLAN::edMask, "edMask", "Subnet Mask:"},
        {&TfmWLAN::edGateWay, "edGateWay", "Gateway:"},
    };
    int number = 1;
    for (const auto& row : rows) {
        const int y = kRowTop + (number - 1) * kRowStep;
        auto* label = new QLabel(QString::fromLatin1(row.caption), this);
        // Gives the labels the names Label1 to Label12.
        label->setObjectName(QStringLiteral("Label") + QString::number(number));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(8, y, 110, 21);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(row.name));
        edit->setGeometry(126, y, 176, 21);
        edit->setEnabled(false);
        label->setBuddy(edit);
        // Drops the trailing colon and the space before it: "WEP Key :" becomes "WEP Key " and
        // then "WEP Key".
        edit->setAccessibleName(QString::fromLatin1(row.caption).chopped(1).trimmed());
        // The public edit fields are assigned only here, so they hold no edit before this loop has
        // run.
        this->*row.edit = edit;
        ++number;
    }

    btCance = new QPushButton(QStringLiteral("Cancel"), this);
    btCance->setObjectName(QStringLiteral("btCance"));
    btCance->setGeometry(60, 322, 80, 26);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setGeometry(175, 322, 80, 26);
    // Enter in the dialog presses OK.
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &TfmWLAN::btOKClick);
    // Cancel rejects, so ShowModal returns QDialog::Rejected.
    connect(btCance, &QPushButton::clicked, this, &QDialog::reject);
}

TfmWLAN::~TfmWLAN() {
    if (g_fmWLAN == this)
        g_fmWLAN = nullptr;
}

int TfmWLAN::ShowModal() {
    // The handler's return value becomes ShowModal's result.
    if (g_showHandler)
        return g_showHandler(*this);
    return exec();
}

void TfmWLAN::SetShowHandler(ShowHandler handler) {
    g_showHandler = std::move(handler);
}

void TfmWLAN::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The base class handles the event first; FormShow then runs on every show, not only the
    // first.
    FormShow();
}

void TfmWLAN::FormShow() {
    btOK->setFocus();
}

void TfmWLAN::btOKClick() {
    accept();
}

TfmWLAN* fmWLAN() {
    return g_fmWLAN;
}

} // namespace seekmark
