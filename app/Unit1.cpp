#include "app/Unit1.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

#include "app/WindowKeyboard.h"
#include "discovery/DeviceListExport.h"
#include "discovery/search_page.h"
#include "lan/BatchSetupDialog.h"
#include "lan/lan_wizard_page.h"
#include "liveview/live_view_page.h"
#include "platform/module_loader.h"
#include "resources/Pictures.h"
#include "ui_Unit1.h"
#include "widgets/IpAddressEdit.h"
#include "widgets/ListRows.h"
#include "widgets/ValueLabel.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"
#include "window/PageFrame.h"
#include "wireless/wireless_pages.h"
#include "wireless/wlan_test_page.h"

namespace seekmark {

namespace {

TForm1* g_form1 = nullptr;

// The title bar's design-time caption; construction puts the application title in front of it.
const QString kDesignCaption = QStringLiteral("Version 3.0.0.8826") +
                               QString(37, QLatin1Char(' ')) + QStringLiteral("Interface : ");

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
    SetOperationWindow(this);

    ConstructPages();
    ConnectHandlers();
    ConstructSkin();
    InstallDeviceListExport(ui->lvList, search_->Cameras(), this);
    suitempckModifyClick(); // the password fields start hidden, "Change Password" unchecked
    FormCreate();
    ConstructKeyboard();

