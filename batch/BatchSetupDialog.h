#pragma once
// Setting up several cameras at once from the window: the device list's context menu item "Set up
// several cameras..." and the dialog it opens. The dialog lists the cameras of the last search
// (check boxes, current settings; the selected row checked), takes a plan (addresses handed out
// from a start address in the list's order, or a plan file) and the login for the batch, shows
// the dry run as a table (what each camera has now, what it would get, or why it is refused), and
// applies the plan: every camera that may be sent its settings gets them once, one follow-up
// search runs, and each camera is checked by its MAC address against its plan (a new password by
// a login with it at the camera's new address). The result table
// (done, not taken, sent but not confirmed, refused, not found) can be exported as CSV or JSON.
//
// The plan, the checks, the sending and the verification are the batch logic of lan/batch_*.h;
// the dialog reads its widgets into plain values, runs the waits off the window's thread and
// shows what came back.

#include <QDialog>
#include <QString>

#include <atomic>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "batch/BatchSetupView.h"
#include "discovery/DeviceListExport.h"
#include "lan/batch_check.h"
#include "lan/batch_plan.h"
#include "lan/batch_result.h"
#include "lan/range_plan.h"
#include "wireless/wifi_batch_result.h"
#include "wireless/wifi_plan.h"

class QAbstractButton;
class QAction;
class QCloseEvent;
class QTreeWidget;

namespace seekmark {

class PageFrame;
class SearchPage;

class BatchSetupDialog : public QDialog {
    Q_OBJECT

public:
    // Its widgets; tests drive the dialog through them.
    using Widgets = BatchSetupWidgets;

    // The cameras of the window's device tables in row order; the selected row checked. The
    // dialog is owned by the main window and given its frame and search page.
    BatchSetupDialog(PageFrame& frame, SearchPage& search);

    const Widgets& Controls() const { return c_; }

    // The dry run: the plan checked against the cameras, nothing sent.
    void sbDryRunClick();
    // The dry run's checks again, then the sending, the follow-up search and the verification.
    void sbApplyClick();
    // Stops the operation under way at its next step; a write already under way finishes.
    void sbCancelClick();
    // Asks for a plan file and reads it (LoadPlanFile).
    void sbBrowseClick();
    // Reads the plan file at `path`: its cameras become the checked ones, or the status names the
    // line that is wrong.
    void LoadPlanFile(const QString& path);
    // Asks for a Wi-Fi plan file and reads it (LoadWifiPlanFile); asks for its key file.
    void sbWifiBrowseClick();
    void sbKeyBrowseClick();
    // Reads the Wi-Fi plan file at `path` (with the key file, when one is named): its cameras
    // become the checked ones, or the status says what is wrong.
    void LoadWifiPlanFile(const QString& path);
    // Asks for a file (as the device list's export does) and writes the table to it.
    void ExportRows(ListExportFormat format);

    // The table shown last, as the batch logic made it (empty before the first dry run): a wired
    // batch's, or a Wi-Fi batch's when ShowsWifiRows().
    const std::vector<BatchRow>& Rows() const { return rows_; }
    const std::vector<WifiBatchRow>& WifiRows() const { return wifiRows_; }
    bool ShowsWifiRows() const { return showsWifi_; }
    // Whether the dry run or Apply is under way.
    bool Busy() const { return busy_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    class BusyScope;

    void FillCameras(const std::vector<ListedCamera>& cameras);
    void ShowRows(std::vector<BatchRow> rows);
    void SetStatus(const QString& text);
    void UpdateControls();
    // The plan of the dialog's widgets for the checked cameras, or nothing after the status said
    // why. A range plan probes for the addresses something answers for, off the window's thread.
    std::optional<BatchPlan> PlanOfDialog();
    std::optional<BatchPlan> ReadPlanFile(const QString& path);
    // A range plan for the checked cameras, the addresses probed off the window's thread; nothing
    // after the status said why, or once stopped.
    std::optional<BatchPlan> RangePlanOfDialog(const std::vector<MacBytes>& checked,
                                               const RangeRequest& request);
    // The cameras of the list that are not checked: a plan file's lines for them are left out.
    std::set<MacBytes> UncheckedListedMacs(const std::vector<MacBytes>& checked) const;
    std::optional<BatchLogin> LoginOfDialog();
    // The dry run's checks and login checks off the window's thread; nothing when stopped.
    std::optional<std::vector<BatchRow>> RunChecks(const BatchPlan& plan);
    // The plan as the dialog has it, checked, with the progress and status lines that go with
    // it; nothing when it cannot be made, or when a cancel or a close request came meanwhile.
    std::optional<std::vector<BatchRow>> CheckPlanOfDialog();
    // Whether Cancel, a close of the dialog or a close request of the window stopped the
    // operation.
    bool Stopped() const;

    // The Wi-Fi set-up (BatchSetupWifi.cpp): the plan of the dialog (one network for the checked
    // cameras, or a plan file with its keys), its dry run and its Apply.
    void ShowWifiRows(std::vector<WifiBatchRow> rows);
    std::optional<WifiPlan> ReadWifiPlanFile();
    std::optional<WifiPlan> WifiPlanOfDialog();
    std::optional<std::vector<WifiBatchRow>> CheckWifiPlanOfDialog();
    void WifiDryRun();
    void WifiApply();
    // The status line after Apply: `doneOfAll` ("%1 of %2 ...") once the search ran, else what
    // was sent, or `notChecked` when something was sent and not checked.
    void SetApplyEndStatus(std::span<const BatchStatus> statuses, bool searched,
                           const QString& doneOfAll, const QString& notChecked);
    // The cameras of the window's list once its search has run again.
    std::vector<ListedCamera> SearchAgain();

    PageFrame& frame_;
    SearchPage& search_;
    Widgets c_;
    std::vector<ListedCamera> cameras_; // the cameras the dialog lists, in the list's order
    std::vector<BatchRow> rows_;
    std::vector<WifiBatchRow> wifiRows_;
    bool showsWifi_ = false;
    bool busy_ = false;
    bool closeWanted_ = false;
    std::atomic<bool> cancel_{false};
};

// Gives the window's device list (`list`) the context menu item "Set up several cameras...",
// enabled while the list has rows; it opens the dialog. Ctrl+B opens it from anywhere in the
// window, and so does `entry`, a visible button that follows the item's enabled state. Returns the
// item.
QAction* InstallBatchSetup(PageFrame& frame, SearchPage& search, QTreeWidget* list,
                           QAbstractButton* entry);

// Opens the dialog over the main window (application-modal, deleted when closed) and returns it;
// nothing while an operation of the window runs or the list is empty.
BatchSetupDialog* OpenBatchSetupDialog(PageFrame& frame, SearchPage& search);

} // namespace seekmark
