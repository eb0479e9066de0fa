#include "batch/BatchSetupDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "discovery/device_table.h"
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

// A wait between the steps of the follow-up's pause, so that Cancel is taken within it.
constexpr int kPauseStepMs = 250;

// Why a camera that was sent its settings is not confirmed after a cancel.
constexpr std::string_view kCancelledBeforeSearch = "cancelled before the follow-up search";

Ipv4 ControlAddress(const IpAddressEdit* control) {
    return Ipv4FromHostValue(control->Address());
}

std::optional<Ipv4> OptionalAddress(const IpAddressEdit* control) {
    if (control->IsBlank())
        return std::nullopt;
    return ControlAddress(control);
}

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
    : QDialog(frame.Window()), frame_(frame), search_(search) {
    setObjectName(QStringLiteral("BatchSetupDialog"));
    setWindowTitle(kDialogTitle);
    resize(900, 700);
    c_ = BuildBatchSetupView(this);
    // The login of the main window, as the single-camera wizard uses it.
    c_.edUserName->setText(frame_.UserNameText());
    c_.edPassword->setText(frame_.PasswordText());

    cameras_ = ListedCamerasOf(search_.Cameras());
    FillCameras(cameras_);

    connect(c_.sbDryRun, &QPushButton::clicked, this, [this] { sbDryRunClick(); });
    connect(c_.sbApply, &QPushButton::clicked, this, [this] { sbApplyClick(); });
    connect(c_.sbCancel, &QPushButton::clicked, this, [this] { sbCancelClick(); });
    connect(c_.sbBrowse, &QPushButton::clicked, this, [this] { sbBrowseClick(); });
    connect(c_.sbWifiBrowse, &QPushButton::clicked, this, [this] { sbWifiBrowseClick(); });
    connect(c_.sbKeyBrowse, &QPushButton::clicked, this, [this] { sbKeyBrowseClick(); });
    connect(c_.sbExportCsv, &QPushButton::clicked, this,
            [this] { ExportRows(ListExportFormat::kCsv); });
    connect(c_.sbExportJson, &QPushButton::clicked, this,
            [this] { ExportRows(ListExportFormat::kJson); });
    connect(c_.sbClose, &QPushButton::clicked, this, &QWidget::close);
    connect(c_.lvCameras, &QTreeWidget::itemChanged, this, [this] { UpdateControls(); });
    for (QRadioButton* choice : {c_.rbRange, c_.rbWifi, c_.rbWifiNetwork, c_.rbWifiFixed})
        connect(choice, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(c_.cbSecurity, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(c_.ckNewPassword, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    UpdateControls();
}

void BatchSetupDialog::FillCameras(const std::vector<ListedCamera>& cameras) {
    // The checks stay with their cameras; at the start, the camera selected in the window's list.
    std::set<std::string> checked = CheckedMacTexts(c_);
    if (c_.lvCameras->topLevelItemCount() == 0) {
        const CameraList& list = search_.Cameras();
        if (const std::optional<int> row = list.SelectedRow(); row && *row < list.Count())
            checked.insert(
                FormatMac(list.Tables().DeviceTable[static_cast<std::size_t>(*row)].MacAddress));
    }
    ShowBatchCameras(c_, cameras, checked);
    UpdateControls();
}

void BatchSetupDialog::UpdateControls() {
    EnableBatchControls(c_, busy_, showsWifi_ ? !wifiRows_.empty() : !rows_.empty());
}

void BatchSetupDialog::SetStatus(const QString& text) {
    c_.lbStatus->setText(text);
}

void BatchSetupDialog::ShowRows(std::vector<BatchRow> rows) {
    rows_ = std::move(rows);
    showsWifi_ = false;
    ShowBatchRows(c_, rows_);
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
    const int listed = CheckOnly(c_, named);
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
    const std::vector<MacBytes> checked = CheckedMacs(c_);
    if (c_.rbPlanFile->isChecked()) {
        std::optional<BatchPlan> plan = ReadPlanFile(c_.edPlanFile->text());
        if (!plan)
            return std::nullopt;
        // A camera of the list that was unchecked is left out; one the list does not hold stays,
        // and the check reports it not found.
        const std::set<MacBytes> unchecked = UncheckedListedMacs(checked);
        std::erase_if(plan->entries,
                      [&](const PlanEntry& entry) { return unchecked.count(entry.mac) > 0; });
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
    return RangePlanOfDialog(checked, request);
}

std::optional<BatchPlan> BatchSetupDialog::RangePlanOfDialog(const std::vector<MacBytes>& checked,
                                                             const RangeRequest& request) {
    // An address a listed camera reports is taken, whatever the probe says; the others are
    // probed together where the helper takes a set, else many at a time.
    const std::string source =
        Services().getLocalAddress ? Services().getLocalAddress() : std::string();
    BatchProbeHooks hooks;
    hooks.addressAnswers = [this, &source](Ipv4 address) {
        // Once stopped nothing more is probed, and the plan is thrown away below.
        return Stopped() ? std::optional<bool>(true)
                         : ArpProbeAnswered(FormatIpv4(address), source);
    };
    hooks.addressSetAnswers = [this, &source](std::span<const Ipv4> addresses) {
        return Stopped() ? std::nullopt : ArpProbeSetAnswered(addresses, source);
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

std::set<MacBytes>
BatchSetupDialog::UncheckedListedMacs(const std::vector<MacBytes>& checked) const {
    std::set<MacBytes> unchecked;
    const std::set<MacBytes> wanted(checked.begin(), checked.end());
    for (const ListedCamera& camera : cameras_) {
        const MacBytes mac = MacBytesOf(camera.device.MacAddress);
        if (!wanted.count(mac))
            unchecked.insert(mac);
    }
    return unchecked;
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
    hooks.addressSetAnswers = [this, &source](std::span<const Ipv4> addresses) {
        return Stopped() ? std::nullopt : ArpProbeSetAnswered(addresses, source);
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
    if (SetsUpWifi(c_)) {
        WifiDryRun();
        return;
    }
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
    if (SetsUpWifi(c_)) {
        WifiApply();
        return;
    }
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
            // now.
            SetStatus(QStringLiteral("Searching..."));
            listed = SearchAgain();
        }
        bar->setValue(total + 1);
        if (Stopped()) {
            listed.reset();
            return FollowUpSearchResult{{}, std::string(kCancelledBeforeSearch)};
        }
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
    std::vector<BatchStatus> statuses;
    for (const BatchRow& row : rows)
        statuses.push_back(row.status);
    ShowRows(std::move(rows));
    SetApplyEndStatus(statuses, listed.has_value(),
                      QStringLiteral("%1 of %2 cameras done and verified by the follow-up search."),
                      QStringLiteral("Cancelled: the cameras that were sent their settings were "
                                     "not verified."));
}

void BatchSetupDialog::SetApplyEndStatus(std::span<const BatchStatus> statuses, bool searched,
                                         const QString& doneOfAll, const QString& notChecked) {
    const auto done = std::count(statuses.begin(), statuses.end(), BatchStatus::Done);
    const bool anySent = std::any_of(statuses.begin(), statuses.end(), [](BatchStatus status) {
        return status != BatchStatus::Refused && status != BatchStatus::NotFound;
    });
    if (searched)
        SetStatus(doneOfAll.arg(done).arg(statuses.size()));
    else if (!anySent)
        SetStatus(cancel_ ? QStringLiteral("Cancelled: nothing was sent.")
                          : QStringLiteral("Nothing was sent: see the reasons in the table."));
    else
        SetStatus(notChecked);
}

std::vector<ListedCamera> BatchSetupDialog::SearchAgain() {
    // Cancel ends the search's listen at once.
    search_.RunSearch(0, [this] { return cancel_.load(); });
    return ListedCamerasOf(search_.Cameras());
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
    if (showsWifi_ ? wifiRows_.empty() : rows_.empty())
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
    const std::string text =
        showsWifi_ ? (csv ? FormatWifiBatchCsv(wifiRows_) : FormatWifiBatchJson(wifiRows_))
                   : (csv ? FormatBatchCsv(rows_) : FormatBatchJson(rows_));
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

} // namespace seekmark
