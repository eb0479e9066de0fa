// The dialog's Wi-Fi set-up: the plan (one network for every checked camera, or a plan file with
// its keys), the dry run that reads each camera, and Apply: one update per camera, one wait for
// all of them, one search and the WLAN test of each by its wireless MAC.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "batch/BatchSetupDialog.h"
#include "discovery/search_page.h"
#include "lan/batch_operations.h"
#include "lan/batch_summary.h"
#include "lan/range_plan.h"
#include "widgets/IpAddressEdit.h"
#include "window/AppServices.h"
#include "window/FlowSteps.h"
#include "wireless/wifi_batch_operations.h"
#include "wireless/wifi_plan.h"

namespace seekmark {

namespace {

// A wait between the steps of the wait for the cameras to join, so that Cancel is taken within
// it.
constexpr int kWaitStepMs = 250;

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Ipv4 ControlAddress(const IpAddressEdit* control) {
    return Ipv4FromHostValue(control->Address());
}

// A Wi-Fi row as the table shows it: the change names the network and the address; its tooltip
// holds what the camera reports now and everything it would get (never the key).
BatchTableRow WifiTableRow(const WifiBatchRow& row) {
    const std::vector<std::string> texts = WifiBatchRowTexts(row);
    const auto names = WifiBatchColumnNames();
    const auto text = [&](std::string_view name) {
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? QString() : Utf8(texts[std::size_t(at - names.begin())]);
    };
    BatchTableRow t;
    t.title = text("title");
    t.mac = text("mac");
    t.line = text("line");
    const QString address = row.staticIp ? text("ip") : QStringLiteral("DHCP");
    t.change = QStringLiteral("Wi-Fi \"%1\", %2").arg(text("ssid"), address);
    t.status = text("status");
    t.detail = text("detail");
    QString planned = QStringLiteral("Would get: SSID \"%1\"").arg(text("ssid"));
    if (!text("bssid").isEmpty())
        planned += QStringLiteral(" (access point %1)").arg(text("bssid"));
    planned += QStringLiteral(", security %1, ").arg(text("security"));
    planned +=
        row.staticIp
            ? QStringLiteral("%1 / %2, gateway %3").arg(text("ip"), text("mask"), text("gateway"))
            : QStringLiteral("DHCP");
    planned += QStringLiteral(", interface mode %1").arg(text("interface_mode"));
    t.changeTip = planned;
    if (!row.currentInterfaceMode.empty())
        t.changeTip.prepend(QStringLiteral("Now: SSID \"%1\", security %2, interface mode %3\n")
                                .arg(text("current_ssid"), text("current_security"),
                                     text("current_interface_mode")));
    return t;
}

// What a file names, for a status line.
QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

void BatchSetupDialog::ShowWifiRows(std::vector<WifiBatchRow> rows) {
    wifiRows_ = std::move(rows);
    showsWifi_ = true;
    std::vector<BatchTableRow> shown;
    std::vector<BatchStatus> statuses;
    for (const WifiBatchRow& row : wifiRows_) {
        shown.push_back(WifiTableRow(row));
        statuses.push_back(row.status);
    }
    ShowTableRows(c_, shown,
                  statuses.empty() ? QString()
                                   : Utf8(BatchCountsText(std::span<const BatchStatus>(statuses))));
    UpdateControls();
}

std::optional<WifiPlan> BatchSetupDialog::ReadWifiPlanFile() {
    const QString path = c_.edWifiPlanFile->text();
    if (path.isEmpty()) {
        SetStatus(QStringLiteral("Choose a Wi-Fi plan file first."));
        return std::nullopt;
    }
    // Each file read whole before anything is checked or sent; one byte over the limit is enough
    // for the parser to refuse it.
    const auto read = [this](const QString& name) -> std::optional<QByteArray> {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            SetStatus(QStringLiteral("The file %1 could not be read, nothing was sent: %2")
                          .arg(Shown(name), file.errorString()));
            return std::nullopt;
        }
        return file.read(static_cast<qint64>(kMaxPlanFileBytes) + 1);
    };
    const std::optional<QByteArray> bytes = read(path);
    if (!bytes)
        return std::nullopt;
    WifiPlanParseResult parsed = ParseWifiPlan(
        std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    if (!parsed.plan) {
        SetStatus(QStringLiteral("The plan file %1 was not used, nothing was sent: %2")
                      .arg(Shown(path), Utf8(DescribePlanError(parsed.error))));
        return std::nullopt;
    }
    WifiKeys keys;
    const QString keyPath = c_.edKeyFile->text();
    if (!keyPath.isEmpty()) {
        const std::optional<QByteArray> keyBytes = read(keyPath);
        if (!keyBytes)
            return std::nullopt;
        WifiKeysParseResult keyFile = ParseWifiKeyFile(
            std::string_view(keyBytes->constData(), static_cast<std::size_t>(keyBytes->size())));
        if (!keyFile.keys) {
            SetStatus(QStringLiteral("The key file %1 was not used, nothing was sent: %2")
                          .arg(Shown(keyPath), Utf8(DescribePlanError(keyFile.error))));
            return std::nullopt;
        }
        keys = std::move(*keyFile.keys);
    }
    if (const std::optional<WifiKeyError> error = ApplyWifiKeys(*parsed.plan, keys)) {
        SetStatus(
            QStringLiteral("The %1 %2 was not used, nothing was sent: %3")
                .arg(error->inKeyFile ? QStringLiteral("key file") : QStringLiteral("plan file"),
                     Shown(error->inKeyFile ? keyPath : path),
                     Utf8(DescribePlanError(error->error))));
        return std::nullopt;
    }
    return parsed.plan;
}

void BatchSetupDialog::LoadWifiPlanFile(const QString& path) {
    c_.rbWifi->setChecked(true);
    c_.rbWifiPlanFile->setChecked(true);
    c_.edWifiPlanFile->setText(path);
    const std::optional<WifiPlan> plan = ReadWifiPlanFile();
    if (plan) {
        // The cameras the file names become the checked ones; the user may uncheck some.
        std::set<std::string> named;
        for (const WifiPlanEntry& entry : plan->entries)
            named.insert(FormatMacBytes(entry.mac));
        const int listed = CheckOnly(c_, named);
        SetStatus(QStringLiteral("The plan names %1 cameras, %2 of them in the list.")
                      .arg(plan->entries.size())
                      .arg(listed));
    }
    UpdateControls();
}

void BatchSetupDialog::sbWifiBrowseClick() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open a Wi-Fi plan file"), QDir::homePath(),
        QStringLiteral("Plan files (*.csv *.json);;All files (*)"));
    if (!path.isEmpty())
        LoadWifiPlanFile(path);
}

