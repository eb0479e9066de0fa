#include "app/Unit1.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>

#include "app/AppServices.h"
#include "app/MessageBox.h"
#include "discovery/DeviceListExport.h"
#include "platform/IpAddressEdit.h"
#include "platform/module_loader.h"
#include "resources/Pictures.h"
#include "ui_Unit1.h"

namespace seekmark {

namespace {

TForm1* g_form1 = nullptr;

// The title bar's design-time caption; construction puts the application title in front of it.
const QString kDesignCaption = QStringLiteral("Version 3.0.0.8826") +
                               QString(37, QLatin1Char(' ')) + QStringLiteral("Interface : ");

const QColor kListColour(13, 92, 171);

struct AddressControlPlace {
    IpAddressEdit* TForm1::*member;
    const char* name;
    const char* caption;
    bool onLanPage;
    int y;
    int low123, high123, low4, high4;
};

const AddressControlPlace kAddressControls[] = {
    {&TForm1::ipWIP, "ipWIP", "IP Address", false, 55, 0, 254, 1, 254},
    {&TForm1::ipWMask, "ipWMask", "Subnet Mask", false, 85, 0, 255, 0, 255},
    {&TForm1::ipWGateway, "ipWGateway", "Gateway", false, 115, 0, 254, 1, 254},
    {&TForm1::ipIP, "ipIP", "IP Address", true, 45, 0, 254, 1, 254},
    {&TForm1::ipMask, "ipMask", "Subnet Mask", true, 75, 0, 255, 0, 255},
    {&TForm1::ipGateway, "ipGateway", "Gateway", true, 105, 0, 254, 1, 254},
    {&TForm1::ipDNS1, "ipDNS1", "Primary DNS", true, 135, 0, 254, 0, 254},
    {&TForm1::ipDNS2, "ipDNS2", "Secondary DNS", true, 165, 0, 254, 0, 254},
};

void ColourList(QTreeWidget* list) {
    QPalette p = list->palette();
    p.setColor(QPalette::Base, kListColour);
    p.setColor(QPalette::AlternateBase, kListColour);
    p.setColor(QPalette::Text, Qt::white);
    list->setPalette(p);
}

} // namespace

TForm1* Form1() {
    return g_form1;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>()) {
    if (!g_form1)
        g_form1 = this;
    ui->setupUi(this);
    // A fixed dialog frame drawn by the skin: no system frame, no resizing, no maximising.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowSystemMenuHint);
    setFixedSize(652, 443);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(ui->suiForm1, &SkinTitleBar::CloseClicked, this, &TForm1::sbExitClick);
    connect(ui->suiForm1, &SkinTitleBar::MinimiseClicked, this, &QWidget::showMinimized);
    connect(ui->sbExit, &QPushButton::clicked, this, &TForm1::sbExitClick);
    connect(ui->sbSearch, &QPushButton::clicked, this, &TForm1::sbSearchClick);
    connect(ui->lvList, &QTreeWidget::itemSelectionChanged, this, &TForm1::suitemplvListSelectItem);
    connect(ui->lvList->header(), &QHeaderView::sectionClicked, this, &TForm1::lvListColumnClick);
    connect(ui->lvList, &QTreeWidget::itemDoubleClicked, this, &TForm1::suitemplvListDblClick);
    connect(ui->sbLink, &QPushButton::clicked, this, &TForm1::sbLinkClick);
    connect(ui->sbLAN, &QPushButton::clicked, this, &TForm1::sbLANClick);
    connect(ui->rbStatic, &QRadioButton::clicked, this, &TForm1::suitemprbStaticClick);
    connect(ui->rbDHCP, &QRadioButton::clicked, this, &TForm1::suitemprbDHCPClick);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(ui->sbNext, &QPushButton::clicked, this, &TForm1::sbNextClick);
    connect(ui->SpeedButton3, &QPushButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(ui->ckModify, &QCheckBox::clicked, this, &TForm1::suitempckModifyClick);
    connect(ui->sbSubmit, &QPushButton::clicked, this, &TForm1::sbSubmitClick);
    connect(ui->sbWireless, &QPushButton::clicked, this, &TForm1::sbWirelessClick);
    connect(ui->sbBack, &QPushButton::clicked, this, &TForm1::sbBackClick);
    connect(ui->cbSecurity, &QComboBox::activated, this, &TForm1::suitempcbSecurityChange);
    connect(ui->cbMode, &QComboBox::activated, this, &TForm1::suitempcbModeChange);
    connect(ui->cbDefaultKey, &QComboBox::activated, this, &TForm1::suitempcbDefaultKeyChange);
    connect(ui->lvWireless, &QTreeWidget::itemClicked, this, &TForm1::suitemplvWirelessClick);
    connect(ui->lvWireless, &QTreeWidget::itemSelectionChanged, this,
            &TForm1::lvWirelessSelectItem);
    connect(ui->edBSSID, &QLineEdit::textEdited, this, [this] { bssidTyped_ = true; });
    ui->edKey->installEventFilter(this);
    ui->edWPA->installEventFilter(this);
    connect(ui->sbWNext, &QPushButton::clicked, this, &TForm1::sbWNextClick);
    connect(ui->sbWBack, &QPushButton::clicked, this, &TForm1::sbWBackClick);
    connect(ui->sbWStstic, &QRadioButton::clicked, this, &TForm1::suitempsbWStsticClick);
    connect(ui->sbWired, &QRadioButton::clicked, this, &TForm1::suitempsbWStsticClick);
    connect(ui->sbAuto, &QRadioButton::clicked, this, &TForm1::suitempsbWStsticClick);
    connect(ui->sbWDHCP, &QRadioButton::clicked, this, &TForm1::suitempsbWDHCPClick);
    connect(ui->sbWSubmit, &QPushButton::clicked, this, &TForm1::sbWSubmitClick);
    connect(ui->sbTest, &QPushButton::clicked, this, &TForm1::sbTestClick);
    connect(ui->SpeedButton2, &QPushButton::clicked, this, &TForm1::SpeedButton2Click);
    // The viewer's state shows in the panel's connection row.
    connect(ui->Cam, &TVidrolux::OnConnected, this, &TForm1::CamConnected);
    connect(ui->Cam, &TVidrolux::OnError, this, &TForm1::CamError);
    connect(ui->Cam, &TVidrolux::OnDisconnected, this, &TForm1::CamDisconnected);

    ConstructSkin();
    InstallDeviceListExport(ui->lvList, this);
    suitempckModifyClick(); // the password fields start hidden, "Change Password" unchecked
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
    if (g_form1 == this)
        g_form1 = nullptr;
}

void TForm1::ConstructSkin() {
    // Labels show what cameras send; none of them ever reads its text as markup.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    ColourList(ui->lvList);
    ColourList(ui->lvWireless);

    const qreal dpr = devicePixelRatioF();
    for (PicturePanel* panel :
         {ui->gbInformation, ui->gbWLAN3, ui->gbUser, ui->gbWLAN, ui->gbWireless, ui->gbLAN})
        panel->SetPicture(LoadPicture(QStringLiteral("BG"), panel->size(), dpr));
    ui->suiImagePanel1->SetPicture(
        LoadPicture(QStringLiteral("BG1"), ui->suiImagePanel1->size(), dpr));

    ui->edPass->setText(QStringLiteral("sorel"));
    ui->suiForm1->SetCaption(QStringLiteral("Tarrow Seekmark ") + kDesignCaption);
    ui->suiForm1->SetIcon(LoadIcon(QStringLiteral("ICON_16")));
    const QSize glyph(16, 16);
    ui->suiForm1->SetButtonPictures(QIcon(LoadPicture(QStringLiteral("TB_MINIMIZE"), glyph, dpr)),
                                    QIcon(LoadPicture(QStringLiteral("TB_CLOSE"), glyph, dpr)));

    const struct {
        ImageButton* button;
        const char* normal;
        const char* disabled;
    } buttons[] = {
        {ui->sbSearch, "BT_SEARCH_EN", "BT_SEARCH_DIS"},
        {ui->sbLink, "BT_VIEW_EN", "BT_VIEW_DIS"},
        {ui->sbLAN, "BT_LAN_EN", "BT_LAN_DIS"},
        {ui->sbWireless, "BT_WIRELESS_EN", "BT_WIRELESS_DIS"},
        {ui->sbExit, "BT_EXIT_EN", "BT_EXIT_DIS"},
    };
    for (const auto& b : buttons)
        b.button->SetPictures(LoadPicture(QLatin1String(b.normal), b.button->size(), dpr),
                              LoadPicture(QLatin1String(b.disabled), b.button->size(), dpr));

    ui->lvList->setHeaderLabels({QStringLiteral("Device Title"), QStringLiteral("IP Address"),
                                 QStringLiteral("Port"), QStringLiteral("MAC")});
    const int widths[] = {200, 140, 80, 185};
    for (int c = 0; c < 4; ++c)
        ui->lvList->setColumnWidth(c, widths[c]);
    ui->lvList->setRootIsDecorated(false);
    ui->lvList->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->lvList->setSortingEnabled(false); // sorted by the handlers, not by header clicks alone
    ui->lvList->header()->setSortIndicatorShown(true);

    ui->lvWireless->setHeaderLabels({QStringLiteral("BSSID"), QStringLiteral("SSID"),
                                     QStringLiteral("MODE"), QStringLiteral("CHANNEL"),
                                     QStringLiteral("ENCRYPTION"), QStringLiteral("SIGNAL"),
                                     QStringLiteral("WPAMETHOD"), QStringLiteral("CIPHERMODE")});
    const int surveyWidths[] = {145, 105, 132, 65, 105, 60};
    for (int c = 0; c < 6; ++c)
        ui->lvWireless->setColumnWidth(c, surveyWidths[c]);
    // The last two columns carry the network's WPA method and cipher mode for the form only.
    ui->lvWireless->setColumnHidden(6, true);
    ui->lvWireless->setColumnHidden(7, true);
    ui->lvWireless->setRootIsDecorated(false);
    ui->lvWireless->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->lvWireless->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->lvWireless->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->lvWireless->setSortingEnabled(false);
}

void TForm1::FormCreate() {
    captionBase_ = ui->suiForm1->Caption();
    BringToFront(ui->gbInformation);
    if (Services().addFirewallException)
        Services().addFirewallException(ProgramPath(), "Orvane II");
    CreateAddressControls();
    // The temporary link-local address is not arranged here: its probes take about a second on
    // a host without one, and the window would wait for them before it first appears. The first
    // search arranges it before it sends anything, one second after the window is shown.
}

void TForm1::CreateAddressControls() {
    for (const AddressControlPlace& place : kAddressControls) {
        QWidget* page = place.onLanPage ? static_cast<QWidget*>(ui->gbLAN) : ui->gbWLAN;
        auto* control = new IpAddressEdit(page);
        control->setObjectName(QLatin1String(place.name));
        control->SetCaption(QLatin1String(place.caption));
        control->setGeometry(120, place.y, 135, 20);
        for (int field = 0; field < 3; ++field)
            control->SetFieldRange(field, place.low123, place.high123);
        control->SetFieldRange(3, place.low4, place.high4);
        control->show();
        this->*place.member = control;
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first time the window is shown it becomes the active form. Later activations (a
    // dialog closing) do not run this again: doing so would disable the buttons and restart
    // the timer in the middle of whatever the user is doing.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TForm1::FormActivate() {
    EnableImageButtons(false);
    timer1_.start();
}

void TForm1::EnableImageButtons(bool enabled) {
    for (ImageButton* b : {ui->sbSearch, ui->sbLink, ui->sbLAN, ui->sbWireless, ui->sbExit})
        b->setEnabled(enabled);
}

void TForm1::Timer1Timer() {
    if (initialSearchDone_ == 0) {
        timer1_.stop();
        initialSearchDone_ = 1;
        sbSearchClick();
        return;
    }
    // Later ticks drive the wait after a wireless update, and only that.
    if (wlanWaitRunning_)
        CountDownWlanWait();
}

void TForm1::sbExitClick() {
    close();
}

void TForm1::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    if (Services().removeAutoIpAlias)
        Services().removeAutoIpAlias();
    if (Services().unregisterViewer)
        Services().unregisterViewer(ProgramDirectory());
}

void TForm1::BringToFront(QWidget* page) {
    ui->pgPages->setCurrentWidget(page);
}

void TForm1::SetTitleText(const QString& text) {
    ui->suiForm1->SetCaption(text);
}

QString TForm1::TitleText() const {
    return ui->suiForm1->Caption();
}

QMessageBox::StandardButton TForm1::ShowMessage(const QString& text, const QString& title,
                                                QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons) {
    return ShowMessageBox(this, text, title, icon, buttons);
}

} // namespace seekmark
