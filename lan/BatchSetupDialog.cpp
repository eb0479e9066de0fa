#include "lan/BatchSetupDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "discovery/device_table.h"
#include "discovery/list_compare.h"
#include "discovery/search_page.h"
#include "hostnet/host_operations.h"
#include "lan/batch_operations.h"
#include "lan/batch_summary.h"
#include "widgets/IpAddressEdit.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"
#include "window/MessageBox.h"
#include "window/PageFrame.h"

namespace seekmark {

namespace {

const QString kDialogTitle = QStringLiteral("Set up several cameras");

// The columns of the camera list.
enum CameraColumn { kCameraTitle, kCameraMac, kCameraMode, kCameraIp, kCameraMask, kCameraGateway };
// The columns of the dry run's and the result's table.
// The columns of the dry run's and the result's table: what a person came for (status and
// reason) fits without scrolling; the whole settings, now and planned, are the change's tooltip
// and in the export.
enum RowColumn { kRowTitle, kRowMac, kRowLine, kRowChange, kRowStatus, kRowDetail };

// The widest the title grows to fit its texts, and the room the change keeps (more when the
// reason can spare it); longer texts are elided, whole in their tooltip. The rest goes to the
// reason.
constexpr int kMaxTitleWidth = 150;
constexpr int kMinChangeWidth = 190;
constexpr int kMinReasonWidth = 220;

// A wait between the steps of the follow-up's pause, so that Cancel is taken within it.
constexpr int kPauseStepMs = 250;

// Why a camera that was sent its settings is not confirmed after a cancel.
constexpr std::string_view kCancelledBeforeSearch = "cancelled before the follow-up search";

// The cameras of the device tables, in the list's row order.
std::vector<ListedCamera> ListedCamerasOfTables() {
    const DeviceTables& t = TheDeviceTables();
    const int count = std::clamp(t.DeviceCount, 0, kMaxDevices);
    std::vector<ListedCamera> cameras;
    cameras.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        cameras.push_back({t.DeviceTable[i], t.CredentialTable[i]});
    return cameras;
}

QString AddressText(Ipv4 address) {
    return QString::fromStdString(FormatIpv4(address));
}

Ipv4 ControlAddress(const IpAddressEdit* control) {
    return Ipv4FromHostValue(control->Address());
}

std::optional<Ipv4> OptionalAddress(const IpAddressEdit* control) {
    if (control->IsBlank())
        return std::nullopt;
    return ControlAddress(control);
}

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

IpAddressEdit* AddressControl(QWidget* parent, const char* name, const char* caption,
                              bool hostField) {
    auto* control = new IpAddressEdit(parent);
    control->setObjectName(QLatin1String(name));
    control->SetCaption(QLatin1String(caption));
    if (hostField) {
        for (int field = 0; field < 3; ++field)
            control->SetFieldRange(field, 0, 254);
        control->SetFieldRange(3, 1, 254);
    }
    return control;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
    auto* button = new QPushButton(QLatin1String(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

QLineEdit* Edit(QWidget* parent, const char* name, bool password) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Runs `changed` whenever the watched widget is enabled or disabled.
class EnabledChangeWatch : public QObject {
public:
    EnabledChangeWatch(std::function<void()> changed, QObject* parent)
        : QObject(parent), changed_(std::move(changed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            changed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed_;
};

} // namespace

// Marks the dialog busy for an operation: every input held, Cancel offered. On leaving, the
// controls come back, and a close asked for meanwhile is carried out.
class BatchSetupDialog::BusyScope {
public:
    explicit BusyScope(BatchSetupDialog& dialog) : d_(dialog) {
        d_.busy_ = true;
        d_.cancel_ = false;
        d_.UpdateControls();
    }
    ~BusyScope() {
        d_.busy_ = false;
        d_.UpdateControls();
        if (d_.closeWanted_ && !CloseRequested())
            d_.close();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    BatchSetupDialog& d_;
};

BatchSetupDialog::BatchSetupDialog(PageFrame& frame, SearchPage& search)
    : QDialog(frame.w.window), frame_(frame), search_(search) {
    setObjectName(QStringLiteral("BatchSetupDialog"));
    setWindowTitle(kDialogTitle);
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);

    c_.lvCameras = new QTreeWidget(this);
    c_.lvCameras->setObjectName(QStringLiteral("lvCameras"));
    c_.lvCameras->setRootIsDecorated(false);
    c_.lvCameras->setHeaderLabels({QStringLiteral("Camera"), QStringLiteral("MAC"),
                                   QStringLiteral("Mode"), QStringLiteral("IP address"),
                                   QStringLiteral("Subnet mask"), QStringLiteral("Gateway")});
    layout->addWidget(new QLabel(QStringLiteral("Cameras to set up:"), this));
    layout->addWidget(c_.lvCameras, 3);

    auto* plan = new QGroupBox(QStringLiteral("Plan"), this);
    auto* planGrid = new QGridLayout(plan);
    c_.rbRange = new QRadioButton(QStringLiteral("Fixed addresses from"), plan);
    c_.rbRange->setObjectName(QStringLiteral("rbRange"));
    c_.rbRange->setChecked(true);
    c_.ipStart = AddressControl(plan, "ipStart", "Start address", true);
    c_.ipMask = AddressControl(plan, "ipMask", "Subnet Mask", false);
    c_.ipMask->SetAddress(0xFFFFFF00u);
    c_.ipGateway = AddressControl(plan, "ipGateway", "Gateway", true);
    c_.ipDNS1 = AddressControl(plan, "ipDNS1", "Primary DNS", false);
    c_.ipDNS2 = AddressControl(plan, "ipDNS2", "Secondary DNS", false);
    planGrid->addWidget(c_.rbRange, 0, 0);
    planGrid->addWidget(c_.ipStart, 0, 1);
    planGrid->addWidget(new QLabel(QStringLiteral("upward, in the list's order"), plan), 0, 2);
    planGrid->addWidget(new QLabel(QStringLiteral("Subnet mask:"), plan), 1, 0);
    planGrid->addWidget(c_.ipMask, 1, 1);
    planGrid->addWidget(new QLabel(QStringLiteral("Gateway:"), plan), 2, 0);
    planGrid->addWidget(c_.ipGateway, 2, 1);
    planGrid->addWidget(new QLabel(QStringLiteral("DNS1, DNS2 (blank: keep):"), plan), 3, 0);
    planGrid->addWidget(c_.ipDNS1, 3, 1);
    planGrid->addWidget(c_.ipDNS2, 3, 2);
    c_.rbPlanFile = new QRadioButton(QStringLiteral("Plan file (CSV or JSON)"), plan);
    c_.rbPlanFile->setObjectName(QStringLiteral("rbPlanFile"));
    c_.edPlanFile = Edit(plan, "edPlanFile", false);
    c_.sbBrowse = Button(plan, "sbBrowse", "Browse...");
    planGrid->addWidget(c_.rbPlanFile, 4, 0);
    planGrid->addWidget(c_.edPlanFile, 4, 1, 1, 2);
    planGrid->addWidget(c_.sbBrowse, 4, 3, Qt::AlignLeft);
    // The address boxes keep their own width; the room left stays at the right.
    planGrid->setColumnStretch(3, 1);
    layout->addWidget(plan);

    auto* login = new QGroupBox(QStringLiteral("Login"), this);
    auto* loginGrid = new QGridLayout(login);
    c_.edUserName = Edit(login, "edUserName", false);
    c_.edPassword = Edit(login, "edPassword", true);
    c_.ckNewPassword = new QCheckBox(QStringLiteral("New administrator password"), login);
    c_.ckNewPassword->setObjectName(QStringLiteral("ckNewPassword"));
    c_.edNewPassword1 = Edit(login, "edNewPassword1", true);
    c_.edNewPassword2 = Edit(login, "edNewPassword2", true);
    loginGrid->addWidget(new QLabel(QStringLiteral("User name:"), login), 0, 0);
    loginGrid->addWidget(c_.edUserName, 0, 1);
    loginGrid->addWidget(new QLabel(QStringLiteral("Password:"), login), 0, 2);
    loginGrid->addWidget(c_.edPassword, 0, 3);
    loginGrid->addWidget(c_.ckNewPassword, 1, 0);
    loginGrid->addWidget(c_.edNewPassword1, 1, 1);
    loginGrid->addWidget(new QLabel(QStringLiteral("Confirm:"), login), 1, 2);
    loginGrid->addWidget(c_.edNewPassword2, 1, 3);
    // Said where the person chooses to send: the cameras' own protocol, kept as it is.
    auto* inClear = new QLabel(
        QStringLiteral("The settings packet carries the current and any new password in clear on "
                       "the network segment, as the cameras' protocol has it: anyone on that "
                       "segment can read them. The dry run logs in to each camera with an "
                       "address of its own."),
        login);
    inClear->setObjectName(QStringLiteral("lbInClear"));
    inClear->setWordWrap(true);
    loginGrid->addWidget(inClear, 2, 0, 1, 4);
    layout->addWidget(login);
    // The login of the main window, as the single-camera wizard uses it.
    c_.edUserName->setText(frame_.w.edUserName ? frame_.w.edUserName->text()
                                               : QStringLiteral("admin"));
    if (frame_.w.edPass)
        c_.edPassword->setText(frame_.w.edPass->text());

    auto* actions = new QHBoxLayout();
    c_.sbDryRun = Button(this, "sbDryRun", "&Dry run");
    c_.sbApply = Button(this, "sbApply", "&Apply");
    c_.sbCancel = Button(this, "sbCancel", "Cancel");
    c_.pbBatch = new QProgressBar(this);
    c_.pbBatch->setObjectName(QStringLiteral("pbBatch"));
    c_.pbBatch->setValue(0);
    actions->addWidget(c_.sbDryRun);
    actions->addWidget(c_.sbApply);
    actions->addWidget(c_.sbCancel);
    actions->addWidget(c_.pbBatch, 1);
    layout->addLayout(actions);

    c_.lvResults = new QTreeWidget(this);
    c_.lvResults->setObjectName(QStringLiteral("lvResults"));
    c_.lvResults->setRootIsDecorated(false);
    c_.lvResults->setHeaderLabels({QStringLiteral("Camera"), QStringLiteral("MAC"),
                                   QStringLiteral("Line"), QStringLiteral("Change"),
                                   QStringLiteral("Status"), QStringLiteral("Reason")});
    c_.lvResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c_.lvResults->setTextElideMode(Qt::ElideRight);
    c_.lvResults->header()->setStretchLastSection(true);
    c_.lbCounts = new QLabel(this);
    c_.lbCounts->setObjectName(QStringLiteral("lbCounts"));
    layout->addWidget(c_.lbCounts);
    layout->addWidget(c_.lvResults, 3);
    c_.lbStatus = new QLabel(this);
    c_.lbStatus->setObjectName(QStringLiteral("lbStatus"));
    c_.lbStatus->setTextFormat(Qt::PlainText);
    c_.lbStatus->setWordWrap(true);
    layout->addWidget(c_.lbStatus);

    auto* bottom = new QHBoxLayout();
    c_.sbExportCsv = Button(this, "sbExportCsv", "Export as C&SV...");
    c_.sbExportJson = Button(this, "sbExportJson", "Export as &JSON...");
    c_.sbClose = Button(this, "sbClose", "Close");
    bottom->addWidget(c_.sbExportCsv);
    bottom->addWidget(c_.sbExportJson);
    bottom->addStretch(1);
    bottom->addWidget(c_.sbClose);
    layout->addLayout(bottom);

    // Every label shows plain text: camera texts reach none of them as markup.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);

    cameras_ = ListedCamerasOfTables();
    FillCameras(cameras_);

    connect(c_.sbDryRun, &QPushButton::clicked, this, [this] { sbDryRunClick(); });
    connect(c_.sbApply, &QPushButton::clicked, this, [this] { sbApplyClick(); });
    connect(c_.sbCancel, &QPushButton::clicked, this, [this] { sbCancelClick(); });
    connect(c_.sbBrowse, &QPushButton::clicked, this, [this] { sbBrowseClick(); });
    connect(c_.sbExportCsv, &QPushButton::clicked, this,
            [this] { ExportRows(ListExportFormat::kCsv); });
    connect(c_.sbExportJson, &QPushButton::clicked, this,
            [this] { ExportRows(ListExportFormat::kJson); });
    connect(c_.sbClose, &QPushButton::clicked, this, &QWidget::close);
    connect(c_.lvCameras, &QTreeWidget::itemChanged, this, [this] { UpdateControls(); });
    connect(c_.rbRange, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(c_.ckNewPassword, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    UpdateControls();
}

void BatchSetupDialog::FillCameras(const std::vector<ListedCamera>& cameras) {
    // The checks stay with their cameras; at the start, the rows selected in the window's list.
    std::set<std::string> checked;
    if (c_.lvCameras->topLevelItemCount() == 0) {
        for (const QTreeWidgetItem* item : frame_.w.lvList->selectedItems())
            checked.insert(item->text(kMacColumn).toStdString());
    } else {
        for (int i = 0; i < c_.lvCameras->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = c_.lvCameras->topLevelItem(i);
            if (item->checkState(kCameraTitle) == Qt::Checked)
                checked.insert(item->text(kCameraMac).toStdString());
        }
    }
    const QSignalBlocker quiet(c_.lvCameras);
    c_.lvCameras->clear();
    for (const ListedCamera& camera : cameras) {
        const DeviceRecord& d = camera.device;
        auto* item = new QTreeWidgetItem(c_.lvCameras);
        const std::string mac = FormatMac(d.MacAddress);
        item->setText(kCameraTitle, CameraText(DeviceTitleOf(d)));
        item->setText(kCameraMac, QString::fromStdString(mac));
        item->setText(kCameraMode,
                      d.StaticIp != 0 ? QStringLiteral("static") : QStringLiteral("DHCP"));
        item->setText(kCameraIp, AddressText(d.IpAddress));
        item->setText(kCameraMask, AddressText(d.SubnetMask));
        item->setText(kCameraGateway, AddressText(d.Gateway));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(kCameraTitle, checked.count(mac) ? Qt::Checked : Qt::Unchecked);
    }
    // Every column as wide as its texts (the MAC whole), the title at most kMaxTitleWidth.
    for (int column = 0; column < c_.lvCameras->columnCount(); ++column)
        c_.lvCameras->resizeColumnToContents(column);
    c_.lvCameras->setColumnWidth(
        kCameraTitle, std::min(c_.lvCameras->columnWidth(kCameraTitle), kMaxTitleWidth + 24));
    UpdateControls();
}

std::vector<MacBytes> BatchSetupDialog::CheckedMacs() const {
    std::vector<MacBytes> macs;
    for (int i = 0; i < c_.lvCameras->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = c_.lvCameras->topLevelItem(i);
        if (item->checkState(kCameraTitle) != Qt::Checked)
            continue;
        if (const auto mac = ParseMacText(item->text(kCameraMac).toStdString()))
            macs.push_back(*mac);
    }
    return macs;
}

void BatchSetupDialog::UpdateControls() {
    const bool idle = !busy_;
    const bool range = c_.rbRange->isChecked();
    bool anyChecked = false;
    for (int i = 0; i < c_.lvCameras->topLevelItemCount() && !anyChecked; ++i)
        anyChecked = c_.lvCameras->topLevelItem(i)->checkState(kCameraTitle) == Qt::Checked;
    for (QWidget* input :
         std::initializer_list<QWidget*>{c_.lvCameras, c_.rbRange, c_.rbPlanFile, c_.edUserName,
                                         c_.edPassword, c_.ckNewPassword})
        input->setEnabled(idle);
    for (QWidget* input :
         std::initializer_list<QWidget*>{c_.ipStart, c_.ipMask, c_.ipGateway, c_.ipDNS1, c_.ipDNS2})
        input->setEnabled(idle && range);
    c_.edPlanFile->setEnabled(idle && !range);
    c_.sbBrowse->setEnabled(idle && !range);
    c_.edNewPassword1->setEnabled(idle && c_.ckNewPassword->isChecked());
    c_.edNewPassword2->setEnabled(idle && c_.ckNewPassword->isChecked());
    c_.sbDryRun->setEnabled(idle);
    // Nothing is sent to a camera nobody checked.
    c_.sbApply->setEnabled(idle && anyChecked);
    c_.sbCancel->setEnabled(busy_);
    c_.sbExportCsv->setEnabled(idle && !rows_.empty());
    c_.sbExportJson->setEnabled(idle && !rows_.empty());
}

void BatchSetupDialog::SetStatus(const QString& text) {
    c_.lbStatus->setText(text);
}

void BatchSetupDialog::ShowRows(std::vector<BatchRow> rows) {
    rows_ = std::move(rows);
    c_.lvResults->clear();
    bool anyLine = false;
    for (const BatchRow& row : rows_) {
        const std::vector<std::string> texts = BatchRowTexts(row);
        const auto text = [&](std::string_view name) {
            const auto names = BatchColumnNames();
            const auto at = std::find(names.begin(), names.end(), name);
            return at == names.end() ? QString() : Utf8(texts[std::size_t(at - names.begin())]);
        };
        auto* item = new QTreeWidgetItem(c_.lvResults);
        item->setText(kRowTitle, text("title"));
        item->setText(kRowMac, text("mac"));
        item->setText(kRowLine, text("line"));
        item->setText(kRowChange, Utf8(BatchChangeText(row)));
        item->setText(kRowStatus, text("status"));
        item->setText(kRowDetail, text("detail"));
        // The whole settings, now and as planned, and every text a column may cut.
        QString settings = QStringLiteral("Would get: ") + Utf8(BatchPlannedText(row));
        if (row.found)
            settings.prepend(QStringLiteral("Now: ") + Utf8(BatchSettingsText(row.current)) +
                             QLatin1Char('\n'));
        item->setToolTip(kRowChange, settings);
        item->setToolTip(kRowTitle, item->text(kRowTitle));
        item->setToolTip(kRowDetail, item->text(kRowDetail));
        anyLine = anyLine || row.line > 0;
    }
    // A range plan has no lines.
    c_.lvResults->setColumnHidden(kRowLine, !anyLine);
    for (int column = 0; column < kRowDetail; ++column)
        c_.lvResults->resizeColumnToContents(column);
    c_.lvResults->setColumnWidth(kRowTitle,
                                 std::min(c_.lvResults->columnWidth(kRowTitle), kMaxTitleWidth));
    // The change gets what the reason can spare.
    int others = 0;
    for (int column = 0; column < kRowDetail; ++column)
        if (column != kRowChange && !c_.lvResults->isColumnHidden(column))
            others += c_.lvResults->columnWidth(column);
    const int spare = c_.lvResults->viewport()->width() - others - kMinReasonWidth;
    c_.lvResults->setColumnWidth(kRowChange, std::min(c_.lvResults->columnWidth(kRowChange),
                                                      std::max(kMinChangeWidth, spare)));
    c_.lbCounts->setText(rows_.empty() ? QString() : Utf8(BatchCountsText(rows_)));
    UpdateControls();
}

bool BatchSetupDialog::Stopped() const {
    return cancel_ || CloseRequested();
}

std::optional<BatchLogin> BatchSetupDialog::LoginOfDialog() {
    BatchLogin login;
    // The texts as typed, UTF-8; the checks refuse what a camera's channel cannot carry.
    login.userName = c_.edUserName->text().toStdString();
    login.password = c_.edPassword->text().toStdString();
    if (c_.ckNewPassword->isChecked()) {
        if (c_.edNewPassword1->text() != c_.edNewPassword2->text()) {
            SetStatus(QStringLiteral(
                "The new password and its confirmation differ: nothing was checked or sent."));
            c_.edNewPassword1->setFocus();
            return std::nullopt;
        }
        login.newPassword = c_.edNewPassword1->text().toStdString();
    }
    return login;
}

std::optional<BatchPlan> BatchSetupDialog::ReadPlanFile(const QString& path) {
    if (path.isEmpty()) {
        SetStatus(QStringLiteral("Choose a plan file first."));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetStatus(QStringLiteral("The plan file %1 could not be read: %2")
                      .arg(QDir::toNativeSeparators(path), file.errorString()));
        return std::nullopt;
    }
    // Read whole before anything is checked or sent; one byte over the limit is enough for the
    // parser to refuse it.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxPlanFileBytes) + 1);
    const PlanParseResult parsed =
        ParsePlan(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!parsed.plan) {
        SetStatus(QStringLiteral("The plan file %1 was not used, nothing was sent: %2")
                      .arg(QDir::toNativeSeparators(path),
                           QString::fromStdString(DescribePlanError(parsed.error))));
        return std::nullopt;
    }
    return parsed.plan;
}

void BatchSetupDialog::LoadPlanFile(const QString& path) {
    c_.rbPlanFile->setChecked(true);
    c_.edPlanFile->setText(path);
    const std::optional<BatchPlan> plan = ReadPlanFile(path);
    if (!plan) {
        UpdateControls();
        return;
    }
    // The cameras the file names become the checked ones; the user may uncheck some.
    std::set<std::string> named;
    for (const PlanEntry& entry : plan->entries)
        named.insert(FormatMacBytes(entry.mac));
    int listed = 0;
    {
        const QSignalBlocker quiet(c_.lvCameras);
        for (int i = 0; i < c_.lvCameras->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = c_.lvCameras->topLevelItem(i);
            const bool inPlan = named.count(item->text(kCameraMac).toStdString()) > 0;
            listed += inPlan ? 1 : 0;
            item->setCheckState(kCameraTitle, inPlan ? Qt::Checked : Qt::Unchecked);
        }
    }
    SetStatus(QStringLiteral("The plan names %1 cameras, %2 of them in the list.")
                  .arg(plan->entries.size())
                  .arg(listed));
    UpdateControls();
}

void BatchSetupDialog::sbBrowseClick() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open a plan file"), QDir::homePath(),
                                     QStringLiteral("Plan files (*.csv *.json);;All files (*)"));
    if (!path.isEmpty())
        LoadPlanFile(path);
}

std::optional<BatchPlan> BatchSetupDialog::PlanOfDialog() {
    const std::vector<MacBytes> checked = CheckedMacs();
    if (c_.rbPlanFile->isChecked()) {
        std::optional<BatchPlan> plan = ReadPlanFile(c_.edPlanFile->text());
        if (!plan)
            return std::nullopt;
        // A camera of the list that was unchecked is left out; one the list does not hold stays,
        // and the check reports it not found.
        std::set<MacBytes> listed;
        for (const ListedCamera& camera : cameras_)
            listed.insert(MacBytesOf(camera.device.MacAddress));
        const std::set<MacBytes> wanted(checked.begin(), checked.end());
        std::erase_if(plan->entries, [&](const PlanEntry& entry) {
            return listed.count(entry.mac) > 0 && wanted.count(entry.mac) == 0;
        });
        return plan;
    }

    if (checked.empty()) {
        SetStatus(QStringLiteral("Check the cameras to set up first."));
        return std::nullopt;
    }
    RangeRequest request;
    request.first = ControlAddress(c_.ipStart);
    request.mask = ControlAddress(c_.ipMask);
    request.gateway = ControlAddress(c_.ipGateway);
    request.dns1 = OptionalAddress(c_.ipDNS1);
    request.dns2 = OptionalAddress(c_.ipDNS2);
    // An address a listed camera reports is taken, whatever the probe says; the others are
    // probed many at a time.
    const std::string source =
        Services().getLocalAddress ? Services().getLocalAddress() : std::string();
    BatchProbeHooks hooks;
    hooks.addressAnswers = [this, &source](Ipv4 address) {
        // Once stopped nothing more is probed, and the plan is thrown away below.
        return Stopped() ? std::optional<bool>(true)
                         : ArpProbeAnswered(FormatIpv4(address), source);
    };
    const RangePlanResult made =
        RunBlocking([&] { return MakeRangePlanOnNetwork(checked, request, cameras_, hooks); });
    if (Stopped())
        return std::nullopt;
    if (!made.plan) {
        SetStatus(QStringLiteral("No plan was made, nothing was sent: ") +
                  QString::fromStdString(made.error));
        return std::nullopt;
    }
    return made.plan;
}

std::optional<std::vector<BatchRow>> BatchSetupDialog::RunChecks(const BatchPlan& plan) {
    std::optional<BatchLogin> login = LoginOfDialog();
    if (!login)
        return std::nullopt;
    const BatchProbeHooks system = SystemBatchProbeHooks();
    const std::string source =
        Services().getLocalAddress ? Services().getLocalAddress() : std::string();
    BatchProbeHooks hooks;
    // Logins and web forms only to cameras on this host's own links, as the command line's.
    hooks.onHostLink = system.onHostLink;
    hooks.addressAnswers = [this, &source](Ipv4 address) {
        return Stopped() ? std::optional<bool>(false)
                         : ArpProbeAnswered(FormatIpv4(address), source);
    };
    hooks.checkLogin = [this, &system](const ListedCamera& camera, const std::string& user,
                                       const std::string& password) {
        // Unreachable once stopped: the row is not refused for it, and the table is dropped.
        return Stopped() || !system.checkLogin ? -1 : system.checkLogin(camera, user, password);
    };
    hooks.formPostAddress = [this, &system](const ListedCamera& camera) {
        // Once stopped the table is dropped; what this returns is never shown.
        return Stopped() || !system.formPostAddress ? std::optional<Ipv4>(camera.device.IpAddress)
                                                    : system.formPostAddress(camera);
    };
    std::vector<BatchRow> rows =
        RunBlocking([&] { return DryRunBatch(plan, cameras_, *login, hooks); });
    if (Stopped())
        return std::nullopt;
    return rows;
}

std::optional<std::vector<BatchRow>> BatchSetupDialog::CheckPlanOfDialog() {
    SetStatus(QStringLiteral("Checking the plan..."));
    c_.pbBatch->setRange(0, 0);
    const std::optional<BatchPlan> plan = PlanOfDialog();
    std::optional<std::vector<BatchRow>> rows;
    if (plan)
        rows = RunChecks(*plan);
    c_.pbBatch->setRange(0, 100);
    c_.pbBatch->setValue(0);
    if (CloseRequested())
        return std::nullopt;
    if (cancel_) {
        SetStatus(QStringLiteral("Cancelled: nothing was sent."));
        return std::nullopt;
    }
    return rows;
}

void BatchSetupDialog::sbDryRunClick() {
    const OperationScope operation;
    if (!operation)
        return;
    const BusyScope busy(*this);
    std::optional<std::vector<BatchRow>> rows = CheckPlanOfDialog();
    if (!rows)
        return;
    const auto ready = std::count_if(rows->begin(), rows->end(), [](const BatchRow& row) {
        return row.status == BatchStatus::Ready;
    });
    const auto total = rows->size();
    ShowRows(std::move(*rows));
    SetStatus(QStringLiteral("Dry run: %1 of %2 cameras would be set up; nothing was sent.")
                  .arg(ready)
                  .arg(total));
}

void BatchSetupDialog::sbApplyClick() {
    const OperationScope operation;
    if (!operation)
        return;
    const BusyScope busy(*this);
    std::optional<std::vector<BatchRow>> checked = CheckPlanOfDialog();
    if (!checked)
        return;
    std::vector<BatchRow> rows = std::move(*checked);

    // The batch's own steps (ApplyBatch), run on the window's thread; every wait in them is taken
    // off it. Each camera's write runs to its end; Cancel or a close request stops the pass
    // before the next camera, ends the follow-up's pause and listen, and skips the password
    // checks still to come.
    const int total =
        static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const BatchRow& row) {
            return row.status == BatchStatus::Ready;
        }));
    SetStatus(QStringLiteral("Sending the settings to %1 cameras...").arg(total));
    QProgressBar* bar = c_.pbBatch;
    bar->setRange(0, total + 1);
    const BatchSendHooks system = SystemBatchSendHooks();
    const BatchProbeHooks probes = SystemBatchProbeHooks();
    BatchApplyHooks hooks;
    hooks.send.sendPacket = [&system](std::span<const std::uint8_t> packet) {
        if (system.sendPacket)
            RunBlockingToEnd([&] { system.sendPacket(packet); });
    };
    hooks.send.sendFormPost = [&system](Ipv4 address, std::string_view request) {
        return system.sendFormPost
                   ? RunBlockingToEnd([&] { return system.sendFormPost(address, request); })
                   : ConfigMngDelivery{};
    };
    hooks.send.progress = [bar](int handled, int) { bar->setValue(handled); };
    hooks.send.stopRequested = [this] { return Stopped(); };

    std::optional<std::vector<ListedCamera>> listed; // what the follow-up search listed
    hooks.followUpSearch = [&](int delayMs) {
        // The cameras need time to take their new settings, as after the single-camera wizard;
        // the pause is taken in steps so that Cancel ends it.
        if (!Stopped()) {
            SetStatus(QStringLiteral("Waiting for the cameras to take their settings..."));
            const auto sleep = Services().sleep;
            RunBlocking([&] {
                for (int left = delayMs; left > 0 && !Stopped(); left -= kPauseStepMs) {
                    if (sleep)
                        sleep(std::min(left, kPauseStepMs));
                }
            });
        }
        if (!Stopped()) {
            // One follow-up search, the window's own: the list shows the cameras as they are
            // now. Cancel ends its listen at once.
            SetStatus(QStringLiteral("Searching..."));
            search_.RunSearch(0, [this] { return cancel_.load(); });
        }
        bar->setValue(total + 1);
        if (Stopped())
            return FollowUpSearchResult{{}, std::string(kCancelledBeforeSearch)};
        listed = ListedCamerasOfTables();
        return FollowUpSearchResult{*listed, {}};
    };

    // A new password counts only once a login with it succeeds. A row whose check Cancel
    // skipped stays unconfirmed, and says so.
    std::set<MacBytes> skipped;
    bool checkingPasswords = false;
    hooks.checkLogin = [&](const ListedCamera& camera, const std::string& user,
                           const std::string& password) {
        if (!checkingPasswords) {
            SetStatus(QStringLiteral("Checking the new passwords..."));
            checkingPasswords = true;
        }
        if (Stopped() || !probes.checkLogin) {
            skipped.insert(MacBytesOf(camera.device.MacAddress));
            return -1;
        }
        return RunBlocking([&] { return probes.checkLogin(camera, user, password); });
    };

    rows = ApplyBatch(std::move(rows), hooks);
    if (CloseRequested())
        return;
    for (BatchRow& row : rows) {
        if (row.status == BatchStatus::NotConfirmed && skipped.count(row.mac))
            row.detail = "cancelled before the new password was checked";
    }
    if (listed) {
        cameras_ = *listed;
        FillCameras(cameras_);
    }
    const auto done = std::count_if(rows.begin(), rows.end(), [](const BatchRow& row) {
        return row.status == BatchStatus::Done;
    });
    const bool anySent = std::any_of(rows.begin(), rows.end(), [](const BatchRow& row) {
        return row.status != BatchStatus::Refused && row.status != BatchStatus::NotFound;
    });
    const auto count = rows.size();
    ShowRows(std::move(rows));
    if (listed)
        SetStatus(QStringLiteral("%1 of %2 cameras done and verified by the follow-up search.")
                      .arg(done)
                      .arg(count));
    else if (!anySent)
        SetStatus(cancel_ ? QStringLiteral("Cancelled: nothing was sent.")
                          : QStringLiteral("Nothing was sent: see the reasons in the table."));
    else
        SetStatus(QStringLiteral("Cancelled: the cameras that were sent their settings were not "
                                 "verified."));
}

void BatchSetupDialog::sbCancelClick() {
    if (busy_) {
        cancel_ = true;
        SetStatus(QStringLiteral("Cancelling..."));
    }
}

void BatchSetupDialog::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // The operation ends at its next step, and the dialog closes then.
        sbCancelClick();
        closeWanted_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void BatchSetupDialog::reject() {
    // Escape, and the close of the window: while an operation runs, it ends at its next step and
    // the dialog closes then.
    if (busy_) {
        sbCancelClick();
        closeWanted_ = true;
        return;
    }
    QDialog::reject();
}

void BatchSetupDialog::ExportRows(ListExportFormat format) {
    if (rows_.empty())
        return;
    const bool csv = format == ListExportFormat::kCsv;
    const QString caption = csv ? QStringLiteral("Export the set-up result as CSV")
                                : QStringLiteral("Export the set-up result as JSON");
    const QString suggested = QDir::home().filePath(csv ? QStringLiteral("camera-setup.csv")
                                                        : QStringLiteral("camera-setup.json"));
    const QString filter = csv ? QStringLiteral("CSV files (*.csv);;All files (*)")
                               : QStringLiteral("JSON files (*.json);;All files (*)");
    const QString path = ChooseExportFile(this, caption, suggested, filter);
    if (path.isEmpty())
        return;
    const std::string text = csv ? FormatBatchCsv(rows_) : FormatBatchJson(rows_);
    // Written whole or not at all.
    QSaveFile file(path);
    const auto size = static_cast<qint64>(text.size());
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), size) == size && file.commit())
        return;
    ShowMessageBox(this,
                   QStringLiteral("The result could not be saved to %1: %2")
                       .arg(QDir::toNativeSeparators(path), file.errorString()),
                   QStringLiteral("Export"), QMessageBox::Warning);
}