void BatchSetupDialog::sbKeyBrowseClick() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open a key file"), QDir::homePath(), QStringLiteral("All files (*)"));
    if (!path.isEmpty())
        c_.edKeyFile->setText(path);
}

std::optional<WifiPlan> BatchSetupDialog::WifiPlanOfDialog() {
    const std::vector<MacBytes> checked = CheckedMacs(c_);
    if (c_.rbWifiPlanFile->isChecked()) {
        std::optional<WifiPlan> plan = ReadWifiPlanFile();
        if (!plan)
            return std::nullopt;
        // A camera of the list that was unchecked is left out; one the list does not hold stays,
        // and the check reports it not found.
        const std::set<MacBytes> unchecked = UncheckedListedMacs(checked);
        std::erase_if(plan->entries,
                      [&](const WifiPlanEntry& entry) { return unchecked.count(entry.mac) > 0; });
        return plan;
    }

    if (checked.empty()) {
        SetStatus(QStringLiteral("Check the cameras to set up first."));
        return std::nullopt;
    }
    WifiNetworkChoice network;
    network.ssid = c_.edSsid->text().toStdString();
    network.security = static_cast<WifiSecurity>(std::clamp(c_.cbSecurity->currentIndex(), 0, 2));
    if (network.security != WifiSecurity::None)
        network.key = c_.edKey->text().toStdString();
    // Refused here with what to do; the key's format is the dry run's check, row by row, with the
    // form's message.
    if (network.ssid.empty()) {
        SetStatus(QStringLiteral("Enter the SSID of the network first."));
        return std::nullopt;
    }
    if (Utf8CharacterCount(network.ssid) > kMaxSsidCharacters) {
        SetStatus(QStringLiteral("The SSID holds more than %1 characters: nothing was checked or "
                                 "sent.")
                      .arg(kMaxSsidCharacters));
        return std::nullopt;
    }
    if (network.key && network.key->empty()) {
        SetStatus(QStringLiteral("Enter the network's key first."));
        return std::nullopt;
    }
    if (!c_.rbWifiFixed->isChecked())
        return WifiPlanForAll(network, std::span<const MacBytes>(checked));

    // Fixed addresses as the wired range hands them out: from the start address upward, past
    // every address a listed camera reports or something answers for.
    RangeRequest request;
    request.first = ControlAddress(c_.ipWifiStart);
    request.mask = ControlAddress(c_.ipWifiMask);
    request.gateway = ControlAddress(c_.ipWifiGateway);
    const std::optional<BatchPlan> addresses = RangePlanOfDialog(checked, request);
    if (!addresses)
        return std::nullopt;
    return WifiPlanForAll(network, *addresses);
}

