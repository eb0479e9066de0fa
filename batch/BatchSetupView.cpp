/*
 * Builds the batch dialog's widgets and keeps them in step with the dialog's state.
 * BuildBatchSetupView makes every widget once, with the dialog as their owner, and returns them as
 * a struct of pointers. The camera list's check marks live in its title column and are keyed by
 * the MAC column's text: ShowBatchCameras writes that text, CheckedMacTexts and CheckedMacs read
 * it back, and CheckOnly sets the marks from it. ShowBatchRows turns batch rows into plain table
 * texts, and ShowTableRows lays those out in the result table. EnableBatchControls is what shows,
 * hides and enables the inputs for the current choices and for whether an operation is running.
 */
#include "batch/BatchSetupView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

#include "discovery/device_table.h"
#include "lan/batch_summary.h"
#include "widgets/IpAddressEdit.h"
#include "window/FlowSteps.h"

namespace seekmark {

namespace {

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
// The change column keeps at least this width, even when that leaves the reason less than
// kMinReasonWidth.
constexpr int kMinChangeWidth = 190;
// Room held back for the reason before the change column may grow. For example, with a 900-pixel
// viewport and 400 pixels of other visible columns, the spare room is 900 - 400 - 220 = 280, so a
// change column that wants 350 gets 280.
constexpr int kMinReasonWidth = 220;

QString AddressText(Ipv4 address) {
    return QString::fromStdString(FormatIpv4(address));
}

// The length comes from the string's size rather than from a terminator, so all of its bytes are
// decoded as UTF-8.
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

// The button does not become the dialog's default when it takes focus, so pressing Enter in a
// field does not press Dry run or Apply.
QPushButton* Button(QWidget* parent, const char* name, const char* text) {
    auto* button = new QPushButton(QLatin1String(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// Password fields echo masked characters.
QLineEdit* Edit(QWidget* parent, const char* name, bool password) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Makes `buttons` one exclusive group, apart from the other radio buttons of their parent.
void Exclusive(QObject* owner, std::initializer_list<QRadioButton*> buttons) {
    // A QButtonGroup is exclusive by default. Its parent is `owner`, so it lasts as long as the
    // widgets it groups.
    auto* group = new QButtonGroup(owner);
    for (QRadioButton* button : buttons)
        group->addButton(button);
}

// The Wi-Fi plan's group: one network for every checked camera (its SSID, security and key,
// DHCP or fixed addresses from a start address upward), or a plan file and its key file.
QGroupBox* BuildWifiPlan(QDialog* dialog, BatchSetupWidgets& c) {
    // Fills the Wi-Fi fields of `c`. The group starts hidden, because EnableBatchControls shows it
    // only while the Wi-Fi kind is chosen.
    auto* plan = new QGroupBox(QStringLiteral("Wi-Fi plan"), dialog);
    plan->setObjectName(QStringLiteral("gbWifiPlan"));
    c.gbWifiPlan = plan;
    auto* grid = new QGridLayout(plan);
    c.rbWifiNetwork = new QRadioButton(QStringLiteral("One network, SSID:"), plan);
    c.rbWifiNetwork->setObjectName(QStringLiteral("rbWifiNetwork"));
    c.edSsid = Edit(plan, "edSsid", false);
    c.cbSecurity = new QComboBox(plan);
    c.cbSecurity->setObjectName(QStringLiteral("cbSecurity"));
    // The order matters: EnableBatchControls treats index 0 ("None") as a network that takes no
    // key.
    c.cbSecurity->addItems({QStringLiteral("None"), QStringLiteral("WEP"),
                            QStringLiteral("WPA/WPA2 (pre-shared key)")});
    c.edKey = Edit(plan, "edKey", true);
    grid->addWidget(c.rbWifiNetwork, 0, 0);
    grid->addWidget(c.edSsid, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Security:"), plan), 0, 2);
    grid->addWidget(c.cbSecurity, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Key:"), plan), 1, 0);
    grid->addWidget(c.edKey, 1, 1);
    c.rbWifiDhcp = new QRadioButton(QStringLiteral("DHCP"), plan);
    c.rbWifiDhcp->setObjectName(QStringLiteral("rbWifiDhcp"));
    c.rbWifiFixed = new QRadioButton(QStringLiteral("Fixed addresses from"), plan);
    c.rbWifiFixed->setObjectName(QStringLiteral("rbWifiFixed"));
    c.ipWifiStart = AddressControl(plan, "ipWifiStart", "Start address", true);
    c.ipWifiMask = AddressControl(plan, "ipWifiMask", "Subnet Mask", false);
    c.ipWifiMask->SetAddress(0xFFFFFF00u);
    c.ipWifiGateway = AddressControl(plan, "ipWifiGateway", "Gateway", true);
    grid->addWidget(c.rbWifiDhcp, 2, 0);
    grid->addWidget(c.rbWifiFixed, 3, 0);
    grid->addWidget(c.ipWifiStart, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Subnet mask, gateway:"), plan), 3, 2);
    grid->addWidget(c.ipWifiMask, 3, 3);
    grid->addWidget(c.ipWifiGateway, 3, 4);
    c.rbWifiPlanFile = new QRadioButton(QStringLiteral("Plan file (CSV or JSON)"), plan);
    c.rbWifiPlanFile->setObjectName(QStringLiteral("rbWifiPlanFile"));
    c.edWifiPlanFile = Edit(plan, "edWifiPlanFile", false);
    c.sbWifiBrowse = Button(plan, "sbWifiBrowse", "Browse...");
    c.edKeyFile = Edit(plan, "edKeyFile", false);
    c.sbKeyBrowse = Button(plan, "sbKeyBrowse", "Browse...");
    grid->addWidget(c.rbWifiPlanFile, 4, 0);
    grid->addWidget(c.edWifiPlanFile, 4, 1, 1, 2);
    grid->addWidget(c.sbWifiBrowse, 4, 3, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Key file (optional):"), plan), 5, 0);
    grid->addWidget(c.edKeyFile, 5, 1, 1, 2);
    grid->addWidget(c.sbKeyBrowse, 5, 3, Qt::AlignLeft);
    // Column 5 is empty and stretches, so the extra width gathers at the right and the boxes keep
    // their own size.
    grid->setColumnStretch(5, 1);
    // Two choices among the group's four buttons: each its own group, then its default.
    Exclusive(plan, {c.rbWifiNetwork, c.rbWifiPlanFile});
    Exclusive(plan, {c.rbWifiDhcp, c.rbWifiFixed});
    c.rbWifiNetwork->setChecked(true);
    c.rbWifiDhcp->setChecked(true);
    plan->hide();
    return plan;
}

// The note under the login: what goes in clear, for the kind of set-up chosen.
QString InClearNote(bool wifi) {
    // EnableBatchControls calls this on every update, so the note always matches the kind of
    // set-up currently chosen.
    if (wifi)
        return QStringLiteral(
            "Each camera's update carries the network's key and the login to the camera over HTTP, "
            "in clear unless the camera uses HTTPS, as the single-camera wizard sends them. The "
            "dry run logs in to each camera with an address of its own and reads its survey.");
    return QStringLiteral(
        "The settings packet carries the current and any new password in clear on the network "
        "segment, as the cameras' protocol has it: anyone on that segment can read them. The dry "
        "run logs in to each camera with an address of its own.");
}

} // namespace

// Lays the dialog out from top to bottom: camera list, kind of set-up, wired and Wi-Fi plans,
// login, actions with progress, counts, result table, status and export buttons. The widgets
// belong to the dialog through their parents, so the returned pointers are valid only while the
// dialog lives.
BatchSetupWidgets BuildBatchSetupView(QDialog* dialog) {
    BatchSetupWidgets c;
    auto* layout = new QVBoxLayout(dialog);

    c.lvCameras = new QTreeWidget(dialog);
    c.lvCameras->setObjectName(QStringLiteral("lvCameras"));
    c.lvCameras->setRootIsDecorated(false);
    c.lvCameras->setHeaderLabels({QStringLiteral("Camera"), QStringLiteral("MAC"),
                                  QStringLiteral("Mode"), QStringLiteral("IP address"),
                                  QStringLiteral("Subnet mask"), QStringLiteral("Gateway")});
    layout->addWidget(new QLabel(QStringLiteral("Cameras to set up:"), dialog));
    // The camera list and the result table both take stretch 3, so they split the extra height
    // equally.
    layout->addWidget(c.lvCameras, 3);

    auto* kind = new QHBoxLayout();
    c.rbWired = new QRadioButton(QStringLiteral("Wired addresses"), dialog);
    c.rbWired->setObjectName(QStringLiteral("rbWired"));
    // Wired is the starting choice, so the first EnableBatchControls shows the wired plan and
    // hides the Wi-Fi one.
    c.rbWired->setChecked(true);
    c.rbWifi = new QRadioButton(QStringLiteral("Wi-Fi"), dialog);
    c.rbWifi->setObjectName(QStringLiteral("rbWifi"));
    kind->addWidget(new QLabel(QStringLiteral("Set up:"), dialog));
    kind->addWidget(c.rbWired);
    kind->addWidget(c.rbWifi);
    kind->addStretch(1);
    layout->addLayout(kind);
    Exclusive(dialog, {c.rbWired, c.rbWifi});

    auto* plan = new QGroupBox(QStringLiteral("Plan"), dialog);
    c.gbWiredPlan = plan;
    plan->setObjectName(QStringLiteral("gbWiredPlan"));
    auto* planGrid = new QGridLayout(plan);
    c.rbRange = new QRadioButton(QStringLiteral("Fixed addresses from"), plan);
    c.rbRange->setObjectName(QStringLiteral("rbRange"));
    // rbRange and rbPlanFile are the only radio buttons inside this group box, so Qt's automatic
    // exclusivity keeps them apart without a button group.
    c.rbRange->setChecked(true);
    c.ipStart = AddressControl(plan, "ipStart", "Start address", true);
    c.ipMask = AddressControl(plan, "ipMask", "Subnet Mask", false);
    c.ipMask->SetAddress(0xFFFFFF00u);
    c.ipGateway = AddressControl(plan, "ipGateway", "Gateway", true);
    c.ipDNS1 = AddressControl(plan, "ipDNS1", "Primary DNS", false);
    c.ipDNS2 = AddressControl(plan, "ipDNS2", "Secondary DNS", false);
    planGrid->addWidget(c.rbRange, 0, 0);
    planGrid->addWidget(c.ipStart, 0, 1);
    planGrid->addWidget(new QLabel(QStringLiteral("upward, in the list's order"), plan), 0, 2);
    planGrid->addWidget(new QLabel(QStringLiteral("Subnet mask:"), plan), 1, 0);
    planGrid->addWidget(c.ipMask, 1, 1);
    planGrid->addWidget(new QLabel(QStringLiteral("Gateway:"), plan), 2, 0);
    planGrid->addWidget(c.ipGateway, 2, 1);
    planGrid->addWidget(new QLabel(QStringLiteral("DNS1, DNS2 (blank: keep):"), plan), 3, 0);
    planGrid->addWidget(c.ipDNS1, 3, 1);
    planGrid->addWidget(c.ipDNS2, 3, 2);
    c.rbPlanFile = new QRadioButton(QStringLiteral("Plan file (CSV or JSON)"), plan);
    c.rbPlanFile->setObjectName(QStringLiteral("rbPlanFile"));
    c.edPlanFile = Edit(plan, "edPlanFile", false);
    c.sbBrowse = Button(plan, "sbBrowse", "Browse...");
    planGrid->addWidget(c.rbPlanFile, 4, 0);
    planGrid->addWidget(c.edPlanFile, 4, 1, 1, 2);
    planGrid->addWidget(c.sbBrowse, 4, 3, Qt::AlignLeft);
    // The address boxes keep their own width; the room left stays at the right.
    planGrid->setColumnStretch(3, 1);
    layout->addWidget(plan);
    layout->addWidget(BuildWifiPlan(dialog, c));

    auto* login = new QGroupBox(QStringLiteral("Login"), dialog);
    auto* loginGrid = new QGridLayout(login);
    c.edUserName = Edit(login, "edUserName", false);
    c.edPassword = Edit(login, "edPassword", true);
    c.ckNewPassword = new QCheckBox(QStringLiteral("New administrator password"), login);
    c.ckNewPassword->setObjectName(QStringLiteral("ckNewPassword"));
    c.edNewPassword1 = Edit(login, "edNewPassword1", true);
    c.edNewPassword2 = Edit(login, "edNewPassword2", true);
    loginGrid->addWidget(new QLabel(QStringLiteral("User name:"), login), 0, 0);
    loginGrid->addWidget(c.edUserName, 0, 1);
    loginGrid->addWidget(new QLabel(QStringLiteral("Password:"), login), 0, 2);
    loginGrid->addWidget(c.edPassword, 0, 3);
    loginGrid->addWidget(c.ckNewPassword, 1, 0);
    loginGrid->addWidget(c.edNewPassword1, 1, 1);
    loginGrid->addWidget(new QLabel(QStringLiteral("Confirm:"), login), 1, 2);
    loginGrid->addWidget(c.edNewPassword2, 1, 3);
    // Said where the person chooses to send: the cameras' own protocol, kept as it is.
    auto* inClear = new QLabel(InClearNote(false), login);
    c.lbInClear = inClear;
    inClear->setObjectName(QStringLiteral("lbInClear"));
    inClear->setWordWrap(true);
    // The note spans all four login columns and wraps under the fields.
    loginGrid->addWidget(inClear, 2, 0, 1, 4);
    layout->addWidget(login);
    auto* actions = new QHBoxLayout();
    c.sbDryRun = Button(dialog, "sbDryRun", "&Dry run");
    c.sbApply = Button(dialog, "sbApply", "&Apply");
    c.sbCancel = Button(dialog, "sbCancel", "Cancel");
    c.pbBatch = new QProgressBar(dialog);
    c.pbBatch->setObjectName(QStringLiteral("pbBatch"));
    c.pbBatch->setValue(0);
    actions->addWidget(c.sbDryRun);
    actions->addWidget(c.sbApply);
    actions->addWidget(c.sbCancel);
    actions->addWidget(c.pbBatch, 1);
    layout->addLayout(actions);

    c.lvResults = new QTreeWidget(dialog);
    c.lvResults->setObjectName(QStringLiteral("lvResults"));
    c.lvResults->setRootIsDecorated(false);
    c.lvResults->setHeaderLabels({QStringLiteral("Camera"), QStringLiteral("MAC"),
                                  QStringLiteral("Line"), QStringLiteral("Change"),
                                  QStringLiteral("Status"), QStringLiteral("Reason")});
    // With no horizontal scroll bar, the columns must fit the viewport. ShowTableRows sizes them
    // to fit, and the last column (the reason) stretches over whatever is left.
    c.lvResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.lvResults->setTextElideMode(Qt::ElideRight);
    c.lvResults->header()->setStretchLastSection(true);
    // The counts line sits above the table. ShowTableRows sets it, and it is empty when there are
    // no rows.
    c.lbCounts = new QLabel(dialog);
    c.lbCounts->setObjectName(QStringLiteral("lbCounts"));
    layout->addWidget(c.lbCounts);
    layout->addWidget(c.lvResults, 3);
    c.lbStatus = new QLabel(dialog);
    c.lbStatus->setObjectName(QStringLiteral("lbStatus"));
    c.lbStatus->setTextFormat(Qt::PlainText);
    c.lbStatus->setWordWrap(true);
    layout->addWidget(c.lbStatus);

    auto* bottom = new QHBoxLayout();
    c.sbExportCsv = Button(dialog, "sbExportCsv", "Export as C&SV...");
    c.sbExportJson = Button(dialog, "sbExportJson", "Export as &JSON...");
    c.sbClose = Button(dialog, "sbClose", "Close");
    bottom->addWidget(c.sbExportCsv);
    bottom->addWidget(c.sbExportJson);
    bottom->addStretch(1);
    bottom->addWidget(c.sbClose);
    layout->addLayout(bottom);

    // Every label shows plain text: camera texts reach none of them as markup.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    return c;
}

// Signals are blocked while the list is rebuilt, so clearing it and setting each check state emits
// no item-change signal. A camera is checked exactly when its FormatMac text is in `checked`, and
// CheckedMacTexts later reads back that same text.
void ShowBatchCameras(const BatchSetupWidgets& c, std::span<const ListedCamera> cameras,
                      const std::set<std::string>& checked) {
    const QSignalBlocker quiet(c.lvCameras);
    c.lvCameras->clear();
    for (const ListedCamera& camera : cameras) {
        const DeviceRecord& d = camera.device;
        auto* item = new QTreeWidgetItem(c.lvCameras);
        const std::string mac = FormatMac(d.MacAddress);
        item->setText(kCameraTitle, CameraText(DeviceTitleOf(d)));
        item->setText(kCameraMac, QString::fromStdString(mac));
        // Any nonzero StaticIp shows as "static"; zero shows as "DHCP".
        item->setText(kCameraMode,
                      d.StaticIp != 0 ? QStringLiteral("static") : QStringLiteral("DHCP"));
        item->setText(kCameraIp, AddressText(d.IpAddress));
        item->setText(kCameraMask, AddressText(d.SubnetMask));
        item->setText(kCameraGateway, AddressText(d.Gateway));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(kCameraTitle, checked.count(mac) ? Qt::Checked : Qt::Unchecked);
    }
    // Every column as wide as its texts (the MAC whole), the title at most kMaxTitleWidth.
    for (int column = 0; column < c.lvCameras->columnCount(); ++column)
        c.lvCameras->resizeColumnToContents(column);
    c.lvCameras->setColumnWidth(
        kCameraTitle, std::min(c.lvCameras->columnWidth(kCameraTitle), kMaxTitleWidth + 24));
}

// Returns the MAC texts exactly as shown, in the same form that ShowBatchCameras and CheckOnly
// compare against.
std::set<std::string> CheckedMacTexts(const BatchSetupWidgets& c) {
    std::set<std::string> checked;
    for (int i = 0; i < c.lvCameras->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = c.lvCameras->topLevelItem(i);
        if (item->checkState(kCameraTitle) == Qt::Checked)
            checked.insert(item->text(kCameraMac).toStdString());
    }
    return checked;
}

// Returns the checked cameras in list order, which a range plan uses to hand out addresses. A row
// whose MAC text ParseMacText rejects is skipped without notice.
std::vector<MacBytes> CheckedMacs(const BatchSetupWidgets& c) {
    std::vector<MacBytes> macs;
    for (int i = 0; i < c.lvCameras->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = c.lvCameras->topLevelItem(i);
        if (item->checkState(kCameraTitle) != Qt::Checked)
            continue;
        if (const auto mac = ParseMacText(item->text(kCameraMac).toStdString()))
            macs.push_back(*mac);
    }
    return macs;
}

// Checks each row whose MAC text is in `macs` and unchecks every other row, with signals blocked.
// The result counts checked rows, so a MAC with no row adds nothing. For example, {A, B, Z}
// against rows A, C, B returns 2.
int CheckOnly(const BatchSetupWidgets& c, const std::set<std::string>& macs) {
    int checked = 0;
    const QSignalBlocker quiet(c.lvCameras);
    for (int i = 0; i < c.lvCameras->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = c.lvCameras->topLevelItem(i);
        const bool wanted = macs.count(item->text(kCameraMac).toStdString()) > 0;
        checked += wanted ? 1 : 0;
        item->setCheckState(kCameraTitle, wanted ? Qt::Checked : Qt::Unchecked);
    }
    return checked;
}

// Each column's text is found by looking up its name in BatchColumnNames and taking the entry at
// the same position in BatchRowTexts. A name that is not there gives an empty text. The change
// text and its tooltip come from their own functions.
void ShowBatchRows(const BatchSetupWidgets& c, std::span<const BatchRow> rows) {
    std::vector<BatchTableRow> shown;
    shown.reserve(rows.size());
    for (const BatchRow& row : rows) {
        const std::vector<std::string> texts = BatchRowTexts(row);
        const auto text = [&](std::string_view name) {
            const auto names = BatchColumnNames();
            const auto at = std::find(names.begin(), names.end(), name);
            return at == names.end() ? QString() : Utf8(texts[std::size_t(at - names.begin())]);
        };
        BatchTableRow& t = shown.emplace_back();
        t.title = text("title");
        t.mac = text("mac");
        t.line = text("line");
        t.change = Utf8(BatchChangeText(row));
        t.status = text("status");
        t.detail = text("detail");
        t.changeTip = QStringLiteral("Would get: ") + Utf8(BatchPlannedText(row));
        // "Now:" goes first only for a camera the search found, giving a tooltip like "Now: …", a
        // line break, then "Would get: …". A camera that was not found shows only the planned
        // settings.
        if (row.found)
            t.changeTip.prepend(QStringLiteral("Now: ") + Utf8(BatchSettingsText(row.current)) +
                                QLatin1Char('\n'));
    }
    // With no rows the counts line is cleared rather than given a summary of nothing.
    ShowTableRows(c, shown, rows.empty() ? QString() : Utf8(BatchCountsText(rows)));
}

void ShowTableRows(const BatchSetupWidgets& c, std::span<const BatchTableRow> rows,
                   const QString& counts) {
    c.lvResults->clear();
    bool anyLine = false;
    for (const BatchTableRow& row : rows) {
        auto* item = new QTreeWidgetItem(c.lvResults);
        item->setText(kRowTitle, row.title);
        item->setText(kRowMac, row.mac);
        item->setText(kRowLine, row.line);
        item->setText(kRowChange, row.change);
        item->setText(kRowStatus, row.status);
        item->setText(kRowDetail, row.detail);
        // The whole settings, now and as planned, and every text a column may cut.
        item->setToolTip(kRowChange, row.changeTip);
        item->setToolTip(kRowTitle, row.title);
        item->setToolTip(kRowDetail, row.detail);
        anyLine = anyLine || !row.line.isEmpty();
    }
    // A range plan has no lines.
    c.lvResults->setColumnHidden(kRowLine, !anyLine);
    // Every column before the reason is fitted to its contents first; the reason, as the last
    // section, stretches.
    for (int column = 0; column < kRowDetail; ++column)
        c.lvResults->resizeColumnToContents(column);
    c.lvResults->setColumnWidth(kRowTitle,
                                std::min(c.lvResults->columnWidth(kRowTitle), kMaxTitleWidth));
    // The change gets what the reason can spare.
    int others = 0;
    // Adds up the visible columns other than the change and the reason; a hidden line column adds
    // nothing.
    for (int column = 0; column < kRowDetail; ++column)
        if (column != kRowChange && !c.lvResults->isColumnHidden(column))
            others += c.lvResults->columnWidth(column);
    const int spare = c.lvResults->viewport()->width() - others - kMinReasonWidth;
    // The change keeps its fitted width when that is narrower. Otherwise it gets the larger of
    // kMinChangeWidth and the spare room: when the spare room is negative it still gets 190.
    c.lvResults->setColumnWidth(kRowChange, std::min(c.lvResults->columnWidth(kRowChange),
                                                     std::max(kMinChangeWidth, spare)));
    c.lbCounts->setText(counts);
}

// The kind of set-up is decided by the Wi-Fi radio button alone; wired is assumed whenever that
// button is not checked.
bool SetsUpWifi(const BatchSetupWidgets& c) {
    return c.rbWifi->isChecked();
}

// While `busy`, every input and action is disabled except Cancel, which is enabled only then. When
// idle, each field follows the choices it depends on, and the export buttons also need `hasRows`
// from the caller.
void EnableBatchControls(const BatchSetupWidgets& c, bool busy, bool hasRows) {
    const bool idle = !busy;
    const bool wifi = SetsUpWifi(c);
    c.gbWiredPlan->setVisible(!wifi);
    c.gbWifiPlan->setVisible(wifi);
    c.lbInClear->setText(InClearNote(wifi));
    c.rbWired->setEnabled(idle);
    c.rbWifi->setEnabled(idle);
    // Chooses between the single-network inputs and the plan-file inputs; exactly one of these two
    // sets is enabled when idle.
    const bool network = c.rbWifiNetwork->isChecked();
    for (QWidget* input : std::initializer_list<QWidget*>{c.rbWifiNetwork, c.rbWifiPlanFile})
        input->setEnabled(idle);
    for (QWidget* input :
         std::initializer_list<QWidget*>{c.edSsid, c.cbSecurity, c.rbWifiDhcp, c.rbWifiFixed})
        input->setEnabled(idle && network);
    // A network without security takes no key.
    c.edKey->setEnabled(idle && network && c.cbSecurity->currentIndex() != 0);
    for (QWidget* input :
         std::initializer_list<QWidget*>{c.ipWifiStart, c.ipWifiMask, c.ipWifiGateway})
        input->setEnabled(idle && network && c.rbWifiFixed->isChecked());
    for (QWidget* input : std::initializer_list<QWidget*>{c.edWifiPlanFile, c.sbWifiBrowse,
                                                          c.edKeyFile, c.sbKeyBrowse})
        input->setEnabled(idle && !network);
    const bool range = c.rbRange->isChecked();
    bool anyChecked = false;
    // Stops at the first checked row, since one is enough to enable Apply.
    for (int i = 0; i < c.lvCameras->topLevelItemCount() && !anyChecked; ++i)
        anyChecked = c.lvCameras->topLevelItem(i)->checkState(kCameraTitle) == Qt::Checked;
    for (QWidget* input : std::initializer_list<QWidget*>{c.lvCameras, c.rbRange, c.rbPlanFile,
                                                          c.edUserName, c.edPassword})
        input->setEnabled(idle);
    for (QWidget* input :
         std::initializer_list<QWidget*>{c.ipStart, c.ipMask, c.ipGateway, c.ipDNS1, c.ipDNS2})
        input->setEnabled(idle && range);
    c.edPlanFile->setEnabled(idle && !range);
    c.sbBrowse->setEnabled(idle && !range);
    // A Wi-Fi batch changes no password.
    c.ckNewPassword->setEnabled(idle && !wifi);
    // The confirm field follows the same rule as the first new-password field: enabled only for a
    // wired batch with the box ticked.
    c.edNewPassword1->setEnabled(idle && !wifi && c.ckNewPassword->isChecked());
    c.edNewPassword2->setEnabled(idle && !wifi && c.ckNewPassword->isChecked());
    c.sbDryRun->setEnabled(idle);
    // Nothing is sent to a camera nobody checked.
    c.sbApply->setEnabled(idle && anyChecked);
    c.sbCancel->setEnabled(busy);
    // Both exports need a table to write and no operation running.
    c.sbExportCsv->setEnabled(idle && hasRows);
    c.sbExportJson->setEnabled(idle && hasRows);
}

} // namespace seekmark