BatchSetupDialog* OpenBatchSetupDialog(PageFrame& frame, SearchPage& search) {
    if (OperationRunning() || TheDeviceTables().DeviceCount <= 0)
        return nullptr;
    auto* dialog = new BatchSetupDialog(frame, search);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}

QAction* InstallBatchSetup(PageFrame& frame, SearchPage& search, QAbstractButton* entry) {
    QTreeWidget* list = frame.w.lvList;
    auto* open = new QAction(QStringLiteral("Set &up several cameras..."), list);
    // Anywhere in the window, as the visible entry says.
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    open->setShortcutContext(Qt::WindowShortcut);
    if (entry) {
        QObject::connect(entry, &QAbstractButton::clicked, open, &QAction::trigger);
        QObject::connect(open, &QAction::enabledChanged, entry, &QWidget::setEnabled);
    }
    auto* separator = new QAction(list);
    separator->setSeparator(true);
    list->addAction(open);
    list->addAction(separator);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(open, &QAction::triggered, list,
                     [&frame, &search] { OpenBatchSetupDialog(frame, search); });

    // As the export's items: the model announces its rows going while the list is being
    // destroyed, when it is no longer a tree widget. The way in is open while the list is: not
    // on a wizard's pages, which hold the list.
    QObject* const listObject = list;
    auto update = [listObject, open] {
        if (const auto* tree = qobject_cast<const QTreeWidget*>(listObject))
            open->setEnabled(tree->isEnabled() && tree->topLevelItemCount() > 0);
    };
    list->installEventFilter(new EnabledChangeWatch(update, open));
    QAbstractItemModel* model = list->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, update);
    QObject::connect(model, &QAbstractItemModel::modelReset, list, update);
    update();
    if (entry)
        entry->setEnabled(open->isEnabled());
    return open;
}

} // namespace seekmark