std::optional<std::vector<WifiBatchRow>> BatchSetupDialog::CheckWifiPlanOfDialog() {
    SetStatus(QStringLiteral("Checking the plan..."));
    c_.pbBatch->setRange(0, 0);
    std::optional<std::vector<WifiBatchRow>> rows;
    const std::optional<WifiPlan> plan = WifiPlanOfDialog();
    const std::optional<BatchLogin> login = plan ? LoginOfDialog() : std::nullopt;
    if (plan && login) {
        SetStatus(QStringLiteral("Reading each camera's survey and settings..."));
        const WifiProbeHooks system = SystemWifiProbeHooks();
        WifiProbeHooks hooks;
        hooks.readCamera = [this, &system](const ListedCamera& camera, const std::string& user,
                                           const std::string& password) {
            // Once stopped nothing more is asked, and the table is dropped.
            if (Stopped() || !system.readCamera) {
                WifiCameraReads none;
                none.outcome = CameraGetOutcome::Failed;
                return none;
            }
            return system.readCamera(camera, user, password);
        };
        hooks.addressAnswers = [this, &system](Ipv4 address) {
            return Stopped() || !system.addressAnswers ? std::optional<bool>(false)
                                                       : system.addressAnswers(address);
        };
        hooks.addressSetAnswers = [this, &system](std::span<const Ipv4> addresses) {
            return Stopped() || !system.addressSetAnswers ? std::nullopt
                                                          : system.addressSetAnswers(addresses);
        };
        rows = RunBlocking([&] { return DryRunWifiBatch(*plan, cameras_, *login, hooks); });
    }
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

void BatchSetupDialog::WifiDryRun() {
    std::optional<std::vector<WifiBatchRow>> rows = CheckWifiPlanOfDialog();
    if (!rows)
        return;
    const auto ready = std::count_if(rows->begin(), rows->end(), [](const WifiBatchRow& row) {
        return row.status == BatchStatus::Ready;
    });
    const auto total = rows->size();
    ShowWifiRows(std::move(*rows));
    SetStatus(QStringLiteral("Dry run: %1 of %2 cameras would be put on Wi-Fi; nothing was sent.")
                  .arg(ready)
                  .arg(total));
}

void BatchSetupDialog::WifiApply() {
    std::optional<std::vector<WifiBatchRow>> checked = CheckWifiPlanOfDialog();
    if (!checked)
        return;
    std::vector<WifiBatchRow> rows = std::move(*checked);
    const int total =
        static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const WifiBatchRow& row) {
            return row.status == BatchStatus::Ready;
        }));
    SetStatus(QStringLiteral("Sending the Wi-Fi settings to %1 cameras...").arg(total));
    QProgressBar* bar = c_.pbBatch;
    bar->setRange(0, total + 1);

    // The batch's own steps (ApplyWifiBatch), run on the window's thread; every wait in them is
    // taken off it. Each camera's update runs to its end; Cancel or a close request stops the
    // pass before the next camera, ends the wait and the search.
    const WifiApplyHooks system = SystemWifiApplyHooks();
    WifiApplyHooks hooks;
    hooks.sendUpdate = [&system](const WifiBatchRow& row) {
        return system.sendUpdate && RunBlockingToEnd([&] { return system.sendUpdate(row); });
    };
    hooks.stopRequested = [this] { return Stopped(); };
    hooks.progress = [bar](int handled, int) { bar->setValue(handled); };
    // The wait moves the bar, so that 35 seconds never look like a stuck window.
    hooks.announceWait = [this, bar, &hooks](const std::string& notice) {
        SetStatus(Utf8(notice));
        bar->setRange(0, hooks.joinWaitMs);
        bar->setValue(0);
    };
    hooks.sleep = [this, bar](int ms) {
        const auto sleep = Services().sleep;
        RunBlocking([&] {
            for (int left = ms; left > 0 && !Stopped(); left -= kWaitStepMs) {
                if (sleep)
                    sleep(std::min(left, kWaitStepMs));
            }
        });
        bar->setValue(bar->value() + ms);
    };
    bool searched = false;
    hooks.search = [&] {
        // One search, the window's own: the list shows the cameras as they are now.
        SetStatus(QStringLiteral("Searching..."));
        const std::vector<ListedCamera> listed = SearchAgain();
        bar->setValue(bar->maximum());
        if (Stopped())
            return FollowUpSearchResult{{}, "cancelled before the search ended"};
        searched = true;
        return FollowUpSearchResult{listed, {}};
    };

    rows = ApplyWifiBatch(std::move(rows), hooks);
    if (CloseRequested())
        return;
    if (searched) {
        cameras_ = ListedCamerasOf(search_.Cameras());
        FillCameras(cameras_);
    }
    std::vector<BatchStatus> statuses;
    for (const WifiBatchRow& row : rows)
        statuses.push_back(row.status);
    ShowWifiRows(std::move(rows));
    SetApplyEndStatus(statuses, searched,
                      QStringLiteral("%1 of %2 cameras found on Wi-Fi by the WLAN test."),
                      QStringLiteral("Cancelled: the cameras that were sent their Wi-Fi settings "
                                     "were not tested."));
}

} // namespace seekmark