    // A request to close the window is taken also while an operation runs: by the title bar's
    // close box and keys and by Exit.
    const QList<QShortcut*> titleBarKeys = ui->suiForm1->findChildren<QShortcut*>();
    SetCloseControls(
        {ui->suiForm1->findChild<QToolButton*>(QStringLiteral("suiForm1Close")), ui->sbExit},
        {titleBarKeys.begin(), titleBarKeys.end()});
    SetCloseRequestHandlers([this] { frame_->ShowClosing(); }, [this] { EndOnCloseRequest(); });
}

void TForm1::ConstructPages() {
    Ui::TForm1& c = *ui;
    CreateAddressControls();
    WindowParts parts;
    parts.window = this;
    parts.pages = c.pgPages;
    parts.titleBar = c.suiForm1;
    parts.Panel1 = c.Panel1;
    parts.Label30 = c.Label30;
    parts.pbProgress = c.pbProgress;
    parts.edUserName = c.edUserName;
    parts.edPass = c.edPass;
    parts.sbSearch = c.sbSearch;
    parts.sbLink = c.sbLink;
    parts.sbLAN = c.sbLAN;
    parts.sbWireless = c.sbWireless;
    parts.sbExit = c.sbExit;
    parts.lvList = c.lvList;
    parts.gbInformation = c.gbInformation;
    frame_ = std::make_unique<PageFrame>(parts);

    // The live view is made after the search page it uses; the search page reaches the viewer
    // only through these two steps.
    SearchPage::Viewer viewer;
    viewer.stop = [this] { liveView_->StopViewer(); };
    viewer.forget = [this] { liveView_->StopViewer(true); };
    search_ =
        std::make_unique<SearchPage>(*frame_,
                                     SearchPage::Widgets{c.lvList, c.lbCount, c.lbModel, c.lbStatus,
                                                         c.lbDHCP, c.lbWIFI, c.lbConnect, c.lbKOVS},
                                     std::move(viewer));
    liveView_ = std::make_unique<LiveViewPage>(*frame_, *search_,
                                               LiveViewPage::Widgets{c.Cam, c.lbConnect});
    lan_ = std::make_unique<LanWizardPage>(
        *frame_, *search_,
        LanWizardPage::Widgets{c.gbLAN, c.gbUser, c.rbStatic, c.rbDHCP, ipIP, ipMask, ipGateway,
                               ipDNS1, ipDNS2, c.ckModify, c.Label13, c.Label14, c.Label15,
                               c.edNewName, c.edNewPassword1, c.edNewPassword2});
    InstallBatchSetup(*frame_, *search_, c.lvList, c.sbSeveral);
    wlanTest_ = std::make_unique<WlanTestPage>(
        *frame_, *search_, WlanTestPage::Widgets{c.gbWLAN3, c.gbWLAN, c.gbWireless, c.edMAC2},
        timer1_);
    WirelessPages::Widgets wireless{};
    wireless.gbWireless = c.gbWireless;
    wireless.lvWireless = c.lvWireless;
    wireless.edSSID = c.edSSID;
    wireless.edBSSID = c.edBSSID;
    wireless.cbMode = c.cbMode;
    wireless.cbChannel = c.cbChannel;
    wireless.cbSecurity = c.cbSecurity;
    wireless.cbWPAMode = c.cbWPAMode;
    wireless.cbAuth = c.cbAuth;
    wireless.cbDefaultKey = c.cbDefaultKey;
    wireless.edKey = c.edKey;
    wireless.edWPA = c.edWPA;
    wireless.edWPAMETHOD = c.edWPAMETHOD;
    wireless.edCIPHERMODE = c.edCIPHERMODE;
    wireless.lbAuth = c.lbAuth;
    wireless.lbWEB = c.lbWEB;
    wireless.lbWPAMode = c.lbWPAMode;
    wireless.lbWPA = c.lbWPA;
    wireless.lbHint = c.lbHint;
    wireless.gbWLAN = c.gbWLAN;
    wireless.sbWStstic = c.sbWStstic;
    wireless.sbWDHCP = c.sbWDHCP;
    wireless.sbWired = c.sbWired;
    wireless.sbAuto = c.sbAuto;
    wireless.ipWIP = ipWIP;
    wireless.ipWMask = ipWMask;
    wireless.ipWGateway = ipWGateway;
    wireless.edWIP = c.edWIP;
    wireless.edWMask = c.edWMask;
    wireless.edWGateway = c.edWGateway;
    wireless.edMac = c.edMac;
    wireless.edMAC2 = c.edMAC2;
    wireless_ = std::make_unique<WirelessPages>(*frame_, *search_, *wlanTest_, wireless,
                                                [this] { liveView_->StopViewer(); });
}

void TForm1::ConnectHandlers() {
    Ui::TForm1& c = *ui;
    connect(&timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(c.suiForm1, &SkinTitleBar::CloseClicked, this, &TForm1::sbExitClick);
    connect(c.suiForm1, &SkinTitleBar::MinimiseClicked, this, &QWidget::showMinimized);
    connect(c.sbExit, &QPushButton::clicked, this, &TForm1::sbExitClick);
    connect(c.sbSearch, &QPushButton::clicked, this, &TForm1::sbSearchClick);
    connect(c.lvList, &QTreeWidget::itemSelectionChanged, this, &TForm1::suitemplvListSelectItem);
    connect(c.lvList->header(), &QHeaderView::sectionClicked, this, &TForm1::lvListColumnClick);
    connect(c.lvList, &QTreeWidget::itemDoubleClicked, this, &TForm1::suitemplvListDblClick);
    connect(c.sbLink, &QPushButton::clicked, this, &TForm1::sbLinkClick);
    connect(c.sbLAN, &QPushButton::clicked, this, &TForm1::sbLANClick);
    connect(c.rbStatic, &QRadioButton::clicked, this, &TForm1::suitemprbStaticClick);
    connect(c.rbDHCP, &QRadioButton::clicked, this, &TForm1::suitemprbDHCPClick);
    connect(c.SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(c.sbNext, &QPushButton::clicked, this, &TForm1::sbNextClick);
    connect(c.SpeedButton3, &QPushButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(c.ckModify, &QCheckBox::clicked, this, &TForm1::suitempckModifyClick);
    connect(c.sbSubmit, &QPushButton::clicked, this, &TForm1::sbSubmitClick);
    connect(c.sbWireless, &QPushButton::clicked, this, &TForm1::sbWirelessClick);
    connect(c.sbBack, &QPushButton::clicked, this, &TForm1::sbBackClick);
    connect(c.cbSecurity, &QComboBox::activated, this, &TForm1::suitempcbSecurityChange);
    connect(c.cbMode, &QComboBox::activated, this, &TForm1::suitempcbModeChange);
    connect(c.cbDefaultKey, &QComboBox::activated, this, &TForm1::suitempcbDefaultKeyChange);
    connect(c.lvWireless, &QTreeWidget::itemClicked, this, &TForm1::suitemplvWirelessClick);
    connect(c.lvWireless, &QTreeWidget::itemSelectionChanged, this, &TForm1::lvWirelessSelectItem);
    connect(c.sbWNext, &QPushButton::clicked, this, &TForm1::sbWNextClick);
    connect(c.sbWBack, &QPushButton::clicked, this, &TForm1::sbWBackClick);
    connect(c.sbWStstic, &QRadioButton::clicked, this, &TForm1::suitempsbWStsticClick);
    connect(c.sbWired, &QRadioButton::clicked, this, &TForm1::suitempsbWStsticClick);
    connect(c.sbAuto, &QRadioButton::clicked, this, &TForm1::suitempsbWStsticClick);
    connect(c.sbWDHCP, &QRadioButton::clicked, this, &TForm1::suitempsbWDHCPClick);
    connect(c.sbWSubmit, &QPushButton::clicked, this, &TForm1::sbWSubmitClick);
    connect(c.sbTest, &QPushButton::clicked, this, &TForm1::sbTestClick);
    connect(c.SpeedButton2, &QPushButton::clicked, this, &TForm1::SpeedButton2Click);
    // The viewer's state shows in the panel's connection row.
    connect(c.Cam, &TVidrolux::OnConnected, this, &TForm1::CamConnected);
    connect(c.Cam, &TVidrolux::OnError, this, &TForm1::CamError);
    connect(c.Cam, &TVidrolux::OnDisconnected, this, &TForm1::CamDisconnected);
}

TForm1::~TForm1() {
    FormDestroy();
    if (g_form1 == this) {
        SetCloseRequestHandlers({}, {});
        g_form1 = nullptr;
    }
}

void TForm1::ConstructSkin() {
    // Labels show what cameras send; none of them ever reads its text as markup.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    ColourList(ui->lvList);
    ColourList(ui->lvWireless);
    QPalette navy = ui->lbCount->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    ui->lbCount->setPalette(navy);
    for (QTreeWidget* list : {ui->lvList, ui->lvWireless}) {
        list->setItemDelegate(new ListRowDelegate(list));
        // The delegate frames the whole row; the style's own focus rectangle (one cell, or a
        // tinted row with all columns) stays off.
        list->setAllColumnsShowFocus(false);
    }

    // Labels that show a value carry their caption as accessible name and read their text as
    // the value.
    const struct {
        QLabel* label;
        const char* name;
    } valueLabels[] = {
        {ui->lbCount, nullptr}, // named in the form
        {ui->lbModel, "Model Name"},   {ui->lbStatus, "Network"},
        {ui->lbDHCP, "DHCP"},          {ui->lbWIFI, "WiFi"},
        {ui->lbConnect, "Connection"}, {ui->lbKOVS, "Device ID (for KOVS)"},
    };
    for (const auto& v : valueLabels)
        MakeValueLabel(v.label, v.name);

    // Pictures are rendered for the ratio the widget is painted at, sharp at 125, 150 and 200 %.
    for (PicturePanel* panel :
         {ui->gbInformation, ui->gbWLAN3, ui->gbUser, ui->gbWLAN, ui->gbWireless, ui->gbLAN})
        panel->SetPictureSource(PictureSourceOf(QStringLiteral("BG")));
    ui->suiImagePanel1->SetPictureSource(PictureSourceOf(QStringLiteral("BG1")));

    ui->edPass->setText(QStringLiteral("sorel"));
    ui->suiForm1->SetCaption(QStringLiteral("Tarrow Seekmark ") + kDesignCaption);
    ui->suiForm1->SetIcon(LoadIcon(QStringLiteral("ICON_16")));
    ui->suiForm1->SetButtonPictures(LoadIcon(QStringLiteral("TB_MINIMIZE")),
                                    LoadIcon(QStringLiteral("TB_CLOSE")));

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
        b.button->SetPictureSources(PictureSourceOf(QLatin1String(b.normal)),
                                    PictureSourceOf(QLatin1String(b.disabled)));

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
    // CHANNEL is as wide as its heading needs with the skin's padding; MODE gives the room.
    const int surveyWidths[] = {145, 105, 112, 85, 105, 60};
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

void TForm1::ConstructKeyboard() {
    Ui::TForm1& c = *ui;
    auto* keyboard = new WindowKeyboard(*this, c.lvList, c.lvWireless);
    for (QTreeWidget* list : {c.lvList, c.lvWireless})
        list->installEventFilter(keyboard);
    keyboard->ShowListInFront();

    SetLayoutTabOrder();
}

void TForm1::SetLayoutTabOrder() {
    Ui::TForm1& c = *ui;
    // The list (whichever is in front), the five buttons and the several cameras' entry, the page
    // in front, the credentials.
    std::vector<QWidget*> order{c.lvWireless, c.lvList,     c.sbSearch, c.sbLink,
                                c.sbLAN,      c.sbWireless, c.sbExit,   c.sbSeveral};
    CollectFocusableInReadingOrder(c.pgPages, order);
    CollectFocusableInReadingOrder(c.suiImagePanel1, order);
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::FormCreate() {
    search_->SetCaptionBase(ui->suiForm1->Caption());
    BringToFront(ui->gbInformation);
    if (Services().addFirewallException)
        Services().addFirewallException(ProgramPath(), "Orvane II");
    // The temporary link-local address is not arranged here: its probes take about a second on
    // a host without one, and the window would wait for them before it first appears. It is
    // arranged off the window's thread during the timer's first wait (ArrangeAddressDuringWait);
    // every search makes sure of it again before it sends anything.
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
    frame_->EnableImageButtons(false);
    timer1_.start();
    // Once the window has had its first turn of the event loop: the first search then finds the
    // address in place and sends on the tick, one second after the show, not after the probes.
    QTimer::singleShot(0, this, [this] { ArrangeAddressDuringWait(); });
}

void TForm1::ArrangeAddressDuringWait() {
    if (initialSearchDone_ != 0 || !timer1_.isActive() || !isVisible())
        return;
    const OperationScope operation;
    if (!operation)
        return;
    arrangingAddress_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{arrangingAddress_};
    search_->ArrangeLinkLocalAddress();
    if (CloseRequested())
        return;
    // The tick came while the address was being arranged: its search runs now, in this operation.
    if (std::exchange(searchAfterAddress_, false))
        search_->RunSearch();
}

void TForm1::Timer1Timer() {
    if (initialSearchDone_ == 0) {
        timer1_.stop();
        initialSearchDone_ = 1;
        // The address is still being arranged: the search waits for that step, which runs it.
        if (arrangingAddress_) {
            searchAfterAddress_ = true;
            return;
        }
        sbSearchClick();
        return;
    }
    // Later ticks drive the wait after a wireless update, and only that.
    if (wlanTest_->WaitRunning())
        wlanTest_->CountDownWlanWait();
}

void TForm1::sbExitClick() {
    close();
}

void TForm1::EndOnCloseRequest() {
    hide();
    FormDestroy();
    if (processEnd_)
        processEnd_();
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
    frame_->BringToFront(page);
}

void TForm1::SetTitleText(const QString& text) {
    frame_->SetTitleText(text);
}

QString TForm1::TitleText() const {
    return frame_->TitleText();
}

QMessageBox::StandardButton TForm1::ShowMessage(const QString& text, const QString& title,
                                                QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons) {
    return frame_->ShowMessage(text, title, icon, buttons);
}

// The handlers: each forwards to its page.

const QString& TForm1::CaptionBase() const {
    return search_->CaptionBase();
}
void TForm1::sbSearchClick() {
    search_->sbSearchClick();
}
void TForm1::RunSearch(int delayMs) {
    search_->RunSearch(delayMs);
}
CameraList& TForm1::Cameras() {
    return search_->Cameras();
}
void TForm1::ListCamera(const DeviceRecord& device, const CredentialRecord& credentials) {
    if (const CameraList::Added added = search_->Cameras().Add(device, credentials);
        added.outcome == CameraList::Outcome::kNew)
        search_->AddDeviceRow(added.row);
}
void TForm1::SelectFirstCamera() {
    search_->SelectFirstCamera();
}
void TForm1::ShowDeviceInformation(int index) {
    search_->ShowDeviceInformation(index);
}
void TForm1::suitemplvListSelectItem() {
    search_->suitemplvListSelectItem();
}
void TForm1::lvListColumnClick(int column) {
    search_->lvListColumnClick(column);
}
int TForm1::lvListTag() const {
    return search_->lvListTag();
}
int TForm1::CamerasNotListed() const {
    return search_->CamerasNotListed();
}

void TForm1::sbLinkClick() {
    liveView_->sbLinkClick();
}
void TForm1::CamConnected() {
    liveView_->CamConnected();
}
void TForm1::CamError() {
    liveView_->CamError();
}
void TForm1::CamDisconnected() {
    liveView_->CamDisconnected();
}
void TForm1::suitemplvListDblClick() {
    liveView_->suitemplvListDblClick();
}
bool TForm1::CamIsConnected() const {
    return liveView_->CamIsConnected();
}

void TForm1::sbLANClick() {
    lan_->sbLANClick();
}
void TForm1::suitemprbStaticClick() {
    lan_->suitemprbStaticClick();
}
void TForm1::suitemprbDHCPClick() {
    lan_->suitemprbDHCPClick();
}
void TForm1::SpeedButton1Click() {
    lan_->SpeedButton1Click();
}
void TForm1::sbNextClick() {
    lan_->sbNextClick();
}
void TForm1::SpeedButton3Click() {
    lan_->SpeedButton3Click();
}
void TForm1::suitempckModifyClick() {
    lan_->suitempckModifyClick();
}
void TForm1::sbSubmitClick() {
    lan_->sbSubmitClick();
}
void TForm1::WebConfig1() {
    lan_->WebConfig1();
}

void TForm1::sbWirelessClick() {
    wireless_->sbWirelessClick();
}
void TForm1::sbBackClick() {
    wireless_->sbBackClick();
}
void TForm1::suitempcbSecurityChange() {
    wireless_->suitempcbSecurityChange();
}
void TForm1::suitempcbModeChange() {
    wireless_->suitempcbModeChange();
}
void TForm1::suitempcbDefaultKeyChange() {
    wireless_->suitempcbDefaultKeyChange();
}
void TForm1::suitemplvWirelessClick() {
    wireless_->suitemplvWirelessClick();
}
void TForm1::lvWirelessSelectItem() {
    wireless_->lvWirelessSelectItem();
}
void TForm1::edKeyClick() {
    wireless_->edKeyClick();
}
void TForm1::edWPAClick() {
    wireless_->edWPAClick();
}
void TForm1::edKeyKeyDown() {
    wireless_->edKeyKeyDown();
}
void TForm1::edWPAKeyDown() {
    wireless_->edWPAKeyDown();
}
void TForm1::sbWNextClick() {
    wireless_->sbWNextClick();
}
void TForm1::sbWBackClick() {
    wireless_->sbWBackClick();
}
void TForm1::suitempsbWStsticClick() {
    wireless_->suitempsbWStsticClick();
}
void TForm1::suitempsbWDHCPClick() {
    wireless_->suitempsbWDHCPClick();
}
void TForm1::sbWSubmitClick() {
    wireless_->sbWSubmitClick();
}
void TForm1::sbTestClick() {
    wlanTest_->sbTestClick();
}
void TForm1::SpeedButton2Click() {
    wlanTest_->SpeedButton2Click();
}

} // namespace seekmark
