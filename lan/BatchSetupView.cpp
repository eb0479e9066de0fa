/*
 * Builds the widgets of a batch network-setup dialog for a list of cameras and keeps them in step
 * with the data. BuildBatchSetupView creates every control once and returns non-owning pointers in
 * a BatchSetupWidgets bundle, which the other functions take by const reference. The camera list's
 * check boxes are the shared state, keyed by the MAC text in the MAC column: ShowBatchCameras
 * writes that text, and the readers parse it back or match it. ShowBatchRows fills and sizes the
 * results table, and EnableBatchControls must be called again whenever busy, the plan choice or
 * the checks change. Columns are addressed by the two enums, whose order must match the header
 * labels.
 */
#include "lan/BatchSetupView.h"

#include <QCheckBox>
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
// Floor for the change column, kept even when that leaves the reason column less than
// kMinReasonWidth.
constexpr int kMinChangeWidth = 190;
// Room held back for the reason column before the change column may widen; the reason itself takes
// whatever the stretched last section gets.
constexpr int kMinReasonWidth = 220;

QString AddressText(Ipv4 address) {
    return QString::fromStdString(FormatIpv4(address));
}

// Passes the byte count explicitly, so the text needs no terminating zero byte and any embedded
// zero bytes are kept.
QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// With hostField, the first three octets accept 0 to 254 and the last 1 to 254, so an address
// ending in 0 or 255 cannot be typed; other controls keep the ranges IpAddressEdit gives them.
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

// With autoDefault off, pressing Enter in a line edit does not trigger whichever button last had
// focus in the dialog.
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

} // namespace

// Every widget is parented to the dialog or one of its group boxes, so Qt deletes them with the
// dialog; the returned struct only points at them.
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
    // The camera list and the results table both get stretch 3, so they share the spare height
    // equally while the other rows keep their size hint.
    layout->addWidget(c.lvCameras, 3);

    auto* plan = new QGroupBox(QStringLiteral("Plan"), dialog);
    auto* planGrid = new QGridLayout(plan);
    c.rbRange = new QRadioButton(QStringLiteral("Fixed addresses from"), plan);
    c.rbRange->setObjectName(QStringLiteral("rbRange"));
    // The range plan is the default; both radio buttons share the group box as parent, so Qt makes
    // them exclusive.
    c.rbRange->setChecked(true);
    c.ipStart = AddressControl(plan, "ipStart", "Start address", true);
    c.ipMask = AddressControl(plan, "ipMask", "Subnet Mask", false);
    // Only the mask gets a preset; the other address boxes start empty.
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
    // The browse button sits in column 3, the one column given stretch below.
    planGrid->addWidget(c.sbBrowse, 4, 3, Qt::AlignLeft);
    // The address boxes keep their own width; the room left stays at the right.
    planGrid->setColumnStretch(3, 1);
    layout->addWidget(plan);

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
    auto* inClear = new QLabel(
        QStringLiteral("The settings packet carries the current and any new password in clear on "
                       "the network segment, as the cameras' protocol has it: anyone on that "
                       "segment can read them. The dry run logs in to each camera with an "
                       "address of its own."),
        login);
    inClear->setObjectName(QStringLiteral("lbInClear"));
    inClear->setWordWrap(true);
    // The warning spans all four columns of the login grid.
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
    // The progress bar's stretch of 1 gives it all the width the three buttons leave.
    actions->addWidget(c.pbBatch, 1);
    layout->addLayout(actions);

    c.lvResults = new QTreeWidget(dialog);
    c.lvResults->setObjectName(QStringLiteral("lvResults"));
    c.lvResults->setRootIsDecorated(false);
    c.lvResults->setHeaderLabels({QStringLiteral("Camera"), QStringLiteral("MAC"),
                                  QStringLiteral("Line"), QStringLiteral("Change"),
                                  QStringLiteral("Status"), QStringLiteral("Reason")});
    // With no horizontal scroll bar and right elision, ShowBatchRows must fit the columns to the
    // viewport; texts that get cut are repeated in tooltips.
    c.lvResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.lvResults->setTextElideMode(Qt::ElideRight);
    c.lvResults->header()->setStretchLastSection(true);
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

void ShowBatchCameras(const BatchSetupWidgets& c, std::span<const ListedCamera> cameras,
                      const std::set<std::string>& checked) {
    // Blocks itemChanged and similar signals while the list is rebuilt and check states are set,
    // so handlers don't treat the refill as user edits. The block lifts when the function returns.
    const QSignalBlocker quiet(c.lvCameras);
    c.lvCameras->clear();
    for (const ListedCamera& camera : cameras) {
        const DeviceRecord& d = camera.device;
        auto* item = new QTreeWidgetItem(c.lvCameras);
        // This formatted text is both the shown MAC and the key looked up in checked. Because
        // CheckedMacTexts reads the same text back, a camera checked before a refill stays checked
        // afterwards.
        const std::string mac = FormatMac(d.MacAddress);
        item->setText(kCameraTitle, CameraText(DeviceTitleOf(d)));
        item->setText(kCameraMac, QString::fromStdString(mac));
        // Any nonzero StaticIp counts as static.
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
    // The extra 24 pixels leave room for the check box beside the title. For example, a contents
    // width of 300 is cut to 174, while a width of 120 is kept.
    c.lvCameras->setColumnWidth(
        kCameraTitle, std::min(c.lvCameras->columnWidth(kCameraTitle), kMaxTitleWidth + 24));
}

// Returns the MAC column texts exactly as shown, suitable for passing back to ShowBatchCameras;
// duplicate texts collapse into one entry.
std::set<std::string> CheckedMacTexts(const BatchSetupWidgets& c) {
    std::set<std::string> checked;
    for (int i = 0; i < c.lvCameras->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = c.lvCameras->topLevelItem(i);
        if (item->checkState(kCameraTitle) == Qt::Checked)
            checked.insert(item->text(kCameraMac).toStdString());
    }
    return checked;
}

// Keeps the list's order, which the range plan uses to hand out addresses upward. Rows whose MAC
// text fails to parse are skipped, and duplicates are kept.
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

// Checks exactly the listed rows whose MAC text is in macs and unchecks all the others. The return
// value counts rows, so MACs absent from the list add nothing and two rows with the same MAC add
// two.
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

void ShowBatchRows(const BatchSetupWidgets& c, std::span<const BatchRow> rows) {
    c.lvResults->clear();
    bool anyLine = false;
    for (const BatchRow& row : rows) {
        const std::vector<std::string> texts = BatchRowTexts(row);
        // Looks a column up by name in BatchColumnNames and takes the text at the same position in
        // BatchRowTexts; a name not found yields an empty string.
        const auto text = [&](std::string_view name) {
            const auto names = BatchColumnNames();
            const auto at = std::find(names.begin(), names.end(), name);
            return at == names.end() ? QString() : Utf8(texts[std::size_t(at - names.begin())]);
        };
        auto* item = new QTreeWidgetItem(c.lvResults);
        item->setText(kRowTitle, text("title"));
        item->setText(kRowMac, text("mac"));
        item->setText(kRowLine, text("line"));
        // The change cell is built by BatchChangeText rather than taken from a named column.
        item->setText(kRowChange, Utf8(BatchChangeText(row)));
        item->setText(kRowStatus, text("status"));
        item->setText(kRowDetail, text("detail"));
        // The whole settings, now and as planned, and every text a column may cut.
        QString settings = QStringLiteral("Would get: ") + Utf8(BatchPlannedText(row));
        // Current settings are shown only for a found camera; otherwise the tooltip holds just the
        // planned settings.
        if (row.found)
            settings.prepend(QStringLiteral("Now: ") + Utf8(BatchSettingsText(row.current)) +
                             QLatin1Char('\n'));
        item->setToolTip(kRowChange, settings);
        item->setToolTip(kRowTitle, item->text(kRowTitle));
        item->setToolTip(kRowDetail, item->text(kRowDetail));
        // A line number above 0 marks a row that came from a plan file.
        anyLine = anyLine || row.line > 0;
    }
    // A range plan has no lines.
    c.lvResults->setColumnHidden(kRowLine, !anyLine);
    // Every column before the reason is fitted to its contents; the reason is left to the
    // stretched last section.
    for (int column = 0; column < kRowDetail; ++column)
        c.lvResults->resizeColumnToContents(column);
    c.lvResults->setColumnWidth(kRowTitle,
                                std::min(c.lvResults->columnWidth(kRowTitle), kMaxTitleWidth));
    // The change gets what the reason can spare.
    int others = 0;
    for (int column = 0; column < kRowDetail; ++column)
        if (column != kRowChange && !c.lvResults->isColumnHidden(column))
            others += c.lvResults->columnWidth(column);
    // For example, with a viewport of 900, title 150, MAC 120, status 80 and the line column
    // hidden, others is 350 and spare is 900 − 350 − 220 = 330. A change column 400 wide is then
    // cut to 330. With a viewport of 600, spare is 30 and the floor of 190 applies.
    const int spare = c.lvResults->viewport()->width() - others - kMinReasonWidth;
    c.lvResults->setColumnWidth(kRowChange, std::min(c.lvResults->columnWidth(kRowChange),
                                                     std::max(kMinChangeWidth, spare)));
    // With no rows, the counts label is cleared rather than showing zero counts.
    c.lbCounts->setText(rows.empty() ? QString() : Utf8(BatchCountsText(rows)));
}

// Only sets enabled states; callers must invoke it again after any change to busy, the plan radio
// buttons, the camera checks or the new-password box.
void EnableBatchControls(const BatchSetupWidgets& c, bool busy, bool hasRows) {
    const bool idle = !busy;
    const bool range = c.rbRange->isChecked();
    bool anyChecked = false;
    // Stops at the first checked row.
    for (int i = 0; i < c.lvCameras->topLevelItemCount() && !anyChecked; ++i)
        anyChecked = c.lvCameras->topLevelItem(i)->checkState(kCameraTitle) == Qt::Checked;
    for (QWidget* input : std::initializer_list<QWidget*>{
             c.lvCameras, c.rbRange, c.rbPlanFile, c.edUserName, c.edPassword, c.ckNewPassword})
        input->setEnabled(idle);
    for (QWidget* input :
         std::initializer_list<QWidget*>{c.ipStart, c.ipMask, c.ipGateway, c.ipDNS1, c.ipDNS2})
        input->setEnabled(idle && range);
    // The plan file box and its browse button are live only when the file plan is chosen, the
    // reverse of the address boxes.
    c.edPlanFile->setEnabled(idle && !range);
    c.sbBrowse->setEnabled(idle && !range);
    c.edNewPassword1->setEnabled(idle && c.ckNewPassword->isChecked());
    c.edNewPassword2->setEnabled(idle && c.ckNewPassword->isChecked());
    c.sbDryRun->setEnabled(idle);
    // Nothing is sent to a camera nobody checked.
    c.sbApply->setEnabled(idle && anyChecked);
    // Cancel is the one control enabled only while busy.
    c.sbCancel->setEnabled(busy);
    // Export needs rows from a dry run or an apply and is blocked while a run is in progress.
    c.sbExportCsv->setEnabled(idle && hasRows);
    c.sbExportJson->setEnabled(idle && hasRows);
}

} // namespace seekmark
